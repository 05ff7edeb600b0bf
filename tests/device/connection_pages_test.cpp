// What the device manager does with a device's hello, against the emulated
// device in virtual time: the settings and the first page it sends, the firmware
// gates, a refused page sent again, and the real serial line.
#include <gtest/gtest.h>

#include <thread>

#include "device/serial_frame_port.h"
#include "emulator/pty_emulator.h"
#include "emulator_link_fixture.h"
#include "support/recording_telemetry_client.h"
#include "support/temp_dir.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DeviceConnectionPagesTest : public EmulatorLinkTest {
protected:
    // What came before the first page was drawn.
    std::vector<MessageType> kindsBeforeThePage() const {
        auto kinds = kindsReceived();
        // Either kind may carry the first page: firmware without paging gets plain patches, later
        // firmware gets page patches. The search stops at whichever comes first.
        auto page = std::find_if(kinds.begin(), kinds.end(), [](MessageType kind) {
            return kind == MessageType::patch || kind == MessageType::pagePatch;
        });
        // This expectation does not stop the test. With no page the iterator is the end, the erase
        // removes nothing and the whole list is returned, so the caller's comparison shows what
        // did arrive.
        EXPECT_NE(page, kinds.end()) << "no page was drawn";
        kinds.erase(page, kinds.end());
        return kinds;
    }
};

TEST_F(DeviceConnectionPagesTest, AnswersTheHelloWithItsSettingsAndTheStartScreen) {
    // Stored before the link comes up, because the start screen is picked while the hello is being
    // answered.
    services.settings.set("initialScreen", "stocks");
    link();
    EXPECT_EQ(manager().state(),
              (ConnectionState{ConnectionState::Connected{"/dev/ttyACM3", hello("0.6.1")}}));
    // ElementsAre fixes both the order and the number of frames, so this also shows that no
    // backlight frame goes out while no level is stored.
    EXPECT_THAT(kindsBeforeThePage(), ElementsAre(MessageType::helloAck, MessageType::orientation));
    EXPECT_EQ(*device->received(MessageType::helloAck)[0].get<HelloAckPayload>(),
              (HelloAckPayload{1, true, "OK"}));
    // Firmware 0.6.1 passes the paging, chrome and grid gates, so each of them leaves its line, in
    // the order the gates build on one another.
    EXPECT_THAT(systemLines(),
                ElementsAre("Found Tarn at /dev/ttyACM3", "Serial port opened; DTR toggled",
                            "Device paging on: the device runs swipes itself",
                            "Device chrome on: the device draws the header and page dots",
                            "Device grids on: the device runs up and down swipes between grids"));
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::stocks());

    // Pings and their acknowledgements stay out of the traffic.
    services.scheduler.advance(2s);
    // One ping a second of virtual time: two after 2 s. The emulator answers both, so no heartbeat
    // sequence is left waiting below.
    EXPECT_EQ(device->received(MessageType::ping).size(), 2u);
    EXPECT_THAT(trafficLines(), ::testing::Not(::testing::Contains(::testing::HasSubstr("PING"))));
    EXPECT_TRUE(manager().link().queue().heartbeatSequences.empty());
}

TEST_F(DeviceConnectionPagesTest, SendsTheBacklightOnlyWhenALevelWasStored) {
    services.settings.set("display.flipped", true);
    // Above the upper limit of 100 on purpose: the stored 140 is brought down when it is read, and
    // the device is sent 100.
    services.settings.set("display.backlight", 140);
    link();
    EXPECT_THAT(kindsBeforeThePage(), ElementsAre(MessageType::helloAck, MessageType::orientation,
                                                  MessageType::backlight));
    EXPECT_TRUE(device->received(MessageType::orientation)[0].get<OrientationPayload>()->flipped);
    EXPECT_EQ(device->received(MessageType::backlight)[0].get<BacklightPayload>()->level, 100);
}

// One hello and the features it must leave switched on. Each feature needs the ones to its left,
// so a row is a run of true followed by false.
struct GateCase {
    std::string firmware;
    uint16_t pv;
    bool paging, chrome, grids, reactions;
};

