#pragma once
// The settings window: General, Device, Auto-Switching and Advanced tabs,
// 520 wide, its height following the tab shown. The app makes it once;
// open() brings it up again, on General unless it is already showing.
// Main thread.
#include <QWidget>

class QTabWidget;

namespace tarn {

class AppUpdater;
struct BuildInfo;
class CommandLineToolInstaller;
class CustomScreenStore;
class DeviceManager;
class GeneralSettings;
class LoginItemService;
class ProcessRunner;
class ProfileAutoSwitcher;
class ProfileStore;
class Scheduler;
class TeamsCall;

class SettingsView : public QWidget {
public:
    static constexpr int kWidth = 520;

    struct Services {
        DeviceManager& manager;
        // What the Auto-Switching tab follows and sets.
        ProfileStore& profiles;
        ProfileAutoSwitcher& autoSwitcher;
        Scheduler& scheduler;
        AppUpdater& updater;
        LoginItemService& loginItems;
        const BuildInfo& build;
        // What the Advanced tab shows and runs, and its copy of the installer.
        TeamsCall& teamsCall;
        CustomScreenStore& screens;
        ProcessRunner& processes;
        const CommandLineToolInstaller& toolInstaller;
    };

    explicit SettingsView(Services services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows the window, raised and active.
    void open();

    QTabWidget& tabs() const { return *tabs_; }
    GeneralSettings& general() const { return *general_; }

private:
    void fitTab(int index);

    QTabWidget* tabs_ = nullptr;
    GeneralSettings* general_ = nullptr;
};

}  // namespace tarn
