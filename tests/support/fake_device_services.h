#pragma once
// Fakes of every service the device manager is built with, and a bundle that
// hands them to it while keeping pointers for the test. Each fake records its
// start in `starts`, so tests can check what started and in which order.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_manager.h"
#include "support/fake_app_activation_source.h"
#include "support/fake_bitmap_renderer.h"
#include "support/fake_builtin_reader.h"
#include "support/fake_device_watcher.h"
#include "support/fake_frame_port.h"
#include "support/fake_http_client.h"
#include "support/fake_png_encoder.h"
#include "support/fake_process_runner.h"
#include "support/fake_screen_lock_source.h"
#include "support/fake_screenshot_tool.h"
#include "support/fake_teams_accessibility.h"
#include "support/fake_volume_backend.h"
#include "support/fake_workspace.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {

class FakeAccessibility;

using StartLog = std::vector<std::string>;

class FakeTeamsCall : public TeamsCall {
public:
    FakeTeamsCall(StartLog& starts, Scheduler& scheduler, BackgroundExecutor& executor)
        : TeamsCall(std::make_shared<FakeTeamsAccessibility>(), scheduler, executor),
          starts_(starts) {}
    void startPolling() override { starts_.push_back("teams"); }
    void setMute(bool muted) override { presses.push_back(muted ? "mute" : "unmute"); }
    void perform(Control control) override {
        static constexpr const char* names[] = {"microphone", "camera", "hand",   "leave",
                                                "presence",   "duration", "window", "react"};
        presses.push_back(names[static_cast<int>(control)]);
    }

    std::vector<std::string> presses;

private:
    StartLog& starts_;
};

// The real store over a folder that start() does not create; a test that
// writes screen files there and reloads gets them. Records its start.
class FakeCustomScreenStore : public CustomScreenStore {
public:
    FakeCustomScreenStore(std::filesystem::path folder, ScreenTrust& trust, Scheduler& scheduler,
                          StartLog& starts)
        : CustomScreenStore(std::move(folder), trust, {.scheduler = scheduler}), starts_(starts) {}
    void start() override { starts_.push_back("customScreens"); }

private:
    StartLog& starts_;
};

class FakePhotoService : public ScreensaverPhotoService {
public:
    std::filesystem::path directory() const override { return folder; }
    std::vector<SavedPhoto> loadAll() const override { return photos; }
    void importPhotos(std::vector<PhotoItem>, std::function<void(ImportResult)> done) override {
        done(std::vector<SavedPhoto>{});
    }
    Result<Unit, PhotoLibraryError> remove(const std::string& id) override {
        std::erase_if(photos, [&](const SavedPhoto& photo) { return photo.id == id; });
        return Unit{};
    }
    Result<Unit, PhotoLibraryError> reorder(const std::vector<std::string>&) override { return Unit{}; }
    Result<SavedPhoto, PhotoLibraryError> applyAdjustment(const PhotoAdjustment& adjustment,
                                                          const SavedPhoto& photo) override {
        SavedPhoto framed = photo;
        framed.adjustment = adjustment;
        return framed;
    }
    std::vector<SavedPhoto> photos;
    std::filesystem::path folder;
};

// Holds each request until the test answers it.
class FakeStockService : public StockService {
public:
    void quotes(const std::vector<std::string>& symbols,
                std::function<void(Lookups)> done) override {
        refreshes.push_back({symbols, std::move(done)});
    }
    void lookup(const std::string& symbol, std::function<void(Lookup)> done) override {
        lookups.push_back({symbol, std::move(done)});
    }

    struct Refresh {
        std::vector<std::string> symbols;
        std::function<void(Lookups)> done;
    };
    struct Check {
        std::string symbol;
        std::function<void(Lookup)> done;
    };
    std::vector<Refresh> refreshes;
    std::vector<Check> lookups;
};

class FakeNotifyServer : public NotifyServer {
public:
    explicit FakeNotifyServer(StartLog& starts) : starts_(starts) {}
    Result<Unit, StartError> start() override {
        starts_.push_back("notifyServer");
        return Unit{};
    }
    void stop() override { starts_.push_back("notifyServer stopped"); }

private:
    StartLog& starts_;
};

class FakeDeviceWatcherLogged : public FakeDeviceWatcher {
public:
    explicit FakeDeviceWatcherLogged(StartLog& starts) : starts_(starts) {}
    void start() override {
        FakeDeviceWatcher::start();
        starts_.push_back("watcher");
    }

private:
    StartLog& starts_;
};

// Owns the stores the app would keep and makes the services the manager owns.
struct FakeDeviceServices {
    ManualScheduler scheduler;
    MemorySettings settings;
    ProfileStore profiles{settings};
    ScreenTrust trust;
    StartLog starts;
    TempDir dataDir;
    FakeCustomScreenStore customScreens{dataDir.path() / "Screens", trust, scheduler, starts};
    FakePhotoService photoService;
    // Set before make(): the manager gets these instead (a real library on
    // files) and the image steps, which it has none of otherwise.
    ScreensaverPhotoService* realPhotoService = nullptr;
    const PhotoImaging* photoImaging = nullptr;
    // Set before make(): the manager's own tasks run on this one (the real Qt
    // scheduler) instead; the fakes keep the virtual time above.
    Scheduler* mainScheduler = nullptr;
    // What the data sources fetch with; nothing answers unless a test does.
    FakeProcessRunner sourceProcesses;
    FakeHttpClient sourceHttp;
    FakeBuiltinReader sourceReadings;
    StockStore stocks{settings};

    // Set by make(); owned by the manager.
    ScreenDataSources* screenData = nullptr;
    FakeDeviceWatcherLogged* watcher = nullptr;
    FakeScreenLockSource* lockSource = nullptr;
    FakeAppActivationSource* activationSource = nullptr;
    FakeVolumeBackend* volumeBackend = nullptr;
    FirmwareUpdater* firmware = nullptr;
    // What the updater is built with: no firmware unless a test sets one.
    std::optional<BundledFirmware> bundledFirmware;
    uint16_t lastFirmwareTransferID = 0;
    FakeWorkspace* workspace = nullptr;
    FakeBitmapRenderer* bitmaps = nullptr;
    FakeStockService* stockService = nullptr;
    FakeScreenshotTool* screenshots = nullptr;
    FakePngEncoder* pngEncoder = nullptr;
    // The command line's file reads wait here until the test runs them.
    ManualExecutor executor;
    // Made on the first "debug.ax": trusted, with no apps running.
    FakeAccessibility* accessibility = nullptr;
    // What the action runner runs.
    FakeProcessRunner processes;
    std::vector<FakeFramePort*> ports;
    bool screenLocked = false;

    // Built once in the support library: the stores, the fakes and the
    // services are a lot of code to compile in every test file.
    FakeDeviceServices();
    ~FakeDeviceServices();
    FakeDeviceServices(const FakeDeviceServices&) = delete;
    FakeDeviceServices& operator=(const FakeDeviceServices&) = delete;

    DeviceServices make();
};

}  // namespace tarn