TEST_F(DeviceConnectionPagesTest, FirmwareGatesEachNeedTheOneBefore) {
    // Each threshold adds one feature: 0.3.0 paging, 0.5.2 chrome, 0.6.0 grids, 0.6.1 reactions. A
    // leading "v" and a missing third number are accepted, so "v1.0" passes every gate, while
    // "beta" has no number to compare and passes none. The last row repeats 0.6.1 with 2 in place
    // of 1, and everything stays off despite the firmware.
    const GateCase cases[] = {
        {"0.2.9", 1, false, false, false, false}, {"0.3.0", 1, true, false, false, false},
        {"0.5.2", 1, true, true, false, false},   {"0.6.0", 1, true, true, true, false},
        {"0.6.1", 1, true, true, true, true},     {"v1.0", 1, true, true, true, true},
        {"beta", 1, false, false, false, false},  {"0.6.1", 2, false, false, false, false},
    };
    // The link starts on firmware below every gate; the rows then arrive as further hellos on the
    // same open line.
    link(withFirmware("0.1.0"));
    for (const auto& c : cases) {
        // Set to the opposite of what the row expects, so a hello that left the field untouched
        // would fail. The two flags after it are set to true for the same reason: the hello has to
        // clear them.
        manager().calls().fields().callReactions = !c.reactions;
        manager().calls().fields().reactionIconsSent = true;
        manager().fields().session.chrome.headerSent = true;
        fromDevice(hello(c.firmware, c.pv));
        const DeviceState& s = manager().fields();
        const std::string row = c.firmware + " pv " + std::to_string(c.pv);
        EXPECT_EQ(s.session.paging.isOn, c.paging) << row;
        EXPECT_EQ(s.session.chrome.isOn, c.chrome) << row;
        // Forgotten by the hello, then sent anew with the first page.
        EXPECT_EQ(s.session.chrome.headerSent, c.chrome) << row;
        EXPECT_EQ(s.session.paging.holdsGrids, c.grids) << row;
        EXPECT_EQ(manager().calls().fields().callReactions, c.reactions) << row;
        EXPECT_FALSE(manager().calls().fields().reactionIconsSent) << row;
        // Gives the frames of this row virtual time to be sent and acknowledged, and moves the
        // next hello out of the half second in which a repeat is merely answered.
        services.scheduler.advance(1s);
    }
}

TEST_F(DeviceConnectionPagesTest, AnotherProtocolVersionIsRefusedAndGetsNoPage) {
    // Created before the link, so that what the handshake itself reports is recorded.
    ScopedTelemetry telemetry;
    // An accepted hello would turn these two settings into a backlight frame and the stocks page.
    // Here they must have no effect, which the single helloAck and the home screen below confirm.
    services.settings.set("display.backlight", 50);
    services.settings.set("initialScreen", "stocks");
    EmulatorOptions options;
    options.protocolVersion = 2;
    link(options);

    EXPECT_THAT(kindsReceived(), ElementsAre(MessageType::helloAck));
    EXPECT_EQ(*device->received(MessageType::helloAck)[0].get<HelloAckPayload>(),
              (HelloAckPayload{1, false, "Protocol version mismatch"}));
    // A refused protocol does not close the line: the state is still connected, but no settings or
    // page follow the acknowledgement.
    EXPECT_TRUE(manager().state().isConnected());
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::home());
    EXPECT_FALSE(manager().fields().session.paging.isOn);

    EXPECT_THAT(telemetry.client().counts(),
                ElementsAre(RecordingTelemetryClient::Count{
                    "device.linked", 1, {{"compatible", "no"}, {"firmware", "0.6.1"}}}));
    EXPECT_THAT(telemetry.client().logs(),
                ElementsAre(RecordingTelemetryClient::LogLine{TelemetryLevel::warning,
                                                              "Protocol version mismatch",
                                                              {{"category", "device"},
                                                               {"device.protocol", 2},
                                                               {"app.protocol", 1},
                                                               {"firmware", "0.6.1"}}}));
    // The firmware tag is set even though the hello was refused, so later reports from this link
    // carry it.
    EXPECT_EQ(telemetry.client().scope().tags.at("device.firmware"), "0.6.1");
}

