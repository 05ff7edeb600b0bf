/*
 * Assembles the bundle of fakes and real services a device manager runs on, while the test keeps a
 * way to drive them. The fakes are built on the heap, bare pointers to them go into fields, and
 * only then do the owners move into the returned bundle. Hooks and factories capture this object,
 * and the executor is handed over by address, so it must outlive whatever make() returned.
 */
#include "support/fake_device_services.h"

#include "support/fake_accessibility.h"

namespace tarn {

FakeDeviceServices::FakeDeviceServices() = default;
FakeDeviceServices::~FakeDeviceServices() = default;

// A second call points the fields at the new services, while starts and ports keep their earlier
// entries.
DeviceServices FakeDeviceServices::make() {
    auto pushed = std::make_unique<PushedValues>(std::nullopt, scheduler.wallNow());
    // Takes *pushed, so pushed has to exist first. Moving the unique_ptr later leaves the object
    // at the same address.
    auto data = std::make_unique<ScreenDataSources>(
        scheduler, *pushed, ScreenDataFetcher(sourceProcesses, sourceHttp, sourceReadings, 10),
        [](const CustomScreen&) { return true; });
    screenData = data.get();
    auto deviceWatcher = std::make_unique<FakeDeviceWatcherLogged>(starts);
    watcher = deviceWatcher.get();
    auto lock = std::make_unique<FakeScreenLockSource>();
    // Copied once: after make(), a test changes the answer through lockSource->locked, not
    // screenLocked.
    lock->locked = screenLocked;
    lock->onQuery = [this] { starts.push_back("isScreenLocked"); };
    lock->onObserve = [this] { starts.push_back("lockObserver"); };
    lockSource = lock.get();
    auto activations = std::make_unique<FakeAppActivationSource>();
    activations->onObserve = [this] { starts.push_back("autoSwitcher"); };
    activationSource = activations.get();
    auto backend = std::make_unique<FakeVolumeBackend>(&starts);
    volumeBackend = backend.get();
    auto updater = std::make_unique<FirmwareUpdater>(scheduler, bundledFirmware,
                                                     lastFirmwareTransferID);
    firmware = updater.get();
    auto apps = std::make_unique<FakeWorkspace>();
    workspace = apps.get();
    auto renderer = std::make_unique<FakeBitmapRenderer>();
    bitmaps = renderer.get();
    auto quotes = std::make_unique<FakeStockService>();
    stockService = quotes.get();
    auto screenshotTool = std::make_unique<FakeScreenshotTool>();
    screenshots = screenshotTool.get();
    // Must come before the owners are moved into the bundle: afterwards apps and screenshotTool
    // are null and could not be dereferenced.
    auto runner =
        std::make_unique<DesktopActionRunner>(processes, *apps, *screenshotTool, scheduler);
    auto png = std::make_unique<FakePngEncoder>();
    pngEncoder = png.get();
    return DeviceServices{
        .scheduler = mainScheduler ? *mainScheduler : scheduler,
        .settings = settings,
        .profiles = profiles,
        .photoService = realPhotoService ? *realPhotoService : photoService,
        .customScreens = customScreens,
        .stocks = stocks,
        .pushedValues = std::move(pushed),
        .screenData = std::move(data),
        .watcher = std::move(deviceWatcher),
        .makePort =
            [this](const std::string& path) {
                auto port = std::make_unique<FakeFramePort>(path);
                // Ports are listed in the order they were made. The manager's side owns them, so
                // an entry may be used only while that port still exists.
                ports.push_back(port.get());
                return port;
            },
        .autoSwitcher = std::make_unique<ProfileAutoSwitcher>(profiles, settings, std::nullopt,
                                                              std::move(activations)),
        .lockObserver = std::make_unique<ScreenLockObserver>(std::move(lock)),
        .systemVolume = std::make_unique<SystemVolume>(std::move(backend)),
        .media = {},
        .teamsCall = std::make_unique<FakeTeamsCall>(starts, scheduler, executor),
        .firmware = std::move(updater),
        .makeNotifyServer =
            [this](NotifyServer::Handler) { return std::make_unique<FakeNotifyServer>(starts); },
        .workspace = std::move(apps),
        .bitmaps = std::move(renderer),
        .stockService = std::move(quotes),
        .screenshots = std::move(screenshotTool),
        .actionRunner = std::move(runner),
        .pngEncoder = std::move(png),
        .executor = &executor,
        .photoImaging = photoImaging,
        .makeAccessibility = [this]() -> std::unique_ptr<Accessibility> {
            auto made = std::make_unique<FakeAccessibility>();
            // Null until the factory first runs; a further call replaces it with the newest one.
            accessibility = made.get();
            return made;
        },
    };
}

}  // namespace tarn
