#pragma once
// The settings window: General, Device, Auto-Switching and Advanced tabs,
// 520 wide, its height following the tab shown. The app makes it once;
// open() brings it up again, on General unless it is already showing.
// Main thread.
#include <QWidget>

#include "base/signal.h"

class QLabel;
class QTabWidget;

namespace tarn {

class AppUpdater;
struct BuildInfo;
class CommandLineToolInstaller;
class CustomScreenStore;
class DeviceManager;
class FileSettings;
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
        // The file the settings are kept in; none when they are not kept in
        // one. While changes cannot be saved there, a line above the tabs
        // names it and says why.
        const FileSettings* settingsFile = nullptr;
    };

    explicit SettingsView(Services services, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows the window, raised and active.
    void open();

    QTabWidget& tabs() const { return *tabs_; }
    GeneralSettings& general() const { return *general_; }
    // Hidden while changes are saved.
    QLabel& unsavedLine() const { return *unsaved_; }

private:
    void fitTab(int index);
    void showSaveProblem();

    QTabWidget* tabs_ = nullptr;
    GeneralSettings* general_ = nullptr;
    QLabel* unsaved_ = nullptr;
    const FileSettings* settingsFile_ = nullptr;
    Connection saveProblemShown_;
};

}  // namespace tarn
