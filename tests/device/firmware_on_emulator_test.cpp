// A firmware update over a real pseudo-terminal: the emulated device takes a
// 64 KiB image, checks it, restarts and says hello with the new version; or
// it never comes back, and the update fails when its time is up; or it is
// unplugged while the image goes over.
#include <gtest/gtest.h>

#include <atomic>

#include "device/device_link.h"
#include "emulator_link.h"
#include "link/fixed_path_device_watcher.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

// A device on firmware 1.0.0 linked to an app that carries a 64 KiB 1.3.0.
std::string startOnOldFirmware(EmulatorLink& link, const TempDir& dir,
                               EmulatorOptions options = {}) {
    link.services.bundledFirmware = testFirmware(64 * 1024, "1.3.0");
    options.firmware = "1.0.0";
    return link.start(dir.path(), std::move(options));
}

TEST(FirmwareOnEmulatorTest, A64KiBImageUpdatesTheDevice) {
    TempDir dir;
    EmulatorLink link;
    EmulatorOptions options;
    options.firmwareMode.restartDelay = std::chrono::milliseconds(50);
    ASSERT_EQ(startOnOldFirmware(link, dir, options), "");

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

// The app reads the device's last acknowledgements before it sees the line
// close, and the chunks it answers them with meet a line that is gone.
TEST(FirmwareOnEmulatorTest, AnUnplugDuringTheTransferSaysTheFirmwareIsUnchanged) {
    TempDir dir;
    EmulatorLink link;
    ASSERT_EQ(startOnOldFirmware(link, dir), "");
    auto onDevice = [&](auto fn) { return link.emulator->call(fn); };
    onDevice([](EmulatedDevice& d) {
        d.withholdAcks(EmulatedDevice::ofType(MessageType::fwChunk));
        return 0;
    });

    FirmwareUpdater& updater = link.manager->firmware();
    updater.start();
    ASSERT_TRUE(link.pumpUntil([&] {
        return onDevice([](EmulatedDevice& d) {
                   return d.received(MessageType::fwChunk).size();
               }) == FirmwareTransfer::window;
    }));
    // The acknowledgements reach the app, which has not yet looked at them...
    const size_t before = link.services.scheduler.pendingCount();
    onDevice([](EmulatedDevice& d) {
        d.clearAckRules();
        d.releaseWithheldAcks();
        return 0;
    });
    ASSERT_TRUE(waitFor([&] { return link.services.scheduler.pendingCount() > before; }));
    // ...when the cable is pulled.
    link.emulator->unplug();

    ASSERT_TRUE(link.pumpUntil([&] { return !updater.isUpdating(); }));
    const auto* failed = std::get_if<FirmwareUpdater::Failed>(&updater.status());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, FirmwareUpdater::kDisconnected);
    EXPECT_TRUE(link.pumpUntil([&] { return !link.manager->state().isConnected(); }));
}

TEST(FirmwareOnEmulatorTest, ADeviceThatNeverComesBackFailsTheUpdateAfterItsTime) {
    using namespace std::chrono_literals;
    TempDir dir;
    EmulatorLink link;
    // The app finds the line again through its path, as it does with --device.
    link.watchPath = true;
    // The app may find the path again as soon as it lets go of the line,
    // sooner than the device's thread looks: the watcher waits until the
    // device has seen its line close, or the close could pass unseen.
    class WaitingWatcher : public FixedPathDeviceWatcher {
    public:
        WaitingWatcher(EmulatorLink& link, std::atomic<bool>& closeSeen)
            : FixedPathDeviceWatcher(link.services.scheduler, link.emulator->linkPath()),
              link_(link),
              closeSeen_(closeSeen) {}
        void portLost(uint64_t deviceID) override {
            closeSeen_ =
                link_.emulator->waitUntil([](const EmulatedDevice& d) { return !d.lineOpen(); });
            FixedPathDeviceWatcher::portLost(deviceID);
        }

    private:
        EmulatorLink& link_;
        std::atomic<bool>& closeSeen_;
    };
    std::atomic<bool> closeSeen = false;
    link.prepare = [&link, &closeSeen](DeviceServices& made) {
        made.watcher = std::make_unique<WaitingWatcher>(link, closeSeen);
    };
    link.services.bundledFirmware = testFirmware(4 * 1024, "1.3.0");
    EmulatorOptions options;
    options.firmware = "1.0.0";
    options.firmwareMode.comesBack = FirmwareMode::ComesBack::never;
    ASSERT_EQ(link.start(dir.path(), options), "");
    std::atomic<int> opened = 0;
    link.emulator->call(
        [&](EmulatedDevice& d) { d.onLine = [&](bool open) { opened += open ? 1 : 0; }; });

    FirmwareUpdater& updater = link.manager->firmware();
    updater.start();
    ASSERT_TRUE(link.pumpUntil([&] { return updater.isRestarting(); }));
    const MonoTime restarted = link.services.scheduler.now();
    // Its pings unanswered, the app lets go of the line and opens it again;
    // the device, stuck in its restart, says nothing on it.
    link.services.scheduler.advance(DeviceLink::kAnswerLimit + 1s);
    ASSERT_TRUE(link.pumpUntil(
        [&] {
            link.services.scheduler.advance(100ms);
            return opened > 0;
        },
        30s, 1ms));
    EXPECT_TRUE(closeSeen);
    EXPECT_EQ(
        link.emulator->call([](EmulatedDevice& d) { return d.sent(MessageType::hello).size(); }),
        1u);
    EXPECT_TRUE(updater.isRestarting());

    // In the app's time, the rest of the 45 s.
    while (updater.isRestarting() && link.services.scheduler.now() - restarted < 60s)
        link.services.scheduler.advance(100ms);
    EXPECT_EQ(updater.status(),
              FirmwareUpdater::Status(FirmwareUpdater::Failed{
                  "Tarn didn't come back after restarting. Unplug it and plug it back in."}));
    // Counted from the verdict, which came a little before this test saw it.
    EXPECT_GE(link.services.scheduler.now() - restarted, 44s);
    EXPECT_LE(link.services.scheduler.now() - restarted, 46s);
}

}  // namespace
}  // namespace tarn
