#pragma once
// The app: builds, once and in this order, telemetry, the profile store, the
// photo service, the screen approvals and screens, the device manager and the
// updater; then the main window with its application and Device menus, and
// the tray icon with its menu, shown once a tray host is there (one may come
// later); the settings window when first asked for. Closing the window keeps
// the app running, in the tray or without one; a second start asks this copy
// over the command-line channel to show its window. It tells its terminal where it waits for the device and
// when the device connects or goes. In a test run nothing is started that
// watches the device, reports telemetry or checks for updates. Main thread only.
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_updater.h"
#include "base/settings.h"
#include "cli/running_copy.h"
#include "device/device_manager.h"

class QSystemTrayIcon;

namespace tarn {

class ConnectionLog;
class LinuxBuiltinReader;
class MainWindow;
class MenuBarContentView;
class PhotoImaging;
class PosixProcessRunner;
class PulseConnection;
class CurlHttpClient;
class ScreenshotPortal;
class QtDescriptorWatcher;
class QtScheduler;
class ThreadPool;
class ScriptRunner;
class ApplicationNames;
class CoverPainter;
class ScreenTrust;
class SettingsView;
class TrayHostWatcher;
class XdgAutostartLoginItem;

class TarnApp {
public:
    struct Options {
        // Watch this path instead of USB (the emulated device).
        std::optional<std::string> devicePath;
    };

    // What a second start sends the running copy.
    static constexpr std::string_view showWindowCommand = "window.show";
    // How long a second start waits for the running copy to answer, which
    // may itself still be starting.
    static constexpr double kRunningCopyWaitSeconds = 60;
    // Run by main before anything else: this copy runs (holding the locks
    // beside its files for its life), asks the copy that holds them to show
    // its window, or cannot have them and does not start.
    static RunningCopy::Outcome claimOrShowRunningCopy();

    explicit TarnApp(Options options);
    ~TarnApp();
    TarnApp(const TarnApp&) = delete;
    TarnApp& operator=(const TarnApp&) = delete;

    DeviceManager& deviceManager() { return *deviceManager_; }
    AppUpdater& updater() { return *updater_; }
    MainWindow& mainWindow() { return *window_; }
    MenuBarContentView& trayMenu() { return *trayMenu_; }
    // None until first opened.
    SettingsView* settingsWindow() { return settingsWindow_.get(); }

private:
    void buildTray();
    void showTrayWhenHosted();
    void openSettingsWindow();
    void buildWindow();
    void showWindow();
    void quitAsked();

    std::unique_ptr<QtScheduler> scheduler_;
    // The one background executor; declared early so that it outlives its users.
    std::unique_ptr<ThreadPool> executor_;
    std::unique_ptr<QtDescriptorWatcher> descriptors_;
    std::unique_ptr<PosixProcessRunner> processes_;
    std::unique_ptr<CurlHttpClient> http_;
    std::unique_ptr<LinuxBuiltinReader> builtins_;
    std::unique_ptr<ScreenshotPortal> screenshotPortal_;
    // The sound server connection; the volume and the microphone share it.
    std::shared_ptr<PulseConnection> pulse_;
    std::unique_ptr<FileSettings> settings_;
    std::unique_ptr<ProfileStore> profiles_;
    std::unique_ptr<PhotoImaging> photoImaging_;
    std::unique_ptr<ScreensaverPhotoService> photoService_;
    std::unique_ptr<StockStore> stocks_;
    std::unique_ptr<ScreenTrust> trust_;
    std::unique_ptr<CustomScreenStore> customScreens_;
    // What the Now Playing services ask players and paint covers with.
    std::unique_ptr<ScriptRunner> scripts_;
    std::unique_ptr<ApplicationNames> appNames_;
    std::unique_ptr<CoverPainter> coverPainter_;
    std::unique_ptr<DeviceManager> deviceManager_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<ConnectionLog> connectionLog_;
    Connection connectionLogged_;

    std::unique_ptr<XdgAutostartLoginItem> loginItems_;
    std::unique_ptr<MainWindow> window_;
    // Made at the first opening and kept: opening again raises it.
    std::unique_ptr<SettingsView> settingsWindow_;
    std::unique_ptr<MenuBarContentView> trayMenu_;
    std::unique_ptr<TrayHostWatcher> trayHosts_;
    // Made once a host is there: Qt settles on its kind of tray at the first look.
    QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace tarn
