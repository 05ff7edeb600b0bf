#include <gtest/gtest.h>

#include "device_test_fixture.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the link does with an acknowledgement from the device: a ping's is
// swallowed, any other may release a queue slot.
void deviceAcks(DeviceManager& manager, uint16_t seq) {
    if (!manager.link().takeHeartbeatAck(seq)) manager.link().handleAck(seq);
}

std::vector<std::string> sentTexts(const FakeFramePort& port) {
    std::vector<std::string> texts;
    for (const Frame& f : port.written) texts.push_back(describeFrame(f));
    return texts;
}

std::vector<Frame> numberedPatches(DeviceManager& manager, int count) {
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(patchFrame(manager.takeSequence()));
    return frames;
}

TEST_F(DeviceManagerTest, SequenceNumbersWrapAfter65535) {
    EXPECT_EQ(manager().takeSequence(), 1);
    manager().fields().nextSequence = 65535;
    EXPECT_EQ(manager().takeSequence(), 65535);
    EXPECT_EQ(manager().fields().nextSequence, 0);
    EXPECT_EQ(manager().takeSequence(), 0);
    EXPECT_EQ(manager().takeSequence(), 1);
}

TEST_F(DeviceManagerTest, AtMostThreeFramesAwaitAcknowledgementInAnyOrder) {
    FakeFramePort& port = connect();
    manager().enqueue(numberedPatches(manager(), 5));  // q 1 to 5
    EXPECT_THAT(port.writtenSequences(), ElementsAre(1, 2, 3));
    EXPECT_EQ(manager().fields().queuedFrames.size(), 2u);

    deviceAcks(manager(), 2);
    EXPECT_THAT(port.writtenSequences(), ElementsAre(1, 2, 3, 4));
    deviceAcks(manager(), 9);  // not outstanding
    deviceAcks(manager(), 2);  // no longer outstanding
    EXPECT_EQ(port.written.size(), 4u);
    deviceAcks(manager(), 1);
    EXPECT_THAT(port.writtenSequences(), ElementsAre(1, 2, 3, 4, 5));

    const DeviceState& s = manager().fields();
    EXPECT_EQ(s.outstandingAcks, (std::set<uint16_t>{3, 4, 5}));
    EXPECT_EQ(s.sentKinds.size(), 3u);
    EXPECT_EQ(s.sentKinds.at(5), MessageType::patch);
    EXPECT_EQ(trafficLines(), sentTexts(port));
}

TEST_F(DeviceManagerTest, PatchesBecomePagePatchesWhileTheDevicePages) {
    FakeFramePort& port = connect();
    manager().fields().paging.isOn = true;
    manager().fields().paging.generation = 7;
    Frame indicator{39, PageIndicatorPayload{}};
    Frame patch = patchFrame(40, 55);
    manager().enqueue({indicator, patch});

    ASSERT_EQ(port.written.size(), 2u);
    EXPECT_EQ(port.written[0], indicator);
    ASSERT_EQ(port.written[1].messageType(), MessageType::pagePatch);
    EXPECT_EQ(port.written[1],
              (Frame{40, PagePatchPayload{PageSlot::current, 7, patch.get<PatchPayload>()->ops}}));
    EXPECT_EQ(manager().fields().sentKinds.at(40), MessageType::pagePatch);
}

TEST_F(DeviceManagerTest, FramesAreDroppedWithoutAPortOrDuringAFirmwareUpdate) {
    services.bundledFirmware = testFirmware(100);
    manager().enqueue({patchFrame(1)});
    EXPECT_THAT(systemLines(), ElementsAre("Cannot send dynamic UI while disconnected"));
    EXPECT_TRUE(manager().fields().queuedFrames.empty());

    FakeFramePort& port = connect();
    manager().firmware().start();
    ASSERT_TRUE(manager().firmware().isUpdating());
    port.written.clear();
    manager().clearDiagnostics();
    manager().enqueue({patchFrame(2)});
    EXPECT_THAT(port.written, IsEmpty());
    EXPECT_TRUE(manager().fields().queuedFrames.empty());
    EXPECT_THAT(systemLines(), IsEmpty());
}

TEST_F(DeviceManagerTest, AFailedWriteEmptiesTheQueue) {
    FakeFramePort& port = connect();
    port.writesBeforeFailure = 1;
    manager().enqueue(numberedPatches(manager(), 4));

    EXPECT_THAT(port.writtenSequences(), ElementsAre(1));
    EXPECT_THAT(trafficLines(),
                ElementsAre(describeFrame(port.written[0]), "Send failed: Input/output error"));
    const DeviceState& s = manager().fields();
    EXPECT_TRUE(s.outstandingAcks.empty());
    EXPECT_TRUE(s.queuedFrames.empty());
    EXPECT_EQ(s.sentKinds.size(), 2u);  // kept for a later refusal of either
}

