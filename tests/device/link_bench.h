#pragma once
// The device link without the device manager: a bare state in virtual time,
// the firmware updater, a watcher the test plugs ports into, and the features
// a test adds to the connection after the firmware update's and the display
// settings'. Redraws the
// connection asks for are counted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "device/device_connection.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/display_settings.h"
#include "device/firmware_link.h"
#include "firmware/firmware_updater.h"
#include "support/fake_device_watcher.h"
#include "support/fake_frame_port.h"
#include "support/manual_scheduler.h"

namespace tarn {

inline Frame patchFrame(uint16_t q, uint32_t node = 1) {
    return Frame{q, PatchPayload{{PatchOp::setText(node, "x")}}};
}

inline HelloPayload ourHello() {
    HelloPayload hello;
    hello.pv = TarnUSB::protocolVersion;
    return hello;
}

// A port is open and the hello of a device of our protocol was answered,
// without going through the connection. The device answers pings at once, as
// a live one does; queued frames wait for the test's acknowledgements.
inline FakeFramePort& connectFakePort(DeviceState& state, DeviceLink& link) {
    auto port = std::make_unique<FakeFramePort>();
    FakeFramePort& raw = *port;
    raw.onWrite = [&link](const Frame& frame) {
        if (frame.messageType() == MessageType::ping) link.takeHeartbeatAck(frame.sequence());
    };
    state.serialPort = std::move(port);
    state.state.value = ConnectionState::Connected{raw.path(), ourHello()};
    return raw;
}

// The texts of diagnostics lines.
inline std::vector<std::string> lineTexts(const std::deque<LogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.text);
    return out;
}

struct LinkBench {
    explicit LinkBench(std::optional<BundledFirmware> bundled = std::nullopt)
        : firmware(scheduler, std::move(bundled), 0) {
        connection.add(firmwareLink);
        connection.add(display);
        attaching = watcher.onAttach.connect(
            [this](const DeviceWatcher::Device& device) { connection.attachDevice(device); });
        detaching = watcher.onDetach.connect([this](const DeviceWatcher::Device& device) {
            connection.deviceDetached(device.deviceID);
        });
    }

    FakeFramePort& connect() { return connectFakePort(state, link); }
    std::vector<std::string> systemLines() const { return lineTexts(state.diagnostics.events()); }
    std::vector<std::string> trafficLines() const { return lineTexts(state.diagnostics.traffic()); }

    struct Redraws final : ScreenRefresh {
        void refreshScreen(const std::vector<PageSlot>&, const std::vector<PageSlot>&) override {
            ++count;
        }
        void redraw(const DeviceScreen&, const std::function<void()>&) override {}
        int count = 0;
    };

    ManualScheduler scheduler;
    DeviceState state;
    MemorySettings settings;
    FakeDeviceWatcher watcher;
    FirmwareUpdater firmware;
    DeviceLink link{state, scheduler, firmware};
    Redraws redraws;
    FirmwareLink firmwareLink{firmware, link, state, redraws};
    DisplaySettings display{settings, state, link};
    // The port each attached device gets; none: a fake port.
    DeviceConnection::PortMaker makePort;
    DeviceConnection connection{state,
                                scheduler,
                                link,
                                watcher,
                                redraws,
                                [this](const std::string& path) -> std::unique_ptr<FramePort> {
                                    if (makePort) return makePort(path);
                                    return std::make_unique<FakeFramePort>(path);
                                }};
    Connection attaching;
    Connection detaching;
};

// A test on the bare link; the bench is made on first use, with the firmware
// the test set before.
class LinkBenchTest : public ::testing::Test {
protected:
    LinkBench& bench() {
        if (!bench_) bench_ = std::make_unique<LinkBench>(bundledFirmware);
        return *bench_;
    }
    ManualScheduler& scheduler() { return bench().scheduler; }
    DeviceState& fields() { return bench().state; }
    std::vector<std::string> systemLines() { return bench().systemLines(); }
    std::vector<std::string> trafficLines() { return bench().trafficLines(); }
    void clearDiagnostics() { fields().diagnostics.clearLines(); }

    // What the updater is built with: no firmware unless a test sets one.
    std::optional<BundledFirmware> bundledFirmware;
    std::unique_ptr<LinkBench> bench_;
};

}  // namespace tarn
