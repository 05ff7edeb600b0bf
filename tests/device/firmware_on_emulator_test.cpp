// A firmware update over a real pseudo-terminal: the emulated device takes a
// 64 KiB image, checks it, restarts and says hello with the new version.
#include <gtest/gtest.h>

#include "emulator_link.h"
#include "support/temp_dir.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

TEST(FirmwareOnEmulatorTest, A64KiBImageUpdatesTheDevice) {
    TempDir dir;
    EmulatorLink link;
    link.services.bundledFirmware = testFirmware(64 * 1024, "1.3.0");
    EmulatorOptions options;
    options.firmware = "1.0.0";
    options.firmwareMode.restartDelay = std::chrono::milliseconds(50);
    ASSERT_EQ(link.start(dir.path(), options), "");

    FirmwareUpdater& updater = link.manager->firmware();
    updater.start();
    ASSERT_TRUE(link.pumpUntil(
        [&] { return !updater.isUpdating() && !updater.isRestarting(); },
        std::chrono::seconds(20)));
    EXPECT_EQ(updater.status(), FirmwareUpdater::Status(FirmwareUpdater::Succeeded{"1.3.0"}));

    const auto hellos = link.emulator->call([](EmulatedDevice& d) { return d.sent(MessageType::hello); });
    ASSERT_EQ(hellos.size(), 2u);
    EXPECT_EQ(hellos.back().get<HelloPayload>()->fw, "1.3.0");
    const auto chunks =
        link.emulator->call([](EmulatedDevice& d) { return d.received(MessageType::fwChunk).size(); });
    EXPECT_EQ(chunks, 16u);
}

}  // namespace
}  // namespace tarn
