#pragma once
// The emulated device on a pseudo-terminal, run by a thread of its own: what
// the app writes to the link path reaches the EmulatedDevice, and what the
// device sends can be read there. Tests reach the device through call(),
// which runs on the device's thread, and wait for it with waitUntil().
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "emulator/emulated_device.h"
#include "emulator/loop_scheduler.h"
#include "emulator/pseudo_terminal.h"

namespace tarn {

class PtyEmulator {
public:
    // Opens the line and its link and starts the device. `setup` runs first,
    // before the device can see anything (to install its callbacks).
    static Result<std::unique_ptr<PtyEmulator>, std::string> start(
        std::string linkPath, EmulatorOptions options = {},
        std::function<void(EmulatedDevice&)> setup = {});
    // Stops the device; the line hangs up and the link is removed.
    ~PtyEmulator();
    PtyEmulator(const PtyEmulator&) = delete;
    PtyEmulator& operator=(const PtyEmulator&) = delete;

    const std::string& linkPath() const { return linkPath_; }
    // The device thread's scheduler: what it runs, runs on the device's thread.
    Scheduler& scheduler() { return scheduler_; }

    // Runs fn with the device on the device's thread and returns its result.
    // Not to be called from that thread (a device callback).
    template <typename F>
    auto call(F&& fn) {
        return onDeviceThread([&] { return fn(device_); });
    }
    // Whether the condition came true on the device's thread within the time.
    bool waitUntil(const std::function<bool(const EmulatedDevice&)>& condition,
                   Duration timeout = std::chrono::seconds(5));

    // The cable is pulled: the app's end hangs up and the link goes away.
    void unplug();
    // Plugged in again: the device restarts on a new line behind the same link.
    Result<Unit, std::string> plug();
    bool plugged();
    // A device that stops reading lets the app's writes back up on the line;
    // what the app wrote before it closed the line is lost.
    void setReading(bool reading);

private:
    PtyEmulator(std::string linkPath, std::unique_ptr<PseudoTerminal> line,
                EmulatorOptions options);
    void run();
    void readLine();
    void discardInput();
    void writeLine(const std::vector<uint8_t>& bytes);

    template <typename F>
    auto onDeviceThread(F&& fn) {
        using R = std::invoke_result_t<F>;
        std::packaged_task<R()> task(std::forward<F>(fn));
        auto result = task.get_future();
        scheduler_.post([&task] { task(); });
        return result.get();
    }

    std::string linkPath_;
    LoopScheduler scheduler_;
    EmulatedDevice device_;
    std::unique_ptr<PseudoTerminal> line_;  // none while unplugged
    std::atomic<bool> stopping_{false};
    bool reading_ = true;  // device thread only
    std::thread thread_;
};

}  // namespace tarn
