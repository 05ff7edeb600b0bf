#pragma once
// Panel snapshots: asks the device for a picture of what its panel shows,
// assembles the answer, and writes it for the tool's "snapshot" command. A
// caller who asks while a capture runs joins it; each hears the result once,
// in order of arrival. Without a connected port the answer is notConnected at
// once, which a device saying hello takes back. A capture that gets nothing
// 5 s after the request or its header ends with noAnswer, one whose data stops
// for 2 s with stalled, and a link going down with disconnected. Its state is
// the snapshot fields of DeviceState, which the diagnostics pane reads. Main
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
#include "platform/png_encoder.h"

namespace tarn {

class SnapshotCapture final : public DeviceFeature {
public:
    using Waiter = std::function<void(const SnapshotResult&)>;
    static constexpr Duration kWatchdogInterval = std::chrono::milliseconds(250);
    static constexpr Duration kAnswerLimit = std::chrono::seconds(5);
    static constexpr Duration kStallLimit = std::chrono::seconds(2);

    // Without an encoder, snapshots cannot be written as PNG files.
    SnapshotCapture(DeviceState& state, Scheduler& scheduler, DeviceLink& link, PngEncoder* encoder)
        : state_(state), scheduler_(scheduler), link_(link), encoder_(encoder) {}
    SnapshotCapture(const SnapshotCapture&) = delete;
    SnapshotCapture& operator=(const SnapshotCapture&) = delete;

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

    DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    PngEncoder* encoder_;
    LifetimeGuard guard_;
};

}  // namespace tarn