TEST_F(DeviceConnectionPagesTest, TheImagesTheDeviceHeldAreForgottenOnARefusedImageAndAtTheEnd) {
    link();
    DeviceState& fields = manager().fields();
    PageImages::Fields& images = manager().pageImages().fields();
    // Puts one entry in each of the three records of what the device holds; `forgotten` below is
    // true when all three are empty, so a partial reset fails.
    auto holdImages = [&] {
        images.deviceEmojiBySlot[3] = "x";
        images.deviceSpriteBySlot[1] = {};
        fields.backdropIdentity = "cover";
    };
    auto forgotten = [&] {
        return images.deviceEmojiBySlot.empty() && images.deviceSpriteBySlot.empty() &&
               !fields.backdropIdentity;
    };
    holdImages();
    // The number is taken but nothing has been queued under it yet, so the first refusal matches
    // no image frame and the records stay.
    const uint16_t seq = manager().takeSequence();
    fromDevice(RejectedPayload{seq, 0, "bad offset"});  // not an image frame
    EXPECT_FALSE(forgotten());
    // Without this the emulator would answer the chunk itself. Withholding keeps it outstanding,
    // so the refusal made by hand finds an image frame under the same number.
    device->withholdAcks(EmulatedDevice::anyFrame());
    manager().enqueue({Frame{seq, AssetChunkPayload{2, 0, {1, 2}}}});
    fromDevice(RejectedPayload{seq, 0, "bad offset"});
    EXPECT_TRUE(forgotten());

    // Filled again because the refusal has just emptied the records; otherwise the check after the
    // disconnect would pass without proving anything.
    holdImages();
    manager().disconnect();
    EXPECT_TRUE(forgotten());
}

