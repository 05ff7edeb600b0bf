#pragma once
// The tray's menu: the build line (debug builds only), the connection line,
// the pages under "Show on Tarn", the profiles under "Profile" with the pause
// toggle when there are two or more, the firmware entry, then "Open Tarn",
// "Settings…", "Check for Updates…" and "Quit". Its entries are made again
// from the models when it is about to show and whenever they change; entries
// that stand for one page or profile act only when switched on. Main thread.
#include <QMenu>
#include <functional>
#include <string>
#include <vector>

#include "base/signal.h"

namespace tarn {

class AppUpdater;
class DeviceManager;
struct BuildInfo;

class MenuBarContentView : public QMenu {
    Q_OBJECT

public:
    MenuBarContentView(DeviceManager& manager, AppUpdater& updater, const BuildInfo& build,
                       QWidget* parent = nullptr);

    // Makes the entries again when what they show has changed.
    void update();

Q_SIGNALS:
    // "Open Tarn", "Settings…" and "Quit".
    void openWindowRequested();
    void openSettingsRequested();
    void quitRequested();

private:
    struct Entry {
        enum class Kind { line, divider, section, button, choice, pause, updateCheck };
        Entry(Kind kind, std::string text, bool enabled = true, bool checked = false,
              QKeySequence shortcut = {}, std::function<void(bool)> act = {})
            : kind(kind),
              text(std::move(text)),
              enabled(enabled),
              checked(checked),
              shortcut(std::move(shortcut)),
              act(std::move(act)) {}
        Kind kind;
        std::string text;
        bool enabled = true;
        bool checked = false;
        QKeySequence shortcut;
        std::function<void(bool)> act;
        bool operator==(const Entry& other) const {
            return kind == other.kind && text == other.text && enabled == other.enabled &&
                   checked == other.checked && shortcut == other.shortcut;
        }
    };
    // Not const: the buttons' entries emit this menu's signals.
    std::vector<Entry> entries();
    void addFirmwareEntry(std::vector<Entry>& out) const;
    void rebuild(std::vector<Entry> entries);

    DeviceManager& manager_;
    AppUpdater& updater_;
    const BuildInfo& build_;
    std::vector<Entry> shown_;
    std::vector<Connection> connections_;
};

}  // namespace tarn
