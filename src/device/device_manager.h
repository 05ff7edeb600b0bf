#pragma once
// The hub of the program: owns the device link, the services that feed the
// device's pages and the features that act on the device, and hands each
// window the parts it reads and calls. The link's state lives in one
// DeviceState shared by the features; a feature with fields of its own tells
// of their changes itself. Every service comes in through DeviceServices, so
// tests build it with fakes, a ManualScheduler and autoConnect false. The
// link's sending half is DeviceLink, its receiving half DeviceConnection;
// ScreenNavigator chooses the page on show and alone keeps it.
//
// Main thread only. Every callback handed to a service holds the manager
// weakly: once the manager is gone it does nothing. The four repeating tasks
// (heartbeat and tick every second, media poll every 3 s, stock pass every
// 900 s) first run one interval after construction and stop with the manager.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "base/settings.h"
#include "base/signal.h"
#include "cli/client_work_queue.h"
#include "cli/notify_server.h"
#include "device/call_page_updates.h"
#include "device/custom_screen_updates.h"
#include "device/device_connection.h"
#include "device/device_link.h"
#include "device/device_screensaver.h"
#include "device/device_state.h"
#include "device/display_settings.h"
#include "device/firmware_link.h"
#include "device/full_screen_image.h"
#include "device/key_grid_pages.h"
#include "device/key_presses.h"
#include "device/notification_toasts.h"
#include "device/now_playing_updates.h"
#include "device/page_composer.h"
#include "device/page_images.h"
#include "device/screen_navigator.h"
#include "device/screen_refresh.h"
#include "device/snapshot_capture.h"
#include "device/touch_dispatcher.h"
#include "firmware/firmware_updater.h"
#include "info/photo_imaging.h"
#include "info/screensaver_photo_layout.h"
#include "info/screensaver_photo_service.h"
#include "info/stock_service.h"
#include "info/stock_store.h"
#include "link/device_watcher.h"
#include "macros/desktop_action_runner.h"
#include "macros/profile_auto_switcher.h"
#include "macros/profile_store.h"
#include "macros/screen_lock_observer.h"
#include "media/now_playing_media.h"
#include "media/system_volume.h"
#include "media/teams_call.h"
#include "platform/bitmap_renderer.h"
#include "platform/png_encoder.h"
#include "platform/workspace.h"
#include "screens/custom_screen_store.h"
#include "screens/pushed_values.h"
#include "screens/screen_data_sources.h"

namespace tarn {

class Accessibility;
class AccessibilityProbe;
class BackgroundExecutor;
class BackgroundQueue;

struct DeviceServices {
    Scheduler& scheduler;
    Settings& settings;  // the user's settings
    // Kept by the app, which outlives the manager.
    ProfileStore& profiles;
    ScreensaverPhotoService& photoService;
    CustomScreenStore& customScreens;
    StockStore& stocks;
    // Owned by the manager. The pushed values have no file in a test run; the
    // data sources read them.
    std::unique_ptr<PushedValues> pushedValues;
    std::unique_ptr<ScreenDataSources> screenData;
    std::unique_ptr<DeviceWatcher> watcher;
    // Makes the port of a device path, not yet open.
    std::function<std::unique_ptr<FramePort>(const std::string& path)> makePort;
    std::unique_ptr<ProfileAutoSwitcher> autoSwitcher;
    std::unique_ptr<ScreenLockObserver> lockObserver;
    std::unique_ptr<SystemVolume> systemVolume;
    // Readings, stream, seeks and covers of Now Playing; none: nothing is read.
    std::unique_ptr<NowPlayingMedia> media;
    std::unique_ptr<TeamsCall> teamsCall;
    std::unique_ptr<FirmwareUpdater> firmware;
    // Makes the command-line channel's server for a handler; the app's
    // serves NotifyChannel::socketPath().
    std::function<std::unique_ptr<NotifyServer>(NotifyServer::Handler)> makeNotifyServer;
    // Finds the applications that keys open and show the icons of.
    std::unique_ptr<Workspace> workspace;
    // Draws key images and sprite frames.
    std::unique_ptr<BitmapRenderer> bitmaps;
    // None: a stock refresh looks nothing up and keeps the quotes it has.
    std::unique_ptr<StockService> stockService;
    // Carries out the key actions that run on the computer, taking
    // screenshots with the tool before it.
    std::unique_ptr<ScreenshotTool> screenshots;
    std::unique_ptr<DesktopActionRunner> actionRunner;
    // Writes panel snapshots as PNG files; none: they cannot be encoded.
    std::unique_ptr<PngEncoder> pngEncoder;
    // Where the command line's file reads and the reaction presses run;
    // none: on the main thread. Outlives the manager.
    BackgroundExecutor* executor = nullptr;
    // The photo library's image steps, for crop sources and previews; none:
    // there are neither. Outlives the manager.
    const PhotoImaging* photoImaging = nullptr;
    // Made on the first "debug.ax", so starting needs no accessibility bus.
    std::function<std::unique_ptr<Accessibility>()> makeAccessibility;
};

class DeviceManager final {
public:
    using Direction = LogEntry::Direction;

