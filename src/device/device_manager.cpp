/*
 * Builds the parts that serve the device, connects them to the app's services and starts the
 * timers that drive them. Events from the services arrive through callbacks set in wireCallbacks
 * and are passed to the connection, the pages, the screensaver or the custom screen updates.
 * Callbacks that capture the manager check its lifetime first, since they may run after it is
 * gone. Approving, revoking or changing a custom screen ends in customScreensChanged, which brings
 * stored data and pages in line with the store.
 */
#include "device/device_manager.h"

#include "base/background_executor.h"
#include "base/paths.h"
#include "macros/accessibility_probe.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr Duration kHeartbeatInterval = 1s;
constexpr Duration kTickInterval = 1s;
constexpr Duration kMediaInterval = 3s;
constexpr Duration kStockInterval = 900s;

}  // namespace

// Several parts refer to each other: pages_ takes screensaver_, and screensaver_ takes pages_.
// Members are built in the order the class declares them, not the order written here, so some
// constructors receive a reference to a part that does not exist yet; they may keep it but must
// not use it. The connection's constructor does use link_, setting its onUnanswered, so link_ must
// be declared before connection_.
DeviceManager::DeviceManager(DeviceServices services, bool autoConnect)
    : services_(std::move(services)),
      link_(state_, services_.scheduler, *services_.firmware),
      display_(services_.settings, state_, link_),
      navigatorSources_(services_.customScreens, *services_.teamsCall),
      snapshots_(state_, services_.scheduler, link_, services_.pngEncoder.get()),
      customUpdates_(state_, services_.scheduler, link_, services_.customScreens,
                     *services_.screenData, navigator_),
      pages_(state_, services_.scheduler, link_, services_.profiles, services_.stocks,
             services_.stockService.get(), navigator_, keyGrid_, pageImages_, customUpdates_,
             toasts_, nowPlaying_, calls_, screensaver_, keys_, *services_.teamsCall),
      screensaver_(state_, services_.scheduler, services_.settings, link_, navigator_, pages_,
                   toasts_, services_.photoService, services_.photoImaging, services_.executor),
      toasts_(state_, services_.scheduler, link_, screensaver_),
      keyGrid_(state_, link_, services_.scheduler, services_.profiles, *services_.teamsCall,
               services_.workspace.get(), pages_, screensaver_),
      navigator_(state_, services_.scheduler, services_.settings, navigatorSources_, pages_,
                 screensaver_),
      pageImages_(state_, link_, services_.scheduler, services_.profiles, keyGrid_,
                  *services_.bitmaps, navigator_, pages_),
      calls_(state_, services_.scheduler, link_, *services_.teamsCall, services_.profiles,
             pageImages_, navigator_, pages_, screensaver_, services_.executor),
      firmwareLink_(*services_.firmware, link_, state_, pages_),
      connection_(state_, services_.scheduler, link_, *services_.watcher, pages_,
                  services_.makePort),
      keys_(services_.scheduler, link_, services_.profiles, *services_.teamsCall,
            *services_.actionRunner, navigator_, keyGrid_),
      nowPlaying_(state_, services_.scheduler, link_, services_.media.get(),
                  *services_.systemVolume, keys_, navigator_, pages_),
      touches_(state_, services_.scheduler, link_, services_.profiles, pages_, navigator_, pages_,
               keyGrid_, toasts_, nowPlaying_, calls_, screensaver_) {
    // In this order the link's end fails an update under way, then drops the
    // custom screen, the toast, a snapshot under way and the images the
    // device held; a link coming up gets the display settings before a page.
    for (DeviceFeature* feature : std::initializer_list<DeviceFeature*>{
             &firmwareLink_, &display_, &customUpdates_, &toasts_, &snapshots_, &navigator_,
             &touches_, &pageImages_, &nowPlaying_, &calls_})
        connection_.add(*feature);
    readSettings();
    // Without an executor fileReads_ stays null, so code using it has to allow for that.
    if (services_.executor)
        fileReads_ = std::make_unique<BackgroundQueue>(*services_.executor, services_.scheduler,
                                                       BackgroundQueue::Order::concurrent);
    // Callbacks are connected before the services start, so an event raised while one is starting
    // is not missed. With autoConnect false the services stay idle but the timers still run; a
    // heartbeat without a port simply returns.
    wireCallbacks();
    if (autoConnect) startServices();
    startRepeatingTasks();
}

