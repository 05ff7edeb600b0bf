// The receiving half of the link against the emulated device, on the bare
// link in virtual time: the handshake, frames as they arrive, refusals, and the
// teardown when the line or the device goes.
#include "emulator_bench.h"
#include "support/recording_telemetry_client.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using DeviceConnectionTest = EmulatorBenchTest;

// The half second is counted from the last full handshake, and a repeat does not extend it. The
// hello at 0.6 s is 300 ms after the repeat, yet it gets a full handshake again.
TEST_F(DeviceConnectionTest, AHelloRepeatedWithinHalfASecondOnlyGetsItsAnswer) {
    link();  // the first hello, at 0 s
    scheduler().advance(300ms);
    device->sendHello();
    scheduler().advance(300ms);  // 0.6 s after the first: a full handshake again
    device->sendHello();
    scheduler().advance(100ms);
    fromDevice(hello("0.7.0"));  // another firmware: always full
    scheduler().runPending();

    // Hellos at 0, 0.3, 0.6 and 0.7 s are all acknowledged, which makes four. The one at 0.3 s
    // gets no settings, which leaves three orientation frames.
    EXPECT_EQ(device->received(MessageType::helloAck).size(), 4u);
    EXPECT_EQ(device->received(MessageType::orientation).size(), 3u);
    const auto lines = systemLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Repeated HELLO from the same connection; handshake kept"),
              1);
    EXPECT_EQ(fields().session.lastHello->firmware, "0.7.0");
}

TEST_F(DeviceConnectionTest, EveryFrameOfAChunkIsHandledInOrderPastADamagedOne) {
    link();
    clearDiagnostics();
    // Two good frames with a damaged one between them, joined into one buffer as a single read
    // might deliver them.
    std::vector<uint8_t> chunk =
        SerialFramePort::wireForm({40, ButtonPayload{2, ButtonPhase::down}});
    const uint8_t damaged[] = {0x03, 0xC1, 0xC1, 0x00};
    chunk.insert(chunk.end(), std::begin(damaged), std::end(damaged));
    auto last = SerialFramePort::wireForm({41, AckPayload{999}});
    chunk.insert(chunk.end(), last.begin(), last.end());

    // Called directly, past the port, so the three frames are certain to arrive in one call.
    bench().connection.handleIncoming(chunk);
    // Stops the test if a line is missing, since the checks below index the list.
    ASSERT_EQ(trafficLines().size(), 3u);
    EXPECT_EQ(trafficLines()[0], describeFrame({40, ButtonPayload{2, ButtonPhase::down}}));
    EXPECT_TRUE(trafficLines()[1].starts_with("Dropped frame: ")) << trafficLines()[1];
    EXPECT_EQ(trafficLines()[2], describeFrame({41, AckPayload{999}}));
}

TEST_F(DeviceConnectionTest, AnUnplugTearsTheLinkDownInOrder) {
    ScopedTelemetry telemetry;
    bundledFirmware = testFirmware(100);
    link();
    // With acknowledgements withheld the five frames stay queued or outstanding, so the empty
    // containers checked after the unplug show a real teardown.
    device->withholdAcks(EmulatedDevice::anyFrame());
    std::vector<Frame> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(patchFrame(bench().link.takeSequence()));
    bench().link.enqueue(frames);
    // An update has to be running for the unplug to fail it; its message is expected after the
    // disconnect line.
    bench().firmware.start();
    // Kept for comparison: the unplug resets the session but not the sequence counter, so
    // numbering carries on over a reconnect.
    const uint16_t next = fields().nextSequence;
    clearDiagnostics();

    // The watcher reports devices by id, and one that is not the active device must leave the link
    // alone.
    bench().watcher.unplug(deviceID + 100);  // not ours
    EXPECT_TRUE(fields().state.isConnected());

    bench().watcher.unplug(deviceID);
    scheduler().runPending();  // the close the port reported comes too late to count
    const DeviceState& s = fields();
    EXPECT_THAT(systemLines(),
                ElementsAre("Tarn disconnected",
                            "Firmware update failed: Tarn was disconnected during the update; its "
                            "firmware is unchanged."));
    EXPECT_EQ(s.state, ConnectionState{});
    EXPECT_FALSE(device->lineOpen());
    EXPECT_FALSE(s.serialPort);
    EXPECT_FALSE(s.activeDeviceID);
    const DeviceLink::Queue& queue = bench().link.queue();
    EXPECT_THAT(queue.frames, IsEmpty());
    EXPECT_THAT(queue.outstandingAcks, IsEmpty());
    EXPECT_THAT(queue.sentKinds, IsEmpty());
    // Paging and chrome equal freshly built values, so nothing learned from the old hello carries
    // over to the next device.
    EXPECT_EQ(s.session.paging, DevicePaging());
    EXPECT_EQ(s.session.chrome, DeviceChrome());
    EXPECT_FALSE(s.session.lastHello);
    EXPECT_EQ(s.nextSequence, next);
    EXPECT_EQ(bench().firmware.status(),
              FirmwareUpdater::Status(FirmwareUpdater::Failed{
                  "Tarn was disconnected during the update; its firmware is unchanged."}));
    EXPECT_FALSE(telemetry.client().scope().tags.contains("device.firmware"));
    const auto breadcrumbs = telemetry.client().breadcrumbs();
    // Guards the index below: the size is unsigned, and subtracting 2 from a smaller one would
    // wrap round.
    ASSERT_GE(breadcrumbs.size(), 2u);
    EXPECT_EQ(breadcrumbs[breadcrumbs.size() - 2].message, "Unplugged");

    // Plugged in again: a new handshake on a fresh parser.
    bench().watcher.plug("/dev/ttyACM3");
    scheduler().runPending();
    EXPECT_TRUE(fields().state.isConnected());
}

