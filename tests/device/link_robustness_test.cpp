// The link under faults of the device, in virtual time: acknowledgements that
// never come, a device that restarts on the open line, a device of another
// protocol version.
#include <gtest/gtest.h>

#include "emulator_link_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LinkRobustnessTest : public EmulatorLinkTest {
protected:
    static EmulatedDevice::FrameFilter allButPings() {
        return [](const Frame& f) { return f.messageType() != MessageType::ping; };
    }
    size_t pageNodes() const { return device->tree(PageSlot::current).size(); }
    void expectSilenceEndsTheLink(bool pings);
};

// Five seconds without the acknowledgement of a frame (or of a ping) end the
// link; the watcher then reports the port again and a new handshake redraws.
void LinkRobustnessTest::expectSilenceEndsTheLink(bool pings) {
    link();
    manager().clearDiagnostics();
    Duration firstWrite = 0s;
    if (pings) {
        device->withholdAcks(EmulatedDevice::ofType(MessageType::ping));
        firstWrite = 1s;  // the next heartbeat
    } else {
        device->withholdAcks(allButPings());
        manager().refreshScreen();
        ASSERT_EQ(manager().link().queue().outstandingAcks.size(), 3u);
        ASSERT_FALSE(manager().link().queue().frames.empty());
    }

    services.scheduler.advance(firstWrite + 5s - 1ms);
    EXPECT_TRUE(manager().state().isConnected());
    services.scheduler.advance(1ms);
    EXPECT_EQ(manager().state(), ConnectionState{});
    ASSERT_FALSE(systemLines().empty());
    const std::string kind = pings ? "ping" : "pagePatch";
    EXPECT_TRUE(systemLines()[0].starts_with("No acknowledgement of " + kind + " #"))
        << systemLines()[0];
    EXPECT_TRUE(systemLines()[0].ends_with(" for 5 s; reconnecting")) << systemLines()[0];
    EXPECT_THAT(services.watcher->lostPorts, ElementsAre(deviceID));

    device->clearAckRules();
    device->reboot();
    services.watcher->plug("/dev/ttyACM3");
    services.scheduler.runPending();
    EXPECT_TRUE(manager().state().isConnected());
    EXPECT_GT(pageNodes(), 1u);
    services.scheduler.advance(10s);
    EXPECT_TRUE(manager().state().isConnected());
}

TEST_F(LinkRobustnessTest, UnacknowledgedFramesEndTheLinkAfterFiveSeconds) {
    expectSilenceEndsTheLink(false);
}

TEST_F(LinkRobustnessTest, UnacknowledgedPingsEndTheLinkAfterFiveSeconds) {
    expectSilenceEndsTheLink(true);
}

TEST_F(LinkRobustnessTest, AcknowledgementsThatComeLateButWithinFiveSecondsKeepTheLink) {
    link();
    device->delayAcks(EmulatedDevice::anyFrame(), 4900ms);
    manager().refreshScreen();
    services.scheduler.advance(30s);
    EXPECT_TRUE(manager().state().isConnected());
    EXPECT_THAT(services.watcher->lostPorts, IsEmpty());
}

TEST_F(LinkRobustnessTest, ADeviceRestartedOnTheOpenLineGetsItsPageAgain) {
    link();
    device->withholdAcks(allButPings());
    manager().refreshScreen();
    ASSERT_EQ(manager().link().queue().outstandingAcks.size(), 3u);
    services.scheduler.advance(1s);  // past the window of a repeated hello

    device->clearAckRules();
    device->reboot();
    ASSERT_EQ(pageNodes(), 1u);  // only the root
    fromDevice(hello("0.6.1"));
    EXPECT_GT(pageNodes(), 1u);
    EXPECT_TRUE(manager().link().queue().frames.empty());
    EXPECT_TRUE(manager().link().queue().outstandingAcks.empty());
    // Nothing of the old session is still awaited.
    services.scheduler.advance(10s);
    EXPECT_TRUE(manager().state().isConnected());
}

TEST_F(LinkRobustnessTest, ADeviceOfAnotherProtocolGetsNothingButTheRefusal) {
    EmulatorOptions options;
    options.protocolVersion = 2;
    link(options);
    ASSERT_TRUE(manager().state().isConnected());

    // A minute of ticks and pings, a refusal, new display settings, a redraw.
    for (int i = 0; i < 61; ++i) services.scheduler.advance(1s);
    fromDevice(RejectedPayload{7, 0, "unknown node"});
    services.scheduler.advance(1s);
    manager().setBacklightLevel(40);
    manager().setDisplayFlipped(true);
    manager().refreshScreen();
    services.scheduler.advance(1s);

    EXPECT_THAT(kindsReceived(), ElementsAre(MessageType::helloAck));
    EXPECT_THAT(device->received(MessageType::ping), IsEmpty());
    EXPECT_FALSE(device->received(MessageType::helloAck)[0].get<HelloAckPayload>()->ok);
    EXPECT_TRUE(manager().state().isConnected());
    EXPECT_THAT(services.watcher->lostPorts, IsEmpty());
}

TEST_F(LinkRobustnessTest, AHangUpLetsTheWatcherReportThePortAgain) {
    link();
    port_->hangUp("No such device or address");
    services.scheduler.runPending();
    EXPECT_THAT(services.watcher->lostPorts, ElementsAre(deviceID));
    EXPECT_THAT(systemLines(), Contains("Serial port closed: No such device or address"));
}

}  // namespace
}  // namespace tarn