DeviceManager::~DeviceManager() {
    // Its threads reach the manager's scheduler; they end first.
    stopNotifyServer();
    fileReads_.reset();
}

void DeviceManager::readSettings() {
    screensaver_.readSettings();
}

void DeviceManager::wireCallbacks() {
    Lifetime life = guard_.lifetime();
    // Shared by the auto switcher and the screen store. Each connected copy carries its own
    // lifetime token, checked before the manager is touched.
    auto logLine = [this, life](const std::string& text) {
        if (life.alive()) log(Direction::system, text);
    };
    listening_.push_back(services_.profiles.onChange.connect([this, life] {
        if (life.alive()) pages_.scheduleHomeRefresh();
    }));
    listening_.push_back(services_.autoSwitcher->onSwitch.connect(logLine));
    CustomScreenStore& screens = services_.customScreens;
    listening_.push_back(screens.onLog.connect(logLine));
    listening_.push_back(screens.onChange.connect(weakly(&DeviceManager::customScreensChanged)));
    // A sheet change names the screens concerned and goes straight to the pages, without the
    // pruning that customScreensChanged does for a change of the screens themselves.
    listening_.push_back(
        screens.onSheetChange.connect([this, life](const std::set<std::string>& screenIDs) {
            if (life.alive()) pages_.customSheetsChanged(screenIDs);
        }));
    listening_.push_back(screens.trust().onApprove.connect(weakly(&DeviceManager::screenApproved)));
    listening_.push_back(screens.trust().onRevoke.connect(weakly(&DeviceManager::screenRevoked)));
    listening_.push_back(
        services_.screenData->onChange.connect([this, life](const std::string& screenID) {
            if (life.alive()) customUpdates_.scheduleUpdate(screenID);
        }));

    listening_.push_back(
        services_.watcher->onAttach.connect([this, life](const DeviceWatcher::Device& device) {
            if (life.alive()) connection_.attachDevice(device);
        }));
    // Only the ID is passed on; the connection ignores it unless it belongs to the attached
    // device, so unplugging another one does no harm.
    listening_.push_back(
        services_.watcher->onDetach.connect([this, life](const DeviceWatcher::Device& device) {
            if (life.alive()) connection_.deviceDetached(device.deviceID);
        }));
    listening_.push_back(services_.lockObserver->onChange.connect([this, life](bool locked) {
        if (life.alive()) screensaver_.screenLockChanged(locked);
    }));
}

void DeviceManager::startServices() {
    // The present lock state is read directly, because the onChange callback only carries changes.
    // It is in place, and the custom screens are started, before the watcher can report a device.
    screensaver_.setScreenLocked(services_.lockObserver->isScreenLocked());
    services_.lockObserver->start();
    services_.customScreens.start();
    services_.watcher->start();
    services_.autoSwitcher->start();
    startNotifyServer(false);

    SystemVolume& volume = *services_.systemVolume;
    listening_.push_back(volume.onChange.connect(weakly(&DeviceManager::volumeChanged)));
    // The flag is kept in the volume object, so a backend that is already running is not started
    // twice. The refresh at the end reads the volume at once instead of waiting for the backend's
    // first call.
    if (!volume.started) {
        volume.started = true;
        // The backend calls from its own thread; the model is refreshed on the main thread.
        Scheduler& scheduler = services_.scheduler;
        // On the backend's thread this only posts. The lifetime is checked inside the posted task,
        // on the main thread, because the manager may go away between the two.
        volume.backend().start([&scheduler, &volume, life = guard_.lifetime()] {
            scheduler.post([&volume, life] {
                if (life.alive()) volume.refresh();
            });
        });
        volume.refresh();
    }

    listening_.push_back(
        services_.teamsCall->onChange.connect(weakly(&DeviceManager::teamsCallChanged)));
    services_.teamsCall->startPolling();
}