    // With autoConnect (false in test runs) it also starts observing the lock
    // state, loading screens, watching for the device, switching profiles,
    // serving the command line, listening to the volume and polling Teams.
    DeviceManager(DeviceServices services, bool autoConnect);
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;
    ~DeviceManager();

    // The link's observable fields; views listen to fields().onChange, and to
    // a feature's own onChange for its fields. Tests may arrange them directly.
    const DeviceState& fields() const { return state_; }
    DeviceState& fields() { return state_; }
    const ConnectionState& state() const { return state_.state; }
    const DiagnosticsLog& diagnostics() const { return state_.diagnostics; }
    int backlightLevel() const { return display_.backlightLevel(); }
    bool isDisplayFlipped() const { return display_.isFlipped(); }
    const ScreensaverState& screensaver() const { return screensaver_.fields().screensaver; }
    const std::vector<SavedPhoto>& photoLibrary() const { return screensaver_.photoLibrary(); }

    // The services the manager was given.
    Settings& settings() const { return services_.settings; }
    ProfileStore& profiles() const { return services_.profiles; }
    // The photo store that imports go to; constant for the manager's life.
    ScreensaverPhotoService& photoService() const { return services_.photoService; }
    // Where background work runs; none: on the main thread.
    BackgroundExecutor* executor() const { return services_.executor; }
    ProfileAutoSwitcher& autoSwitcher() const { return *services_.autoSwitcher; }
    CustomScreenStore& customScreens() const { return services_.customScreens; }
    StockStore& stocks() const { return services_.stocks; }
    PushedValues& pushedValues() const { return *services_.pushedValues; }
    ScreenDataSources& screenData() const { return *services_.screenData; }
    DeviceWatcher& watcher() const { return *services_.watcher; }
    FirmwareUpdater& firmware() const { return *services_.firmware; }
    SystemVolume& systemVolume() const { return *services_.systemVolume; }
    TeamsCall& teamsCall() const { return *services_.teamsCall; }
    ScreenshotTool& screenshots() const { return *services_.screenshots; }
    Scheduler& scheduler() const { return services_.scheduler; }
    Workspace& workspace() const { return *services_.workspace; }
    DesktopActionRunner& actionRunner() const { return *services_.actionRunner; }
    NotifyServer* notifyServer() const { return notifyServer_.get(); }

    // The features, each the one door to what it does beyond the forwarders below.
    DeviceLink& link() { return link_; }
    DisplaySettings& display() { return display_; }
    KeyGridPages& keyGrid() { return keyGrid_; }
    PageImages& pageImages() { return pageImages_; }
    ScreenNavigator& navigator() { return navigator_; }
    KeyPresses& keyPresses() { return keys_; }
    SnapshotCapture& snapshots() { return snapshots_; }
    DeviceScreensaver& screensaverControl() { return screensaver_; }
    NowPlayingUpdates& nowPlayingUpdates() { return nowPlaying_; }
    CallPageUpdates& calls() { return calls_; }
    NotificationToasts& toasts() { return toasts_; }
    PageComposer& pages() { return pages_; }
    CustomScreenUpdates& customUpdates() { return customUpdates_; }

    // The manager's own work.
    // Empties the traffic and event lists.
    void clearDiagnostics();
    // Stops serving the command line (the app is quitting).
    void stopNotifyServer();
    // Answers one request of the command-line tool; done gets the reply,
    // on the main thread, once. Work off the main thread does not start once
    // `gone` says the client has hung up.
    using NotifyReply = std::function<void(NotifyChannel::Reply)>;
    void handleNotifyRequest(const NotifyChannel::Request& request, NotifyReply done,
                             NotifyServer::Client client = {});

