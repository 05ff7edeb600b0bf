#pragma once
// The receiving half of the device link: opens the port of a device the
// watcher reports (the first one wins), brings its bytes to the main thread,
// cuts them into frames, records and dispatches each, answers the hello (which
// decides what the device does itself: paging from firmware 0.3.0, the chrome
// from 0.5.0, key grids from 0.6.0, each needing the one before; the features
// hear it too), handles refusals, and tears everything down when the port
// closes or the device goes away. Every event becomes a system line in the
// diagnostics; nothing throws. Main thread only, except the port's callbacks,
// which only post to the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/screen_refresh.h"
#include "link/device_watcher.h"

namespace tarn {

class DeviceConnection {
public:
    // A hello this soon after one from the same firmware only gets its answer.
    static constexpr Duration kRepeatedHelloWindow = std::chrono::milliseconds(500);
    static constexpr Duration kResendDelay = std::chrono::milliseconds(150);

    // Makes the port of a device path, not yet open.
    using PortMaker = std::function<std::unique_ptr<FramePort>(const std::string& path)>;

    // The watcher hears of a line that ended by itself or a device that
    // stopped answering, and reports the port again when it is still there;
    // screen redraws a page the device refused.
    DeviceConnection(DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                     DeviceWatcher& watcher, ScreenRefresh& screen, PortMaker makePort)
        : state_(state),
          scheduler_(scheduler),
          link_(link),
          watcher_(watcher),
          screen_(screen),
          makePort_(std::move(makePort)) {
        link_.onUnanswered = [this](const std::string& reason) { linkLost(reason); };
    }

    // Told of frames, touches and the link's ups and downs from now on, after
    // the features added before it.
    void add(DeviceFeature& feature) { features_.push_back(&feature); }

    void attachDevice(const DeviceWatcher::Device& device);
    // Ignored unless it is the attached device.
    void deviceDetached(uint64_t deviceID);
    // One received chunk: every frame it completes is recorded and acted on
    // before the next.
    void handleIncoming(std::span<const uint8_t> chunk);
    // The port's reader stopped, with the system's text or none.
    void portClosed(const std::optional<std::string>& reason);
    // The device stopped answering: logs why and reconnects.
    void linkLost(const std::string& reason);
    // Closes the port and forgets everything the device held; the sequence
    // counter, the refusal phase, the shown screen and the lines stay.
    void disconnect();

    void handleRejected(uint16_t seq, uint16_t index, const std::string& reason);

private:
    void handleFrame(const Frame& frame);
    void handleHello(const HelloPayload& hello);
    void handleDeviceLog(const LogPayload& line);
    void sendHelloAck(const HelloPayload& hello);
    void resendAfterRefusal();
    // The emoji, sprite and full-screen images the device holds are unknown
    // again: each feature forgets its own.
    void forgetDeviceImages();
    // Tears the link down and lets the watcher report the port again.
    void disconnectAndReconnect();
    void log(std::string text) { link_.log(LogEntry::Direction::system, std::move(text)); }

    DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    DeviceWatcher& watcher_;
    ScreenRefresh& screen_;
    PortMaker makePort_;
    std::vector<DeviceFeature*> features_;
    // Callbacks of a port that is no longer the attached one are dropped, so a
    // late close or chunk of an old connection never reaches the next.
    uint64_t portGeneration_ = 0;
    std::vector<TaskHandle> resends_;
    LifetimeGuard guard_;
};

}  // namespace tarn
