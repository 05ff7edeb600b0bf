#pragma once
// Panel snapshots: asks the device for a picture of what its panel shows,
// assembles the answer, and writes it for the tool's "snapshot" command. A
// caller who asks while a capture runs joins it; each hears the result once,
// in order of arrival. Without a connected port the answer is notConnected at
// once, which a device saying hello takes back. A capture that gets nothing
// 5 s after the request or its header ends with noAnswer, one whose data stops
// for 2 s with stalled, and a link going down with disconnected. It keeps its
// fields, which the diagnostics pane reads, and tells of their changes. Main
// thread only.
#include <filesystem>
#include <functional>
#include <string>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "cli/notify_channel.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "firmware/snapshot_assembler.h"
#include "platform/png_encoder.h"

namespace tarn {

class SnapshotCapture final : public DeviceFeature {
public:
    using Waiter = std::function<void(const SnapshotResult&)>;
    static constexpr Duration kWatchdogInterval = std::chrono::milliseconds(250);
    static constexpr Duration kAnswerLimit = std::chrono::seconds(5);
    static constexpr Duration kStallLimit = std::chrono::seconds(2);

    // The last good snapshot, the share of the capture under way received so
    // far, and the text of the last failure.
    struct Fields {
        std::optional<DeviceSnapshot> snapshot;
        std::optional<double> progress;
        std::optional<std::string> error;
        uint16_t nextID = 1;  // of the next request
    };

    // Without an encoder, snapshots cannot be written as PNG files.
    SnapshotCapture(const DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                    PngEncoder* encoder)
        : state_(state), scheduler_(scheduler), link_(link), encoder_(encoder) {}
    SnapshotCapture(const SnapshotCapture&) = delete;
    SnapshotCapture& operator=(const SnapshotCapture&) = delete;

    // Emitted once per change of the fields.
    Signal<> onChange;
    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }
    bool isCapturing() const { return assembler_.has_value(); }

    void capture(Waiter done);
    // Joins the capture under way or starts one.
    void request(Waiter waiter);
    // Ends the capture under way, if any, with the result.
    void finish(const SnapshotResult& result);

    // "tarn-yyyyMMdd-HHmmss.png" in local time.
    static std::string fileName(WallTime date);
    // Snapshots in the data folder; not created here.
    static std::filesystem::path folder();
    // The tool's "snapshot" command: a PNG into the snapshots folder (empty
    // text), into a folder or as the file the absolute path names.
    void command(const std::string& text, std::function<void(NotifyChannel::Reply)> done);

    // Takes the three snapshot frames, also when no capture runs.
    bool take(const Frame& frame) override;
    void hello(const HelloPayload& hello) override;
    void linkDown() override;

private:
    void watch();

    const DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    PngEncoder* encoder_;
    Fields fields_;
    // A capture is under way exactly while the assembler is present; its
    // callers wait in order of arrival, and the watchdog ends it when it stays
    // silent.
    std::optional<SnapshotAssembler> assembler_;
    std::vector<Waiter> waiters_;
    TaskHandle watchdog_;
    MonoTime activity_{};  // the request sent or the last snapshot frame
    LifetimeGuard guard_;
};

}  // namespace tarn