    // Forwarders: the features' operations known by the manager's name.
    // Display settings: stored at once, sent at once while connected.
    void setDisplayFlipped(bool flipped) { display_.setFlipped(flipped); }
    void setBacklightLevel(int level) { display_.setBacklightLevel(level); }
    void assignBacklightLevel(int level) { display_.assignBacklightLevel(level); }
    void assignDisplayFlipped(bool flipped) { display_.assignFlipped(flipped); }
    // Page composition: the whole page of the active screen; the stocks.
    void refreshScreen() { pages_.refreshScreen(); }
    void refreshStocks(std::function<void()> done = {}) {
        pages_.stocks().refresh(std::move(done));
    }
    void checkStockSymbol(int index) { pages_.stocks().checkSymbol(index); }
    // The link.
    void log(Direction direction, std::string text) { link_.log(direction, std::move(text)); }
    uint16_t takeSequence() { return link_.takeSequence(); }
    bool send(const Frame& frame) { return link_.send(frame); }
    void enqueue(std::vector<Frame> frames) { link_.enqueue(std::move(frames)); }
    // A 480 x 320 RGB565 picture as image asset 2.
    void queueFullScreenImage(const std::vector<uint8_t>& bytes) {
        tarn::queueFullScreenImage(link_, bytes);
    }
    // The receiving half: the watcher's attach, received chunks and the teardown.
    void attachDevice(const DeviceWatcher::Device& device) { connection_.attachDevice(device); }
    void handleIncoming(std::span<const uint8_t> chunk) { connection_.handleIncoming(chunk); }
    void disconnect() { connection_.disconnect(); }
    // Key grid pages and patch frames.
    std::vector<Frame> makePatchFrames(const std::vector<std::vector<PatchOp>>& groups) {
        return keyGrid_.makePatchFrames(groups);
    }
    std::array<std::vector<PatchOp>, 3> homeGridPatches(int grid, const std::string& clockText,
                                                        const PageIndicator& indicator) const {
        return keyGrid_.homeGridPatches(grid, clockText, indicator);
    }
    void turnGrid(int step) { keyGrid_.turnGrid(step); }
    // Page images and the neighbour pages a device paging by itself holds.
    void sendKeyImages(int grid) { pageImages_.sendKeyImages(grid); }
    void sendSpriteSheets(const CustomScreen& screen) { pageImages_.sendSpriteSheets(screen); }
    void sendHeldPage(PageSlot slot) { pageImages_.sendHeldPage(slot); }
    void sendHeldGrid(PageSlot slot) { pageImages_.sendHeldGrid(slot); }
    // Touches and key presses: macro keys, custom screen buttons, the calculator.
    void handleTouch(const TouchPayload& touch) { touches_.handleTouch(touch); }
    void fireMacroButton(int index) { keys_.fireMacroButton(index); }
    void fireKey(const MacroAction& action, const std::string& label) {
        keys_.fireKey(action, label);
    }
    void calculatorTap(uint16_t x, uint16_t y) { keys_.calculatorTap(x, y); }
    void pressCalculatorKey(std::string_view label) { keys_.pressCalculatorKey(label); }
    // Custom screen updates.
    void applyCustomValues() { customUpdates_.applyValues(); }
    // The screensaver and its photo library.
    void setScreensaverEnabled(bool enabled) { screensaver_.setEnabled(enabled); }
    void setScreensaverTimeout(double seconds) { screensaver_.setTimeout(seconds); }
    void setPhotoInterval(double seconds) { screensaver_.setPhotoInterval(seconds); }
    void setScreensaverStyle(ScreensaverStyle style) { screensaver_.setStyle(style); }
    void noteScreenSaved(const std::string& name) { screensaver_.noteScreenSaved(name); }
    void startScreensaver() { screensaver_.start(); }
    std::optional<ScreensaverPhotoLayout> screensaverLayout() { return screensaver_.layout(); }
    using PhotoImportDone = DeviceScreensaver::ImportDone;
    using PhotoImport = DeviceScreensaver::Import;
    void beginPhotoImport(PhotoImport operation) { screensaver_.beginImport(std::move(operation)); }
    void importPhotoFiles(std::vector<std::filesystem::path> files,
                          ScreensaverPhotoService& service, PhotoImportDone done) {
        screensaver_.importFiles(std::move(files), service, std::move(done));
    }
    void importPickedPhotos(std::vector<PhotoItem> items, ScreensaverPhotoService& service,
                            PhotoImportDone done) {
        screensaver_.importPicked(std::move(items), service, std::move(done));
    }
    void removePhotos(const std::string& id) { screensaver_.remove(id); }
    void movePhotos(const std::set<size_t>& positions, size_t destination) {
        screensaver_.move(positions, destination);
    }
    void movePhoto(const std::string& id, int offset) { screensaver_.move(id, offset); }
    void savePhotoAdjustment(const PhotoAdjustment& adjustment, const std::string& id) {
        screensaver_.saveAdjustment(adjustment, id);
    }
    using CropSource = DeviceScreensaver::CropSource;
    std::optional<CropSource> photoForCropping(const std::string& id) const {
        return screensaver_.forCropping(id);
    }
    std::shared_ptr<const RgbaBitmap> photoPreview(const std::string& id) {
        return screensaver_.preview(id);
    }
    // Now Playing and the system volume.
    void mediaControl(MediaControl control) { nowPlaying_.mediaControl(control); }
    void refreshNowPlaying(std::function<void()> done = {}) {
        nowPlaying_.refresh(std::move(done));
    }
    bool pagingNeighbourIsNowPlaying() const { return nowPlaying_.isPagingNeighbour(); }
    void scrubSeek(const TouchPayload& touch) { nowPlaying_.scrubSeek(touch); }
    void dragVolume(const TouchPayload& touch) { nowPlaying_.dragVolume(touch); }
    void advancePlaybackClock(WallTime now) { nowPlaying_.advancePlaybackClock(now); }
    void volumeChanged() { nowPlaying_.volumeChanged(); }
    // The Teams call and the call page.
    void teamsCallChanged() { calls_.teamsCallChanged(); }
    bool teamsKeyLit(TeamsControl control) const { return calls_.teamsKeyLit(control); }
    void setReactionsOpen(bool open) { calls_.setReactionsOpen(open); }
    void beginCallHold(const ScreenBuilder::CallControl& control) { calls_.beginCallHold(control); }
    // The notification toast.
    void dismissToast() { toasts_.dismiss(); }

private:
    // The navigator's view of the custom screen store and the call.
    class NavigatorSources final : public ScreenNavigator::Sources {
    public:
        NavigatorSources(const CustomScreenStore& screens, const TeamsCall& call)
            : screens_(screens), call_(call) {}
        std::vector<ScreenNavigator::ApprovedScreen> approvedScreens() const override;
        bool inCall() const override { return call_.state.inCall; }
        bool isApproved(const std::string& id) const override;