void DeviceManager::startRepeatingTasks() {
    Scheduler& scheduler = services_.scheduler;
    // A ping each second against the link's 5 s answer limit means a device that falls silent is
    // noticed after about five unanswered pings.
    heartbeatTask_ = scheduler.every(kHeartbeatInterval, [this, life = guard_.lifetime()] {
        if (life.alive()) link_.sendHeartbeat();
    });
    tickTask_ = scheduler.every(kTickInterval, [this, life = guard_.lifetime()] {
        if (life.alive()) tick(services_.scheduler.wallNow());
    });
    mediaTask_ = scheduler.every(kMediaInterval, [this, life = guard_.lifetime()] {
        if (life.alive()) nowPlaying_.poll();
    });
    scheduleStockPass();
}

void DeviceManager::scheduleStockPass() {
    // This is a one-shot timer, unlike the repeating ones: each call arranges a single pass 900 s
    // (15 minutes) ahead, and none runs at startup.
    stockTask_ = services_.scheduler.after(kStockInterval, weakly(&DeviceManager::stockPass));
}

bool DeviceManager::NavigatorSources::isApproved(const std::string& id) const {
    // An unknown ID gives a null screen and counts as not approved. Otherwise the version the
    // store holds now is the one judged.
    const CustomScreen* screen = screens_.screen(id);
    return screen && screens_.isApproved(*screen);
}

std::vector<ScreenNavigator::ApprovedScreen> DeviceManager::NavigatorSources::approvedScreens()
    const {
    std::vector<ScreenNavigator::ApprovedScreen> out;
    for (const CustomScreen& screen : screens_.approvedScreens())
        out.push_back({screen.id, screen.title});
    return out;
}

void DeviceManager::clearDiagnostics() {
    state_.diagnostics.clearLines();
    // Clearing does not go through the link's log, which would notify by itself, so the change is
    // announced here.
    state_.onChange();
}

void DeviceManager::screenApproved(const std::string& screenID) {
    log(Direction::system, "Screens: " + screenID + " approved");
    // A save approves what it has just written, before the store has read it:
    // the store's older version no longer matches and the device would drop
    // the screen it shows. Reading the folder now keeps the approved one.
    CustomScreenStore& store = services_.customScreens;
    const CustomScreen* held = store.screen(screenID);
    // True for a screen the store has not read yet, and for one whose held version differs from
    // the approved one. The held pointer should not be used after the reload, which may replace
    // what it points to.
    if (!held || !store.isApproved(*held)) {
        // A copy, not a reference, so the comparison after the reload still sees the old list. If
        // the store held version A and B was saved and approved, the lists differ and the function
        // returns; if nothing changed, customScreensChanged runs below.
        const std::vector<CustomScreen> before = store.screens();
        store.reload();
        // A reload that changed the screens has brought the device up to date.
        if (store.screens() != before) return;
    }
    customScreensChanged();
}

void DeviceManager::customScreensChanged() {
    // Collects every screen the store holds, approved or not, so a revoked screen's ID is still
    // passed to prune as one to keep. Data is pruned before the pages react.
    std::set<std::string> ids;
    for (const CustomScreen& screen : services_.customScreens.screens()) ids.insert(screen.id);
    services_.screenData->prune(ids);
    pages_.customScreensChanged();
}

// No reload is needed here: the approval has changed, not the screen's content.
void DeviceManager::screenRevoked(const std::string& screenID) {
    log(Direction::system, "Screens: " + screenID + " no longer approved");
    customScreensChanged();
}

}  // namespace tarn
