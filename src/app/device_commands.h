#pragma once
// The window's "Device" menu: "Send Profile to Tarn" (Ctrl+R) while
// connected; the pages under "Show on Tarn", the first nine on Ctrl+1 to
// Ctrl+9 by position, enabled while connected and acting only when switched
// on; "Wake Tarn" (Shift+Ctrl+W) only while the screensaver is on show;
// "Pause Auto-Switching"; "Flip Display". Follows the manager as it changes:
// when pages come and go the shortcuts move with their positions. Main thread.
#include <QMenu>
#include <functional>
#include <string>
#include <vector>

#include "base/signal.h"
#include "device/screen_navigator.h"

namespace tarn {

class AppUpdater;
class DeviceManager;

class DeviceCommands : public QMenu {
public:
    explicit DeviceCommands(DeviceManager& manager, QWidget* parent = nullptr);

    QAction& sendProfileAction() const { return *sendProfile_; }
    QAction& wakeAction() const { return *wake_; }
    QAction& pauseAction() const { return *pause_; }
    QAction& flipAction() const { return *flip_; }
    const QList<QAction*>& pageActions() const { return pages_; }

private:
    void update();
    void rebuildPages();

    DeviceManager& manager_;
    QAction* sendProfile_ = nullptr;
    QAction* pagesEnd_ = nullptr;
    QAction* wake_ = nullptr;
    QAction* pause_ = nullptr;
    QAction* flip_ = nullptr;
    QList<QAction*> pages_;
    std::vector<ScreenNavigator::TitledScreen> choices_;
    std::vector<Connection> connections_;
};

// The application menu, first in the window's menu bar and titled with the
// app's name: "Check for Updates…", "Settings…" (Ctrl+,) and "Quit" with the
// name (Ctrl+Q).
QMenu* makeApplicationMenu(AppUpdater& updater, std::function<void()> quit, QWidget* parent);

}  // namespace tarn
