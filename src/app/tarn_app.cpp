#include "app/tarn_app.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_services.h"
#include "app/connection_log.h"
#include "app/device_commands.h"
#include "app/general_settings.h"
#include "app/main_window.h"
#include "app/menu_bar_content_view.h"
#include "app/settings_opener.h"
#include "app/settings_view.h"
#include "base/app_environment.h"
#include "base/build_identity.h"
#include "base/file_telemetry_client.h"
#include "base/paths.h"
#include "base/program_paths.h"
#include "base/telemetry.h"
#include "base/thread_pool.h"
#include "cli/command_line_tool_installer.h"
#include "cli/socket_notify_server.h"
#include "device/build_info.h"
#include "device/serial_frame_port.h"
#include "editor/screen_document.h"
#include "info/screensaver_photo_library.h"
#include "info/web_stock_service.h"
#include "link/device_watcher.h"
#include "media/atspi_teams_accessibility.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/dbus_screenshot_portal.h"
#include "platform/linux/inotify_folder_watcher.h"
#include "platform/linux/linux_builtin_reader.h"
#include "platform/linux/linux_screenshot_tool.h"
#include "platform/linux/logind_screen_lock_source.h"
#include "platform/linux/package_manager_updater.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/pulse_connection.h"
#include "platform/linux/pulse_microphone_monitor.h"
#include "platform/linux/pulse_volume_backend.h"
#include "platform/linux/qt_bitmap_renderer.h"
#include "platform/linux/qt_cover_painter.h"
#include "platform/linux/qt_descriptor_watcher.h"
#include "platform/linux/qt_photo_imaging.h"
#include "platform/linux/qt_png_encoder.h"
#include "platform/linux/qt_scheduler.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/tray_host_watcher.h"
#include "platform/linux/x11_app_activation_source.h"
#include "platform/linux/xdg_autostart_login_item.h"
#include "platform/linux/xdg_workspace.h"
#include "platform/script_runner.h"
#include "screens/screen_trust.h"
#include "views/contrast_style.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// A filled three-by-three grid, the app's mark in the tray.
QIcon gridIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        const double cell = size / 3.0;
        const double gap = cell * 0.18;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                painter.drawRoundedRect(
                    QRectF(column * cell + gap / 2, row * cell + gap / 2, cell - gap, cell - gap),
                    cell * 0.2, cell * 0.2);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

RunningCopy::Outcome TarnApp::claimOrShowRunningCopy() {
    // Beside the files it guards: the data folder, and the settings'.
    return RunningCopy::claim(
        NotifyChannel::socketPath(), {paths::dataDirectory(), paths::configDirectory()},
        {.command = std::string(showWindowCommand), .text = {}}, kRunningCopyWaitSeconds);
}

