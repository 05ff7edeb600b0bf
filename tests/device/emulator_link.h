#pragma once
// A device manager on fakes whose port is the real serial line to an emulated
// device on a pseudo-terminal. The manager's scheduler is moved on in real
// time by pump(), on the calling thread, which stands for the main thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "device/serial_frame_port.h"
#include "emulator/pty_emulator.h"
#include "link/fixed_path_device_watcher.h"
#include "support/fake_device_services.h"

namespace tarn {

class EmulatorLink {
public:
    // Wraps the port the manager opens, for tests that watch its traffic.
    using WrapPort = std::function<std::unique_ptr<FramePort>(std::unique_ptr<FramePort>)>;

    // Empty on success, else what failed.
    std::string start(const std::filesystem::path& dir, EmulatorOptions options,
                      WrapPort wrap = {}) {
        auto started = PtyEmulator::start((dir / "device").string(), std::move(options));
        if (!started.ok()) return started.error();
        emulator = std::move(*started);
        DeviceServices made = services.make();
        made.makePort = [wrap, limit = writeLimit](
                            const std::string& path) -> std::unique_ptr<FramePort> {
            auto port = std::make_unique<SerialFramePort>(path, limit);
            return wrap ? wrap(std::move(port)) : std::move(port);
        };
        if (watchPath) {
            made.watcher =
                std::make_unique<FixedPathDeviceWatcher>(services.scheduler, emulator->linkPath());
        }
        if (prepare) prepare(made);
        manager = std::make_unique<DeviceManager>(std::move(made), false);
        last_ = std::chrono::steady_clock::now();
        if (watchPath)
            manager->watcher().start();
        else
            manager->attachDevice({1, emulator->linkPath()});
        if (!pumpUntil([this] { return manager->state().isConnected(); }))
            return "no hello from the device";
        return {};
    }

    // Runs what is due on the manager's side, in real time.
    void pump() {
        const auto now = std::chrono::steady_clock::now();
        services.scheduler.advance(now - last_);
        last_ = now;
    }

    // Pumps until the condition holds; false when it did not in time. A nap
    // of zero spins, as a main thread waiting on its event loop wakes at once.
    bool pumpUntil(const std::function<bool()>& condition,
                   Duration timeout = std::chrono::seconds(30),
                   Duration nap = std::chrono::microseconds(200)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            pump();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (nap > Duration::zero())
                std::this_thread::sleep_for(nap);
            else
                std::this_thread::yield();
        }
    }

    // Until the device has acknowledged everything the manager queued.
    bool drain() {
        return pumpUntil([this] {
            const DeviceLink::Queue& queue = manager->link().queue();
            return queue.frames.empty() && queue.outstandingAcks.empty();
        });
    }

    size_t hidReportCount() {
        return emulator->call([](EmulatedDevice& d) { return d.hidReports().size(); });
    }

    // The port's reader thread must stop before the manager it posts to.
    ~EmulatorLink() {
        if (manager && manager->fields().serialPort) manager->fields().serialPort->close();
        manager.reset();
    }

    // Set before start(): the manager finds the device through the real
    // watcher of its path, and its writes stall for at most this long.
    bool watchPath = false;
    std::chrono::milliseconds writeLimit = SerialPort::kWriteStallLimit;
    // Set before start(): swaps in real services (a PNG encoder...) for fakes.
    std::function<void(DeviceServices&)> prepare;

    FakeDeviceServices services;
    std::unique_ptr<PtyEmulator> emulator;
    std::unique_ptr<DeviceManager> manager;

private:
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tarn
