// A full-screen picture sent by the device manager and taken in by the
// emulated device, which checks its CRC on its own.
#include <algorithm>

#include "emulator_link_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

TEST_F(EmulatorLinkTest, AFullScreenPictureArrivesAsAssetTwoPacedThreeFramesAtATime) {
    link();
    services.scheduler.advance(10ms);
    ASSERT_TRUE(manager().state().isConnected());
    // Slow acknowledgements, so that the queue has to hold frames back.
    device->delayAcks(EmulatedDevice::anyFrame(), 4ms);
    size_t mostInFlight = 0;
    device->onReceived = [&](const EmulatedDevice::Record&) {
        mostInFlight = std::max(mostInFlight, manager().link().queue().outstandingAcks.size());
    };
    std::vector<uint8_t> pixels(480 * 320 * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 253);

    manager().queueFullScreenImage(pixels);
    for (int i = 0; i < 200 && !manager().link().queue().frames.empty(); ++i)
        services.scheduler.advance(4ms);
    services.scheduler.advance(10ms);

    EXPECT_EQ(device->received(MessageType::assetChunk).size(), 75u);
    EXPECT_EQ(mostInFlight, 3u);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
    const auto* asset = device->assets().find(2);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name, "rgb565le:480x320");
    EXPECT_EQ(asset->bytes, pixels);
}

}  // namespace
}  // namespace tarn