// Follows the recovery through its phases: the first refusal makes it Pending, 150 ms later the
// page is redrawn and it is Resent, and a refusal of a redrawn frame makes it GaveUp.
TEST_F(DeviceConnectionPagesTest, ARefusalRedrawsOnceAndGivesUpWhenTheDeviceKeepsRefusing) {
    ScopedTelemetry telemetry;
    link();
    manager().fields().backdropIdentity = "cover";
    manager().clearDiagnostics();
    const uint16_t refused = manager().takeSequence();
    manager().enqueue({patchFrame(refused, 7)});  // the device holds no node 7
    services.scheduler.runPending();
    // The emulator refuses the patch by itself. Its reason is read back here and used in the
    // expected lines, so the test does not depend on the wording.
    const auto rejections = device->sent(MessageType::rejected);
    ASSERT_EQ(rejections.size(), 1u);
    const std::string reason = rejections[0].get<RejectedPayload>()->reason;

    // The second refusal comes 50 ms into the wait and does not restart it: 50 + 99 = 149 ms still
    // shows two lines, and one more millisecond brings the redraw.
    services.scheduler.advance(50ms);
    fromDevice(RejectedPayload{refused, 3, "again"});  // still pending: reported only
    EXPECT_THAT(
        systemLines(),
        ElementsAre("Device refused pagePatch #" + std::to_string(refused) + " (op 0): " + reason,
                    "Device refused frame #" + std::to_string(refused) + " (op 3): again"));
    EXPECT_EQ(telemetry.client().logs()[0],
              (RecordingTelemetryClient::LogLine{
                  TelemetryLevel::warning,
                  "Device refused a frame",
                  {{"category", "device"}, {"kind", "pagePatch"}, {"reason", reason}}}));
    EXPECT_EQ(manager().fields().recovery.phase,
              RejectionRecovery::Phase{RejectionRecovery::Pending{}});
    EXPECT_EQ(manager().fields().backdropIdentity, "cover");  // not an image frame

    // Marked as sent so that the redraw has to reset it; if the flag were kept, no status bar
    // would come ahead of the page.
    manager().fields().session.chrome.headerSent = true;
    services.scheduler.advance(99ms);
    EXPECT_EQ(systemLines().size(), 2u);
    // Both values are read before the redraw moves them on: `from` is the first number the redraw
    // will use, and `received` is the index of its first frame.
    const uint16_t from = manager().fields().nextSequence;
    const size_t received = device->received().size();
    services.scheduler.advance(1ms);  // 0.15 s after the first refusal
    EXPECT_EQ(systemLines().back(), "Sending the page again");
    // The phase keeps the first sequence number of the redraw, by which a later refusal can be
    // told to belong to it, and the time it was sent.
    const RejectionRecovery::Phase resent =
        RejectionRecovery::Resent{from, services.scheduler.wallNow()};
    EXPECT_EQ(manager().fields().recovery.phase, resent);
    // The page goes again behind a status bar created anew.
    ASSERT_GT(device->received().size(), received);
    const auto* chrome = device->received()[received].frame.get<PagePatchPayload>();
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->slot, PageSlot::chrome);
    // The clock text depends on the time, so it is taken from the frame itself; the whole list is
    // then compared with the operations built from that same text.
    const auto* clock = std::get_if<PatchOp::SetText>(&chrome->ops[4].op);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(chrome->ops, DeviceChrome::statusBarOps(clock->text, false));

    services.scheduler.advance(1s);
    manager().clearDiagnostics();
    // `from + 2` is not below `from`, so this refusal counts against the redrawn page. The cast is
    // needed because the sum is an int, which braces will not narrow to uint16_t.
    fromDevice(RejectedPayload{static_cast<uint16_t>(from + 2), 0, "full"});
    EXPECT_THAT(systemLines(),
                ElementsAre("Device refused frame #" + std::to_string(from + 2) + " (op 0): full",
                            "Device refused the page again; not sending it again for a minute"));
    // Giving up is reported as an error, where the first refusal was a warning.
    EXPECT_EQ(telemetry.client().logs().back(),
              (RecordingTelemetryClient::LogLine{
                  TelemetryLevel::error,
                  "Device keeps refusing a page",
                  {{"category", "device"}, {"kind", "frame"}, {"reason", "full"}}}));
    EXPECT_TRUE(
        std::holds_alternative<RejectionRecovery::GaveUp>(manager().fields().recovery.phase));
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// The real serial line: the manager's port on the emulated device's
// pseudo-terminal, its reader thread posting to the manager's scheduler.
TEST(DeviceConnectionOverALine, HandshakesAndSeesTheLineHangUp) {
    // Declared first so that it is destroyed last: the manager, the services it uses and the
    // emulator all go before the folder that holds the link.
    TempDir dir;
    const std::string linkPath = (dir.path() / "tarn").string();
    auto emulator = PtyEmulator::start(linkPath);
    ASSERT_TRUE(emulator) << emulator.error();
    FakeDeviceServices services;
    DeviceServices made = services.make();
    // Replaces the fake port with the real one; the other services stay fake, including the
    // watcher that announces the path.
    made.makePort = [](const std::string& path) { return std::make_unique<SerialFramePort>(path); };
    DeviceManager manager(std::move(made), false);
    // The reader thread just posts, so its work happens when this thread runs the scheduler. The
    // loop polls every 10 ms, up to 500 times, which is about 5 s of real time before it gives up.
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            services.scheduler.runPending();
            std::this_thread::sleep_for(10ms);
        }
        return done();
    };

    services.watcher->plug(linkPath);
    ASSERT_TRUE(runUntil([&] { return manager.state().isConnected(); }));
    // The manager can be connected before the emulator has read the orientation frame, so this
    // waits for the frame instead of checking once.
    EXPECT_TRUE((*emulator)->waitUntil(
        [](const EmulatedDevice& d) { return !d.received(MessageType::orientation).empty(); }));

    // A pseudo-terminal has no DTR line to pulse.
    const auto& events = manager.diagnostics().events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const LogEntry& e) {
        return e.text == "Serial port opened; DTR not available";
    }));

    (*emulator)->unplug();
    ASSERT_TRUE(runUntil([&] { return manager.state() == ConnectionState{}; }));
    // `events` is a reference to the live log, so it now includes the lines added since the
    // unplug. Just the start of the line is compared, as the rest is the system's own reason.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const LogEntry& e) {
        return e.text.starts_with("Serial port closed: ");
    }));
}

}  // namespace
}  // namespace tarn
