#pragma once
// Frames reach the emulated device as the app sends them over the line:
// encoded, COBS-framed and ended by a zero byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emulator/emulated_device.h"
#include "link/cobs.h"
#include "link/frame.h"

namespace tarn {

inline void sendOverLine(EmulatedDevice& device, const Frame& frame) {
    auto bytes = frame.encode();
    ASSERT_TRUE(bytes.ok());
    std::vector<uint8_t> wire = Cobs::encode(*bytes);
    wire.push_back(0);
    device.receive(wire);
}

}  // namespace tarn
