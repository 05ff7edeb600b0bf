#pragma once
// The receiving half of the device link: opens the port of a device the
// watcher reports (the first one wins), brings its bytes to the main thread,
// cuts them into frames, records and dispatches each, answers the hello (which
// decides what the device does itself: paging from firmware 0.3.0, the chrome
// from 0.5.0, key grids from 0.6.0, call reactions from 0.6.1, each needing
// the one before), handles refusals, and tears everything down when the port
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
#include "base/settings.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "firmware/firmware_updater.h"
#include "link/device_watcher.h"

namespace tarn {

class DeviceConnection {
public:
    static constexpr std::string_view callReactionsMinimumFirmware = "0.6.1";
    // A hello this soon after one from the same firmware only gets its answer.
    static constexpr Duration kRepeatedHelloWindow = std::chrono::milliseconds(500);
    static constexpr Duration kResendDelay = std::chrono::milliseconds(150);

    // What the connection asks of the rest of the manager. Any may be empty.
    struct Hooks {
        // Makes the port of a device path, not yet open.
        std::function<std::unique_ptr<FramePort>(const std::string& path)> makePort;
        std::function<void()> showInitialScreen;
        std::function<void()> refreshScreen;
        std::function<void(const TouchPayload&)> handleTouch;
        std::function<void(const PageTurnPayload&)> handlePageTurn;
        // True for the snapshot frames it takes.
        std::function<bool(const Frame&)> handleSnapshotFrame;
        // The emoji and sprite images the device holds are unknown again.
        std::function<void()> forgetDeviceImages;
        // The link went down: the custom screen's layout and data sources,
        // the toast, and a snapshot in progress end, in that order.
        std::function<void()> endCustomScreen;
        std::function<void()> endToast;
        std::function<void()> failSnapshot;
        // The line of this attachment ended by itself or the device stopped
        // answering: the watcher reports the port again when it is still there.
        std::function<void(uint64_t deviceID)> portLost;
    };

    DeviceConnection(DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                     FirmwareUpdater& firmware, const Settings& settings, Hooks hooks)
        : state_(state),
          scheduler_(scheduler),
          link_(link),
          firmware_(firmware),
          settings_(settings),
          hooks_(std::move(hooks)) {
        link_.onUnanswered = [this](const std::string& reason) { linkLost(reason); };
    }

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
    // Tears the link down and lets the watcher report the port again.
    void disconnectAndReconnect();
    void log(std::string text) { link_.log(LogEntry::Direction::system, std::move(text)); }

    DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    FirmwareUpdater& firmware_;
    const Settings& settings_;
    Hooks hooks_;
    // Callbacks of a port that is no longer the attached one are dropped, so a
    // late close or chunk of an old connection never reaches the next.
    uint64_t portGeneration_ = 0;
    std::vector<TaskHandle> resends_;
    LifetimeGuard guard_;
};

}  // namespace tarn
