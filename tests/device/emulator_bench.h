#pragma once
// The bare link (no device manager) to the emulated device, in the test's
// thread and virtual time: the device's line is a port that hands bytes
// straight to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator_port.h"
#include "link/frame_description.h"
#include "link_bench.h"

namespace tarn {

class EmulatorBenchTest : public LinkBenchTest {
protected:
    // Features to add before the device is plugged in go in first.
    void link(EmulatorOptions options = {}) {
        device = std::make_unique<EmulatedDevice>(scheduler(), std::move(options));
        bench().makePort = [this](const std::string& path) {
            auto port = std::make_unique<EmulatorPort>(*device, path);
            port_ = port.get();
            return port;
        };
        deviceID = bench().watcher.plug("/dev/ttyACM3");
        scheduler().runPending();
    }

    // Sends a frame from the device and lets the app take it.
    void fromDevice(Frame::Payload payload) {
        device->sendPayload(std::move(payload));
        scheduler().runPending();
    }
    static HelloPayload hello(std::string firmware, uint16_t pv = 1) {
        return HelloPayload{std::move(firmware), pv, 480, 320, 4 << 20};
    }

    std::unique_ptr<EmulatedDevice> device;
    EmulatorPort* port_ = nullptr;
    uint64_t deviceID = 0;
};

}  // namespace tarn
