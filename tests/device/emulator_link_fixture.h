#pragma once
// A device manager linked to the emulated device in the test's thread and
// virtual time: the device's line is a port that hands bytes straight to it.
#include <memory>

#include "device_test_fixture.h"
#include "emulator_port.h"

namespace tarn {

class EmulatorLinkTest : public DeviceManagerTest {
protected:
    // Builds the manager with the emulated device behind every port, plugs
    // the device in and lets the hello through.
    void link(EmulatorOptions options = {}) {
        device = std::make_unique<EmulatedDevice>(services.scheduler, std::move(options));
        DeviceServices made = services.make();
        made.makePort = [this](const std::string& path) {
            auto port = std::make_unique<EmulatorPort>(*device, path);
            port_ = port.get();
            return port;
        };
        prepare(made);
        manager_ = std::make_unique<DeviceManager>(std::move(made), false);
        deviceID = services.watcher->plug("/dev/ttyACM3");
        services.scheduler.runPending();
    }

    // Replaces services before the manager is built.
    virtual void prepare(DeviceServices&) {}

    std::vector<MessageType> kindsReceived() const {
        std::vector<MessageType> kinds;
        for (const auto& record : device->received()) {
            if (record.frame.messageType() != MessageType::ping)
                kinds.push_back(record.frame.messageType());
        }
        return kinds;
    }

    // Sends a frame from the device and lets the app take it.
    void fromDevice(Frame::Payload payload) {
        device->sendPayload(std::move(payload));
        services.scheduler.runPending();
    }
    HelloPayload hello(std::string firmware, uint16_t pv = 1) {
        return HelloPayload{std::move(firmware), pv, 480, 320, 4 << 20};
    }

    std::unique_ptr<EmulatedDevice> device;
    EmulatorPort* port_ = nullptr;
    uint64_t deviceID = 0;
};

}  // namespace tarn
