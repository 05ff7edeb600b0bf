// How long the app takes from a touch's release arriving on the serial line
// to the HID report of the key it hit being written back, over the
// pseudo-terminal of the emulated device: p50, p99 and the worst of 1000 taps
// on a shortcut key. Also the same path without the line's reader thread:
// the touch frames handed to the manager directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>

#include "device/emulator_link.h"
#include "device/serial_frame_port.h"
#include "link/cobs.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTaps = 1000;

// Notes when each chunk arrives (on the reader thread) and when each HID
// report has been written.
class TimedPort : public FramePort {
public:
    explicit TimedPort(std::unique_ptr<FramePort> inner) : inner_(std::move(inner)) {}
    const std::string& path() const override { return inner_->path(); }
    void open() override {
        inner_->onData = [this](std::vector<uint8_t> chunk) {
            {
                std::lock_guard lock(mutex_);
                lastArrival_ = Clock::now();
            }
            onData(std::move(chunk));
        };
        inner_->onClose = onClose;
        inner_->open();
    }
    void write(const Frame& frame) override {
        inner_->write(frame);
        if (frame.messageType() == MessageType::hidEmit) {
            lastWrite = Clock::now();
            ++reports;
        }
    }
    void close() override { inner_->close(); }

    Clock::time_point lastArrival() {
        std::lock_guard lock(mutex_);
        return lastArrival_;
    }

    Clock::time_point lastWrite;
    size_t reports = 0;

private:
    std::unique_ptr<FramePort> inner_;
    std::mutex mutex_;
    Clock::time_point lastArrival_;
};

void report(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

// Key 0 types ⌘C.
void useShortcutKey(EmulatorLink& link) {
    MacroProfile profile = link.services.profiles.activeProfile();
    MacroGrid grid = MacroProfile::blankGrid();
    grid[0].label = "Copy";
    grid[0].action = MacroAction::keystroke({0x06, HIDModifiers::command()});
    profile.grids = {grid};
    profile.currentGrid = 0;
    link.services.profiles.applyEdit(profile, "Edit");
}

// Links the emulated device over a timed port with the shortcut key on
// home, once the first page went out; null (and the benchmark skipped) else.
TimedPort* startLink(benchmark::State& state, TempDir& dir, EmulatorLink& link) {
    useShortcutKey(link);
    TimedPort* port = nullptr;
    const auto error = link.start(dir.path(), {}, [&](std::unique_ptr<FramePort> inner) {
        auto timed = std::make_unique<TimedPort>(std::move(inner));
        port = timed.get();
        return timed;
    });
    if (!error.empty() || !link.drain()) {
        state.SkipWithError(error.empty() ? "the first page did not go out" : error.c_str());
        return nullptr;
    }
    return port;
}

void BM_TouchToHidReport(benchmark::State& state) {
    TempDir dir;
    EmulatorLink link;
    TimedPort* port = startLink(state, dir, link);
    if (!port) return;
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kTaps; ++i) {
            const size_t before = port->reports;
            link.emulator->call([](EmulatedDevice& d) {
                d.tap(60, 70);
                return 0;
            });
            if (!link.pumpUntil([&] { return port->reports > before; }, std::chrono::seconds(5),
                                Duration::zero())) {
                state.SkipWithError("no HID report");
                return;
            }
            micros.push_back(
                std::chrono::duration<double, std::micro>(port->lastWrite - port->lastArrival())
                    .count());
        }
    }
    report(state, std::move(micros));
}
BENCHMARK(BM_TouchToHidReport)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> wire(const Frame& frame) {
    return SerialFramePort::wireForm(frame);
}

void BM_TouchToHidReportOnTheMainThread(benchmark::State& state) {
    TempDir dir;
    EmulatorLink link;
    TimedPort* port = startLink(state, dir, link);
    if (!port) return;
    const auto down = wire(Frame{1, TouchPayload{60, 70, TouchPhase::down}});
    const auto up = wire(Frame{2, TouchPayload{60, 70, TouchPhase::up}});
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kTaps; ++i) {
            link.manager->handleIncoming(down);
            const auto start = Clock::now();
            link.manager->handleIncoming(up);
            micros.push_back(
                std::chrono::duration<double, std::micro>(port->lastWrite - start).count());
            link.pump();
        }
    }
    report(state, std::move(micros));
}
BENCHMARK(BM_TouchToHidReportOnTheMainThread)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarn
