/*
 * Describes the menu as a flat list of entries read from the models, then turns that list into
 * actions. A model signal or the menu's opening leads to update, which computes a fresh list and
 * rebuilds the actions if it differs from the one last shown. Choosing an entry calls a model or
 * emits a signal of the menu, and a model change that follows comes back through the same update.
 */
#include "app/menu_bar_content_view.h"

#include <QSignalBlocker>

#include "app/app_updater.h"
#include "app/firmware_menu_item.h"
#include "app/menu_actions.h"
#include "base/app_environment.h"
#include "device/build_info.h"
#include "device/connection_summary.h"
#include "device/device_manager.h"
#include "platform/linux/qt_text.h"

namespace tarn {
namespace {}  // namespace

MenuBarContentView::MenuBarContentView(DeviceManager& manager, AppUpdater& updater,
                                       const BuildInfo& build, QWidget* parent)
    : QMenu(parent), manager_(manager), updater_(updater), build_(build) {
    auto follow = [this] { update(); };
    connections_.push_back(manager_.fields().onChange.connect(follow));
    connections_.push_back(manager_.navigator().onChange.connect(follow));
    connections_.push_back(manager_.customScreens().onAnyChange.connect(follow));
    connections_.push_back(manager_.profiles().onAnyChange.connect(follow));
    connections_.push_back(manager_.autoSwitcher().onPauseChange.connect(follow));
    connections_.push_back(manager_.firmware().onStatusChange.connect(follow));
    connections_.push_back(updater_.onChange.connect(follow));
    connect(this, &QMenu::aboutToShow, this, follow);
    // Fills the menu at once, so it has entries before the first signal or opening.
    update();
}

void MenuBarContentView::update() {
    std::vector<Entry> next = entries();
    // A signal may concern something the menu does not show; comparing first leaves the present
    // actions in place then.
    if (next != shown_) rebuild(std::move(next));
}

std::vector<MenuBarContentView::Entry> MenuBarContentView::entries() {
    using Kind = Entry::Kind;
    std::vector<Entry> out;
    if (auto line = build_.menuLine()) out.push_back({Kind::line, *line, false});
    out.push_back({Kind::line, connectionSummary(manager_.state()), false});
    out.push_back({Kind::divider, ""});

    out.push_back({Kind::section, "Show on Tarn"});
    ScreenNavigator& navigator = manager_.navigator();
    const bool connected = manager_.state().isConnected();
    for (const DeviceScreen& screen : navigator.screenChoices()) {
        // The page is captured by value, as the loop's reference does not outlive this call. Pages
        // stay listed while disconnected, but disabled.
        out.push_back({Kind::choice,
                       navigator.screenTitle(screen),
                       connected,
                       screen == navigator.fields().activeScreen,
                       {},
                       [manager = &manager_, screen](bool) { manager->navigator().show(screen); }});
    }

    ProfileStore& profiles = manager_.profiles();
    // With one profile the heading, choices, divider and pause toggle are all left out; with two,
    // five entries are added: heading, two choices, divider, toggle.
    if (profiles.profiles().size() >= 2) {
        out.push_back({Kind::section, "Profile"});
        for (const MacroProfile& profile : profiles.profiles()) {
            // Captures a copy of the id, so the callback does not refer to a profile that may
            // since have been removed from the store.
            out.push_back({Kind::choice,
                           profile.name.empty() ? "Untitled" : profile.name,
                           true,
                           profile.id == profiles.activeID(),
                           {},
                           [store = &profiles, id = profile.id](bool) { store->select(id); }});
        }
        out.push_back({Kind::divider, ""});
        ProfileAutoSwitcher& switcher = manager_.autoSwitcher();
        // The toggle made from this entry reads the switcher itself; the paused state is recorded
        // here so that a change of it makes the lists differ.
        out.push_back({Kind::pause, "Pause Auto-Switching", true, switcher.isPaused()});
    }

    addFirmwareEntry(out);
    out.push_back({Kind::divider, ""});
    out.push_back({Kind::button, "Open Tarn", true, false, {}, [this](bool) {
                       Q_EMIT openWindowRequested();
                   }});
    out.push_back({Kind::button, "Settings\u2026", true, false,
                   QKeySequence(Qt::CTRL | Qt::Key_Comma),
                   [this](bool) { Q_EMIT openSettingsRequested(); }});
    out.push_back({Kind::updateCheck, "Check for Updates\u2026", updater_.canCheckForUpdates()});
    out.push_back({Kind::button, "Quit " + appDisplayName(), true, false,
                   QKeySequence(Qt::CTRL | Qt::Key_Q), [this](bool) { Q_EMIT quitRequested(); }});
    return out;
}

void MenuBarContentView::addFirmwareEntry(std::vector<Entry>& out) const {
    FirmwareUpdater& firmware = manager_.firmware();
    auto item = firmwareMenuItem(firmware.status(), manager_.state(), firmware.bundled());
    if (!item) return;
    // Text that is not a button becomes a disabled line; a button starts the firmware updater when
    // chosen.
    if (!item->isButton) {
        out.push_back({Entry::Kind::line, item->text, false});
        return;
    }
    out.push_back(
        {Entry::Kind::button, item->text, true, false, {}, [f = &firmware](bool) { f->start(); }});
}

void MenuBarContentView::rebuild(std::vector<Entry> entries) {
    // The entry being chosen may be the one that led here: it goes later.
    for (QAction* action : QMenu::actions()) {
        // QMenu::actions() returned a copy of the list, so removing here does not disturb the
        // loop.
        removeAction(action);
        if (action->parent() == this) action->deleteLater();
    }
    shown_ = std::move(entries);
    for (const Entry& entry : shown_) {
        const QString text = qs(entry.text);
        switch (entry.kind) {
            case Entry::Kind::divider:
                addSeparator();
                // continue skips the setEnabled call after the switch, which the cases ending in
                // break reach.
                continue;
            case Entry::Kind::section:
                addSection(text);
                continue;
            case Entry::Kind::choice:
                // The callback is copied into the action: choosing may change a model and so
                // replace shown_ while the callback is still running.
                addAction(makeChoiceToggle(
                    text, entry.checked, [act = entry.act] { act(true); }, this));
                break;
            case Entry::Kind::pause:
                addAction(new PauseAutoSwitchingToggle(manager_.autoSwitcher(), this));
                break;
            case Entry::Kind::updateCheck:
                addAction(new CheckForUpdatesButton(updater_, this));
                break;
            case Entry::Kind::line:
            case Entry::Kind::button: {
                QAction* action = addAction(text);
                // Plain lines carry no callback, and calling an empty std::function would throw.
                if (entry.act) connect(action, &QAction::triggered, this, entry.act);
                action->setShortcut(entry.shortcut);
                break;
            }
        }
        QMenu::actions().back()->setEnabled(entry.enabled);
    }
}

}  // namespace tarn