TEST_F(DeviceConnectionTest, APortThatStopsByItselfEndsTheLink) {
    ScopedTelemetry telemetry;
    link();
    clearDiagnostics();
    // The port's report is handled on the scheduler, so the link goes down when the pending work
    // runs.
    port_->hangUp("Input/output error");
    scheduler().runPending();
    EXPECT_THAT(systemLines(), ElementsAre("Serial port closed: Input/output error"));
    EXPECT_EQ(fields().state, ConnectionState{});
    EXPECT_EQ(telemetry.client().logs().back().message, "Serial port closed");

    bench().watcher.unplug(deviceID);  // the watcher's word comes second: nothing left to do
    EXPECT_THAT(systemLines(), ElementsAre("Serial port closed: Input/output error"));
}

TEST_F(DeviceConnectionTest, AHelloDuringAnUpdateEndsIt) {
    bundledFirmware = testFirmware(100);
    link();
    // Just the chunks go unanswered: the update gets under way and then stays in the middle, where
    // the hello can interrupt it.
    device->withholdAcks(EmulatedDevice::ofType(MessageType::fwChunk));
    bench().firmware.start();
    // Takes the hello past the half second in which it would count as a repeat, so it is handled
    // in full and read as a restart of the device.
    scheduler().advance(1s);
    device->sendHello();
    scheduler().runPending();
    EXPECT_EQ(bench().firmware.status(),
              FirmwareUpdater::Status(FirmwareUpdater::Failed{
                  "Tarn restarted during the update; its firmware is unchanged."}));
}

TEST_F(DeviceConnectionTest, APortThatCannotOpenLeavesTheLinkDown) {
    ScopedTelemetry telemetry;
    // Replaced before the plug, because the port is made and opened as soon as the watcher reports
    // the device. The failure is logged within that call, so no scheduler run is needed.
    bench().makePort = [](const std::string& path) {
        auto port = std::make_unique<FakeFramePort>(path);
        port->openError = "Permission denied";
        return port;
    };
    bench().watcher.plug("/dev/ttyACM0");
    EXPECT_THAT(systemLines(),
                ElementsAre("Found Tarn at /dev/ttyACM0", "Open failed: Permission denied"));
    EXPECT_EQ(fields().state, ConnectionState{});
    // A failed open also gives up the device id, so the link is left with no active device.
    EXPECT_FALSE(fields().activeDeviceID);
    EXPECT_EQ(telemetry.client().logs().back(),
              (RecordingTelemetryClient::LogLine{
                  TelemetryLevel::error,
                  "Serial port open failed",
                  {{"category", "device"}, {"reason", "Permission denied"}}}));
}

TEST_F(DeviceConnectionTest, ARefusedImageFrameTellsTheFeaturesTheDeviceImagesAreLost) {
    // Stands in for a feature that tracks images on the device, and counts how often it is told
    // they are lost.
    struct Images final : DeviceFeature {
        void imagesLost() override { ++lost; }
        int lost = 0;
    } images;
    bench().connection.add(images);
    link();
    // Keeps the chunk outstanding, so that its kind is still on record when the refusal arrives
    // and it is recognised as an image frame.
    device->withholdAcks(EmulatedDevice::anyFrame());
    const uint16_t seq = bench().link.takeSequence();
    bench().link.enqueue({Frame{seq, AssetChunkPayload{2, 0, {1, 2}}}});
    const int before = images.lost;  // the hello said so too
    fromDevice(RejectedPayload{seq, 0, "bad offset"});
    EXPECT_GT(images.lost, before);
    EXPECT_EQ(systemLines().back(),
              "Device refused assetChunk #" + std::to_string(seq) + " (op 0): bad offset");
}

TEST_F(DeviceConnectionTest, AResendFindingTheLinkDownDoesNothing) {
    link();
    // Starts the 0.15 s wait for a redraw; the unplug comes before it ends.
    fromDevice(RejectedPayload{1, 0, "x"});
    bench().watcher.unplug(deviceID);
    scheduler().advance(1s);
    // The wait has run out by now, but with the link down nothing was sent, so the phase stays
    // Pending instead of becoming Resent.
    EXPECT_EQ(fields().recovery.phase, RejectionRecovery::Phase{RejectionRecovery::Pending{}});
    EXPECT_THAT(systemLines(), ::testing::Not(::testing::Contains("Sending the page again")));
}

}  // namespace
}  // namespace tarn
