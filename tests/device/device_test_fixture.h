#pragma once
// A device manager built with fakes and virtual time, and a way to link it to
// a fake port as if the device had said hello.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "link/frame_description.h"
#include "link_bench.h"
#include "support/fake_device_services.h"

namespace tarn {

class DeviceManagerTest : public ::testing::Test {
protected:
    DeviceManager& manager() {
        if (!manager_) manager_ = std::make_unique<DeviceManager>(services.make(), false);
        return *manager_;
    }

    // A port is open and the hello of a device of our protocol was answered.
    // The device answers pings at once, as a live one does; queued frames
    // wait for the test's acknowledgements.
    FakeFramePort& connect() {
        auto port = std::make_unique<FakeFramePort>();
        FakeFramePort& raw = *port;
        raw.onWrite = [this](const Frame& frame) {
            if (frame.messageType() == MessageType::ping)
                manager().link().takeHeartbeatAck(frame.sequence());
        };
        manager().fields().serialPort = std::move(port);
        manager().fields().state.value = ConnectionState::Connected{raw.path(), ourHello()};
        return raw;
    }
    static HelloPayload ourHello() {
        HelloPayload hello;
        hello.pv = TarnUSB::protocolVersion;
        return hello;
    }

    std::vector<std::string> lines(const std::deque<LogEntry>& entries) const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.text);
        return out;
    }
    std::vector<std::string> systemLines() { return lines(manager().diagnostics().events()); }
    std::vector<std::string> trafficLines() { return lines(manager().diagnostics().traffic()); }

    FakeDeviceServices services;
    std::unique_ptr<DeviceManager> manager_;
};

}  // namespace tarn