    private:
        const CustomScreenStore& screens_;
        const TeamsCall& call_;
    };

    // Wraps a member call so that it does nothing once the manager is gone.
    template <typename... Args>
    std::function<void(Args...)> weakly(void (DeviceManager::*method)(Args...));

    // Serves the command line; while another copy of the app serves it, tries
    // again every 5 s until that copy lets go.
    void startNotifyServer(bool retrying);
    // The "set" command: a pushed value, with a note when no screen reads it.
    NotifyChannel::Reply handleSetCommand(const std::string& name, const std::string& text);
    // The "screen.show" command: the choice named, letter case aside, with
    // or without ".json".
    NotifyChannel::Reply handleShowScreenCommand(const std::string& text);
    // The "screen.list" command: the built-in pages, then each custom screen.
    std::vector<std::string> screenListLines() const;

    // Bodies of the repeating tasks.
    void tick(WallTime now);
    // The stock pass: a refresh while linked with the stocks page on show;
    // the next pass is due 900 s after this one has finished.
    void stockPass();

    // The data sources let go of screens that are gone; the pages follow.
    void customScreensChanged();
    void screenApproved(const std::string& screenID);
    void screenRevoked(const std::string& screenID);

    void readSettings();
    void wireCallbacks();
    void startServices();
    void startRepeatingTasks();
    // Runs work off the main thread (inline without an executor) and hands
    // its reply to done on the main thread; nothing runs for a client gone.
    // Work that has waited 2 s for a worker, or that finds 4 others waiting,
    // is answered busy instead: the requests the server hands on then stay
    // few, and a quick command finds its place.
    void replyInBackground(std::function<NotifyChannel::Reply()> work, NotifyReply done,
                           NotifyServer::Client client);
    void scheduleStockPass();

    DeviceServices services_;
    DeviceState state_;
    DeviceLink link_;
    DisplaySettings display_;
    NavigatorSources navigatorSources_;
    SnapshotCapture snapshots_;
    CustomScreenUpdates customUpdates_;
    PageComposer pages_;
    // Before the parts that hold it as their ScreensaverWatch: a reference
    // to a base is taken only of a member already made.
    DeviceScreensaver screensaver_;
    NotificationToasts toasts_;
    KeyGridPages keyGrid_;
    ScreenNavigator navigator_;
    PageImages pageImages_;
    CallPageUpdates calls_;
    FirmwareLink firmwareLink_;
    DeviceConnection connection_;
    KeyPresses keys_;
    NowPlayingUpdates nowPlaying_;
    TouchDispatcher touches_;
    std::unique_ptr<NotifyServer> notifyServer_;
    TaskHandle notifyRetry_;
    std::unique_ptr<BackgroundQueue> fileReads_;
    // The tool's file checks, on fileReads_ when there is one.
    std::unique_ptr<ClientWorkQueue> fileChecks_;
    std::unique_ptr<Accessibility> accessibility_;
    std::unique_ptr<AccessibilityProbe> probe_;
    LifetimeGuard guard_;
    // The services' notifications this manager listens to, for as long as it lives.
    std::vector<Connection> listening_;

    TaskHandle heartbeatTask_;
    TaskHandle tickTask_;
    TaskHandle mediaTask_;
    TaskHandle stockTask_;
};

template <typename... Args>
std::function<void(Args...)> DeviceManager::weakly(void (DeviceManager::*method)(Args...)) {
    return [this, life = guard_.lifetime(), method](Args... args) {
        if (life.alive()) (this->*method)(args...);
    };
}

}  // namespace tarn