TEST_F(DeviceManagerTest, ImmediateAndFirmwareSends) {
    const Frame backlight{7, BacklightPayload{50}};
    EXPECT_FALSE(manager().send(backlight));
    EXPECT_FALSE(manager().sendFirmwareFrame(backlight));
    EXPECT_THAT(systemLines(), ElementsAre("Cannot send while disconnected"));

    // The immediate send writes whenever a port is open, before any hello too.
    FakeFramePort& port = connect();
    port.onWrite = nullptr;  // pings stay unanswered
    manager().fields().state.value = ConnectionState::Connecting{port.path()};
    EXPECT_TRUE(manager().send(backlight));
    EXPECT_TRUE(manager().sendFirmwareFrame(Frame{8, FwEndPayload{3}}));
    EXPECT_EQ(port.written.size(), 2u);
    EXPECT_THAT(trafficLines(),
                ElementsAre("Cannot send while disconnected",
                            describeFrame(backlight)));  // none for the firmware frame

    port.writesBeforeFailure = 2;
    EXPECT_FALSE(manager().sendFirmwareFrame(Frame{9, FwEndPayload{3}}));
    EXPECT_EQ(systemLines().back(), "Send failed: Input/output error");
}

TEST_F(DeviceManagerTest, OnePingASecondOnlyWhileConnected) {
    manager();
    services.scheduler.advance(3s);  // disconnected

    FakeFramePort& port = connect();
    port.onWrite = nullptr;  // pings stay unanswered
    manager().fields().state.value = ConnectionState::Connecting{port.path()};
    services.scheduler.advance(2s);
    EXPECT_THAT(port.written, IsEmpty());

    manager().fields().state.value = ConnectionState::Connected{port.path(), ourHello()};
    manager().fields().nextSequence = 20;
    manager().fields().clock.advance(services.scheduler.wallNow());  // no clock this minute
    services.scheduler.advance(500ms);
    EXPECT_THAT(port.written, IsEmpty());
    services.scheduler.advance(3s);
    EXPECT_EQ(port.written,
              (std::vector<Frame>{Frame{20, PingPayload{20}}, Frame{21, PingPayload{21}},
                                  Frame{22, PingPayload{22}}}));
    EXPECT_EQ(manager().fields().heartbeatSequences, (std::set<uint16_t>{20, 21, 22}));
    EXPECT_THAT(manager().diagnostics().traffic(), IsEmpty());

    // A ping's acknowledgement is swallowed and releases nothing.
    EXPECT_TRUE(manager().link().takeHeartbeatAck(21));
    EXPECT_FALSE(manager().link().takeHeartbeatAck(21));

    port.writesBeforeFailure = port.written.size();
    services.scheduler.advance(1s);
    EXPECT_THAT(systemLines(), ElementsAre("Heartbeat failed: Input/output error"));
    EXPECT_EQ(manager().fields().heartbeatSequences, (std::set<uint16_t>{20, 22}));
}

// Pings the device never acknowledges stay recorded; once the counter wraps,
// ordinary frames reuse their numbers. Their acknowledgements must release
// queue slots rather than be taken for ping acknowledgements.
TEST_F(DeviceManagerTest, StalePingNumbersDoNotSwallowAcknowledgementsAfterTheWrap) {
    FakeFramePort& port = connect();
    port.onWrite = nullptr;
    manager().fields().nextSequence = 65533;
    manager().fields().clock.advance(services.scheduler.wallNow());  // no clock this minute
    services.scheduler.advance(3s);  // pings 65533, 65534, 65535, never acknowledged
    ASSERT_EQ(manager().fields().heartbeatSequences, (std::set<uint16_t>{65533, 65534, 65535}));

    // 65536 numbers later the same three come round again.
    manager().fields().nextSequence = 65533;
    manager().enqueue(numberedPatches(manager(), 4));
    EXPECT_TRUE(manager().fields().heartbeatSequences.empty());
    for (uint16_t seq : {65533, 65534, 65535}) deviceAcks(manager(), seq);

    EXPECT_EQ(port.writtenOf(MessageType::patch).size(), 4u);
    EXPECT_EQ(manager().fields().outstandingAcks, (std::set<uint16_t>{0}));
}

TEST_F(DeviceManagerTest, ToastBookkeepingFollowsTheCurrentPage) {
    connect();
    DeviceState& s = manager().fields();
    auto ops = [](std::vector<PatchOp> list) { return list; };
    manager().enqueue({Frame{
        1, PatchPayload{ops(
               {PatchOp::create(100, "cont", 0, 0), PatchOp::create(101, "label", 100, 0),
                PatchOp::create(102, "label", 100, 1), PatchOp::create(103, "label", 101, 0)})}}});
    EXPECT_EQ(s.pageRoot.count, 2);

    manager().enqueue({Frame{2, PatchPayload{ops({PatchOp::create(9000, "cont", 100, 2),
                                                  PatchOp::create(9001, "label", 9000, 0)})}}});
    EXPECT_EQ(s.pageRoot.count, 3);
    EXPECT_TRUE(s.pageRoot.hasToast);

    // Another slot's pages do not count; replacing the toast keeps the count.
    manager().enqueue({Frame{3, PagePatchPayload{PageSlot::next, 0,
                                                 ops({PatchOp::create(104, "label", 100, 0),
                                                      PatchOp::remove(9000)})}},
                       Frame{4, PatchPayload{ops({PatchOp::remove(9000),
                                                  PatchOp::create(9000, "cont", 100, 2)})}}});
    EXPECT_EQ(s.pageRoot.count, 3);
    EXPECT_TRUE(s.pageRoot.hasToast);

    manager().enqueue({Frame{5, PatchPayload{ops({PatchOp::remove(100)})}}});
    EXPECT_EQ(s.pageRoot.count, 0);
    EXPECT_FALSE(s.pageRoot.hasToast);
}

}  // namespace
}  // namespace tarn
