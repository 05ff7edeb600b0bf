#pragma once
// Menu entries that the tray menu and the window's menus share. Each follows
// its model while it lives. Main thread only.
#include <QAction>
#include <functional>

#include "base/signal.h"

namespace tarn {

class AppUpdater;
class DeviceManager;
class ProfileAutoSwitcher;

// A toggle standing for one page or profile among several: switching it on
// chooses; switching it off changes nothing, so it is checked again silently.
QAction* makeChoiceToggle(const QString& title, bool on, std::function<void()> choose,
                          QObject* parent);

// "Pause Auto-Switching", on while the switcher is paused.
class PauseAutoSwitchingToggle : public QAction {
public:
    PauseAutoSwitchingToggle(ProfileAutoSwitcher& switcher, QObject* parent);

private:
    Connection changed_;
};

// "Flip Display", on while the display is flipped; sets it through the
// manager, which stores it and tells a connected device.
class FlipDisplayToggle : public QAction {
public:
    FlipDisplayToggle(DeviceManager& manager, QObject* parent);

private:
    Connection changed_;
};

// "Check for Updates…", disabled while the updater cannot start a check.
class CheckForUpdatesButton : public QAction {
public:
    CheckForUpdatesButton(AppUpdater& updater, QObject* parent);

private:
    Connection changed_;
};

}  // namespace tarn