TarnApp::TarnApp(Options options) {
    useSymbolIconTheme();
    useContrastStyle();
    const bool testRun = isRunningTests();
    scheduler_ = std::make_unique<QtScheduler>();
    executor_ = std::make_unique<ThreadPool>();
    descriptors_ = std::make_unique<QtDescriptorWatcher>();
    processes_ = std::make_unique<PosixProcessRunner>(*scheduler_);
    http_ = std::make_unique<CurlHttpClient>();
    builtins_ = std::make_unique<LinuxBuiltinReader>(*scheduler_, *executor_);
    settings_ = std::make_unique<FileSettings>(FileSettings::defaultFile());

    Telemetry::install({.client = std::make_shared<FileTelemetryClient>(),
                        .settings = settings_.get(),
                        .build = thisBuild(),
                        .testRun = testRun});
    Telemetry::start();

    profiles_ = std::make_unique<ProfileStore>(*settings_);
    photoImaging_ = std::make_unique<QtPhotoImaging>();
    photoService_ = std::make_unique<ScreensaverPhotoLibrary>(
        defaultPhotoDirectory(), *photoImaging_, *executor_, *scheduler_);
    stocks_ = std::make_unique<StockStore>(*settings_);
    // Approvals are neither read nor stored in a test run.
    trust_ = std::make_unique<ScreenTrust>(testRun ? nullptr : settings_.get());
    CustomScreenStore::Services storeServices{
        .scheduler = *scheduler_,
        .makeWatcher = InotifyFolderWatcher::factory(*descriptors_),
        .editorCheck = ScreenDocument::editorProblem,
    };
    // A test run neither creates nor watches the user's Screens folder.
    if (testRun) {
        customScreens_ = std::make_unique<IdleCustomScreenStore>(CustomScreenStore::defaultFolder(),
                                                                 *trust_, std::move(storeServices));
    } else {
        customScreens_ = std::make_unique<CustomScreenStore>(CustomScreenStore::defaultFolder(),
                                                             *trust_, std::move(storeServices));
    }

    QtDescriptorWatcher& descriptors = *descriptors_;
    QtScheduler& scheduler = *scheduler_;
    auto pushedValues = std::make_unique<PushedValues>(
        testRun ? std::nullopt : std::optional(PushedValues::filePath()), scheduler.wallNow());
    // Only approved screens run their commands and requests.
    auto screenData = std::make_unique<ScreenDataSources>(
        scheduler, *pushedValues, ScreenDataFetcher(*processes_, *http_, *builtins_),
        [store = customScreens_.get()](const CustomScreen& screen) {
            return store->isApproved(screen);
        });
    screenshotPortal_ = std::make_unique<DBusScreenshotPortal>();
    pulse_ = std::make_shared<PulseConnection>(
        "Tarn", PulseConnectionOptions{.watchFolder = InotifyFolderWatcher::factory(descriptors)});
    auto workspace = std::make_unique<XdgWorkspace>(*processes_);
    auto screenshots = std::make_unique<LinuxScreenshotTool>(*processes_, screenshotPortal_.get());
    auto actionRunner =
        std::make_unique<DesktopActionRunner>(*processes_, *workspace, *screenshots, scheduler);
    // No player answers scripts here; the adapter program reads every player.
    scripts_ = std::make_unique<UnavailableScriptRunner>();
    appNames_ = std::make_unique<XdgApplicationNames>();
    coverPainter_ = std::make_unique<QtCoverPainter>();
    auto media = std::make_unique<ServiceNowPlayingMedia>(
        MediaPlaybackService::located(*processes_, scheduler, *executor_, *scripts_, *appNames_),
        std::make_unique<ArtworkService>(scheduler, *executor_, *scripts_, *http_, *coverPainter_));
    DeviceServices services{
        .scheduler = scheduler,
        .settings = *settings_,
        .profiles = *profiles_,
        .photoService = *photoService_,
        .customScreens = *customScreens_,
        .stocks = *stocks_,
        .pushedValues = std::move(pushedValues),
        .screenData = std::move(screenData),
        .watcher = makeDeviceWatcher(scheduler, descriptors, options.devicePath),
        .makePort = [](const std::string& path) -> std::unique_ptr<FramePort> {
            return std::make_unique<SerialFramePort>(path);
        },
        .autoSwitcher = std::make_unique<ProfileAutoSwitcher>(
            *profiles_, *settings_, thisBuild().desktopId,
            std::make_unique<X11AppActivationSource>(descriptors)),
        .lockObserver =
            std::make_unique<ScreenLockObserver>(std::make_unique<LogindScreenLockSource>()),
        .systemVolume =
            std::make_unique<SystemVolume>(std::make_unique<PulseVolumeBackend>(pulse_)),
        .media = std::move(media),
        .teamsCall = std::make_unique<TeamsCall>(
            std::make_shared<AtSpiTeamsAccessibility>(AtSpiTeamsAccessibility::Services{
                .accessibility = std::make_unique<AtSpiAccessibility>(),
                .microphone = std::make_unique<PulseMicrophoneMonitor>(pulse_),
                .clock = scheduler,
                .sleep = {},
            }),
            scheduler, *executor_),
        .firmware = std::make_unique<FirmwareUpdater>(
            scheduler, loadBundled(bundledFirmwareFolder(
                           program_paths::executable().value_or("/proc/self/exe")))),
        // A second start of the app asks this one to show its window.
        .makeNotifyServer = [this](NotifyServer::Handler handler) -> std::unique_ptr<NotifyServer> {
            return std::make_unique<SocketNotifyServer>(
                NotifyChannel::socketPath(),
                [this, handler = std::move(handler)](NotifyChannel::Request request,
                                                     NotifyServer::Reply reply,
                                                     NotifyServer::Client client) {
                    if (request.command != showWindowCommand)
                        return handler(std::move(request), std::move(reply), std::move(client));
                    scheduler_->post([this] { showWindow(); });
                    reply({.ok = true});
                });
        },
        .workspace = std::move(workspace),
        .bitmaps = std::make_unique<QtBitmapRenderer>(),
        .stockService = std::make_unique<WebStockService>(*http_),
        .screenshots = std::move(screenshots),
        .actionRunner = std::move(actionRunner),
        .pngEncoder = std::make_unique<QtPngEncoder>(),
        .executor = executor_.get(),
        .photoImaging = photoImaging_.get(),
        .makeAccessibility = []() -> std::unique_ptr<Accessibility> {
            return std::make_unique<AtSpiAccessibility>();
        },
    };
    deviceManager_ = std::make_unique<DeviceManager>(std::move(services), !testRun);
    updater_ = std::make_unique<AppUpdater>(
        scheduler,
        std::make_unique<PackageManagerUpdater>(
            appDisplayName(),
            [](const std::string& text) {
                // Not modal: the tray menu stays usable.
                auto* box = new QMessageBox(QMessageBox::Information,
                                            QStringLiteral("Check for Updates"), qs(text));
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->show();
                box->raise();
                box->activateWindow();
            }),
        !testRun);
    // Requests that come while the event loop winds down would wait for nothing.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                     [manager = deviceManager_.get()] { manager->stopNotifyServer(); });

    if (!testRun) {
        connectionLog_ = std::make_unique<ConnectionLog>([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
        std::error_code ec;
        connectionLog_->waiting(
            options.devicePath,
            options.devicePath && std::filesystem::exists(*options.devicePath, ec));
        connectionLog_->update(deviceManager_->state());
        connectionLogged_ = deviceManager_->fields().onChange.connect(
            [this] { connectionLog_->update(deviceManager_->state()); });
    }

    loginItems_ = std::make_unique<XdgAutostartLoginItem>(
        XdgAutostartLoginItem::defaultEntry(),
        QCoreApplication::applicationFilePath().toStdString(), appDisplayName());
    setSettingsOpener([this] { openSettingsWindow(); });

    buildWindow();
    buildTray();
    showWindow();
}

TarnApp::~TarnApp() {
    setSettingsOpener({});
    settingsWindow_.reset();
    connectionLogged_.disconnect();
    delete tray_;
    // Telemetry must not outlive the settings it reads.
    Telemetry::install({});
}

void TarnApp::buildWindow() {
    window_ = std::make_unique<MainWindow>(*deviceManager_);
    QMenuBar* bar = window_->menuBar();
    QMenu* appMenu = makeApplicationMenu(
        *updater_, [this] { quitAsked(); }, bar);
    bar->insertMenu(bar->actions().value(0), appMenu);
    bar->addMenu(new DeviceCommands(*deviceManager_, bar));
    // F10 opens the menu bar, as on the desktops' own applications.
    auto* openMenus = new QShortcut(QKeySequence(Qt::Key_F10), window_.get());
    QObject::connect(openMenus, &QShortcut::activated, bar,
                     [bar] { bar->setActiveAction(bar->actions().value(0)); });
}

void TarnApp::buildTray() {
    // With a tray or without, closing the window leaves the device driven.
    QApplication::setQuitOnLastWindowClosed(false);

    trayMenu_ =
        std::make_unique<MenuBarContentView>(*deviceManager_, *updater_, BuildInfo::current());
    MenuBarContentView* menu = trayMenu_.get();
    QObject::connect(menu, &MenuBarContentView::openWindowRequested, menu,
                     [this] { showWindow(); });
    QObject::connect(menu, &MenuBarContentView::openSettingsRequested, menu,
                     [] { openSettings(); });
    QObject::connect(menu, &MenuBarContentView::quitRequested, menu, [this] { quitAsked(); });
    std::optional<std::string> display;
    if (const char* name = std::getenv("DISPLAY");
        name && *name && QGuiApplication::platformName() == QLatin1String("xcb"))
        display = name;
    trayHosts_ = std::make_unique<TrayHostWatcher>(*descriptors_, std::move(display),
                                                   [this] { showTrayWhenHosted(); });
    showTrayWhenHosted();
}

void TarnApp::showTrayWhenHosted() {
    if (tray_ && tray_->isVisible()) return;
    if (!trayHosts_->hostPresent() || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!tray_) {
        tray_ = new QSystemTrayIcon(gridIcon());
        tray_->setToolTip(qs(appDisplayName()));
        tray_->setContextMenu(trayMenu_.get());
        QObject::connect(tray_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger) showWindow();
                         });
    }
    tray_->show();
    if (settingsWindow_) settingsWindow_->general().setTrayShown(true);
}

void TarnApp::openSettingsWindow() {
    if (!settingsWindow_) {
        const CommandLineToolInstaller installer(CommandLineToolInstaller::bundledTool(),
                                                 CommandLineToolInstaller::defaultDirectory());
        settingsWindow_ = std::make_unique<SettingsView>(SettingsView::Services{
            *deviceManager_, deviceManager_->profiles(), deviceManager_->autoSwitcher(),
            *scheduler_, *updater_, *loginItems_, BuildInfo::current(), deviceManager_->teamsCall(),
            *customScreens_, *processes_, installer, settings_.get()});
    }
    settingsWindow_->general().setTrayShown(tray_ && tray_->isVisible());
    settingsWindow_->open();
}

void TarnApp::quitAsked() {
    // An editor whose last save was refused asks before its edits go. The
    // question waits for the menu that asked to quit to return: the menus
    // rebuild their items as the device changes, the chosen one included.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            if (window_->mayQuit()) QApplication::quit();
        },
        Qt::QueuedConnection);
}

void TarnApp::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace tarn
