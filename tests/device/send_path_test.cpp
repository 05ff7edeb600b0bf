/*
 * Drives the link's sending side over a fake port and checks what gets written, logged and
 * remembered. Queued frames pass through a window of three unacknowledged ones: a write records
 * the frame's number and kind, and an acknowledgement frees a slot for the next frame. Immediate
 * and firmware sends go round that queue. Pings share the same 16-bit counter but are tracked
 * apart, so acknowledgements have to be sorted between the two. Many tests set the session fields
 * directly to reach a state without the traffic that leads there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/frame_description.h"
#include "link_bench.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The send path on the link alone, over a fake port.
class SendPathTest : public LinkBenchTest {
protected:
    DeviceLink& link() { return bench().link; }
    FakeFramePort& connect() { return bench().connect(); }
};

// What the link does with an acknowledgement from the device: a ping's is
// swallowed, any other may release a queue slot.
void deviceAcks(DeviceLink& link, uint16_t seq) {
    // The order matters: a number recorded as a ping's does not reach handleAck(), so a stale
    // record would keep a queue slot occupied.
    if (!link.takeHeartbeatAck(seq)) link.handleAck(seq);
}

std::vector<std::string> sentTexts(const FakeFramePort& port) {
    std::vector<std::string> texts;
    for (const Frame& f : port.written) texts.push_back(describeFrame(f));
    return texts;
}

// The numbers come from the link's own counter, so a test that sets nextSequence decides which
// ones the patches get.
std::vector<Frame> numberedPatches(DeviceLink& link, int count) {
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(patchFrame(link.takeSequence()));
    return frames;
}

TEST_F(SendPathTest, SequenceNumbersWrapAfter65535) {
    EXPECT_EQ(link().takeSequence(), 1);
    fields().nextSequence = 65535;
    EXPECT_EQ(link().takeSequence(), 65535);
    // The counter is 16 bits wide, so 65535 + 1 becomes 0, and 0 is used as a number like the
    // others.
    EXPECT_EQ(fields().nextSequence, 0);
    EXPECT_EQ(link().takeSequence(), 0);
    EXPECT_EQ(link().takeSequence(), 1);
}

TEST_F(SendPathTest, AtMostThreeFramesAwaitAcknowledgementInAnyOrder) {
    FakeFramePort& port = connect();
    link().enqueue(numberedPatches(link(), 5));  // q 1 to 5
    EXPECT_THAT(port.writtenSequences(), ElementsAre(1, 2, 3));
    EXPECT_EQ(link().queue().frames.size(), 2u);

    // Acknowledging 2 before 1 frees a slot at once, so the window counts outstanding frames and
    // does not wait for the oldest.
    deviceAcks(link(), 2);
    EXPECT_THAT(port.writtenSequences(), ElementsAre(1, 2, 3, 4));
    // An unknown or repeated acknowledgement must not free a slot, or more than three frames could
    // be under way.
    deviceAcks(link(), 9);  // not outstanding
    deviceAcks(link(), 2);  // no longer outstanding
    EXPECT_EQ(port.written.size(), 4u);
    deviceAcks(link(), 1);
    EXPECT_THAT(port.writtenSequences(), ElementsAre(1, 2, 3, 4, 5));

    const DeviceLink::Queue& s = link().queue();
    EXPECT_EQ(s.outstandingAcks, (std::set<uint16_t>{3, 4, 5}));
    EXPECT_EQ(s.sentKinds.size(), 3u);
    EXPECT_EQ(s.sentKinds.at(5), MessageType::patch);
    EXPECT_EQ(trafficLines(), sentTexts(port));
}

TEST_F(SendPathTest, PatchesBecomePagePatchesWhileTheDevicePages) {
    FakeFramePort& port = connect();
    fields().session.paging.isOn = true;
    fields().session.paging.generation = 7;
    Frame indicator{39, PageIndicatorPayload{}};
    Frame patch = patchFrame(40, 55);
    link().enqueue({indicator, patch});

    ASSERT_EQ(port.written.size(), 2u);
    EXPECT_EQ(port.written[0], indicator);
    ASSERT_EQ(port.written[1].messageType(), MessageType::pagePatch);
    // The patch keeps its number and operations and gains the current slot and generation 7. The
    // kind is recorded after this conversion, so a refusal of number 40 is matched to a page
    // patch.
    EXPECT_EQ(port.written[1],
              (Frame{40, PagePatchPayload{PageSlot::current, 7, patch.get<PatchPayload>()->ops}}));
    EXPECT_EQ(link().queue().sentKinds.at(40), MessageType::pagePatch);
}

TEST_F(SendPathTest, FramesAreDroppedWithoutAPortOrDuringAFirmwareUpdate) {
    bundledFirmware = testFirmware(100);
    // Without a port the frame is dropped with a log line, not held until a connection comes.
    link().enqueue({patchFrame(1)});
    EXPECT_THAT(systemLines(), ElementsAre("Cannot send dynamic UI while disconnected"));
    EXPECT_TRUE(link().queue().frames.empty());

    FakeFramePort& port = connect();
    bench().firmware.start();
    ASSERT_TRUE(bench().firmware.isUpdating());
    // Starting the update writes and logs on its own; clearing both leaves just what enqueue()
    // does, which is to drop the frame silently.
    port.written.clear();
    clearDiagnostics();
    link().enqueue({patchFrame(2)});
    EXPECT_THAT(port.written, IsEmpty());
    EXPECT_TRUE(link().queue().frames.empty());
    EXPECT_THAT(systemLines(), IsEmpty());
}

TEST_F(SendPathTest, AFailedWriteEmptiesTheQueue) {
    FakeFramePort& port = connect();
    // The first write succeeds and the second fails. Frames 3 and 4 are then discarded untried,
    // while the kinds of 1 and 2 remain because the kind is recorded before the write.
    port.writesBeforeFailure = 1;
    link().enqueue(numberedPatches(link(), 4));

    EXPECT_THAT(port.writtenSequences(), ElementsAre(1));
    EXPECT_THAT(trafficLines(),
                ElementsAre(describeFrame(port.written[0]), "Send failed: Input/output error"));
    const DeviceLink::Queue& s = link().queue();
    EXPECT_TRUE(s.outstandingAcks.empty());
    EXPECT_TRUE(s.frames.empty());
    EXPECT_EQ(s.sentKinds.size(), 2u);  // kept for a later refusal of either
}

TEST_F(SendPathTest, ImmediateAndFirmwareSends) {
    const Frame backlight{7, BacklightPayload{50}};
    EXPECT_FALSE(link().send(backlight));
    EXPECT_EQ(link().sendFirmwareFrame(backlight), FirmwareUpdater::Sent::failed);
    // Two sends failed but one line is logged: a firmware send without a port reports through its
    // result alone.
    EXPECT_THAT(systemLines(), ElementsAre("Cannot send while disconnected"));

    // The immediate send writes whenever a port is open, before any hello too.
    FakeFramePort& port = connect();
    port.onWrite = nullptr;  // pings stay unanswered
    fields().state.value = ConnectionState::Connecting{port.path()};
    EXPECT_TRUE(link().send(backlight));
    EXPECT_EQ(link().sendFirmwareFrame(Frame{8, FwEndPayload{3}}), FirmwareUpdater::Sent::yes);
    EXPECT_EQ(port.written.size(), 2u);
    EXPECT_THAT(trafficLines(),
                ElementsAre("Cannot send while disconnected",
                            describeFrame(backlight)));  // none for the firmware frame

    // The limit includes the two writes already made, so the next one fails. Unlike a missing
    // port, a failed write is logged for a firmware frame too.
    port.writesBeforeFailure = 2;
    EXPECT_EQ(link().sendFirmwareFrame(Frame{9, FwEndPayload{3}}), FirmwareUpdater::Sent::failed);
    EXPECT_EQ(systemLines().back(), "Send failed: Input/output error");
}

// Pings the device never acknowledges stay recorded; once the counter wraps,
// ordinary frames reuse their numbers. Their acknowledgements must release
// queue slots rather than be taken for ping acknowledgements.
TEST_F(SendPathTest, StalePingNumbersDoNotSwallowAcknowledgementsAfterTheWrap) {
    FakeFramePort& port = connect();
    port.onWrite = nullptr;
    fields().nextSequence = 65533;
    for (int i = 0; i < 3; ++i) link().sendHeartbeat();  // 65533 to 65535, never acknowledged
    ASSERT_EQ(link().queue().heartbeatSequences, (std::set<uint16_t>{65533, 65534, 65535}));

    // 65536 numbers later the same three come round again.
    fields().nextSequence = 65533;
    link().enqueue(numberedPatches(link(), 4));
    // Queuing a frame under a number takes that number out of the ping record, so its
    // acknowledgement is no longer mistaken for a ping's.
    EXPECT_TRUE(link().queue().heartbeatSequences.empty());
    for (uint16_t seq : {65533, 65534, 65535}) deviceAcks(link(), seq);

    // The patches are numbered 65533, 65534, 65535 and 0. The fourth can be written only after one
    // of the first three releases its slot.
    EXPECT_EQ(port.writtenOf(MessageType::patch).size(), 4u);
    EXPECT_EQ(link().queue().outstandingAcks, (std::set<uint16_t>{0}));
}

TEST_F(SendPathTest, ToastBookkeepingFollowsTheCurrentPage) {
    connect();
    DeviceState& s = fields();
    auto ops = [](std::vector<PatchOp> list) { return list; };
    link().enqueue({Frame{
        1, PatchPayload{ops(
               {PatchOp::create(100, "cont", 0, 0), PatchOp::create(101, "label", 100, 0),
                PatchOp::create(102, "label", 100, 1), PatchOp::create(103, "label", 101, 0)})}}});
    // Only direct children of the page root 100 count: 101 and 102 do, 103 sits under 101. Node
    // 9000 below is the toast; it raises the count to 3, while its own child 9001 does not.
    EXPECT_EQ(s.session.pageRoot.count, 2);

    link().enqueue({Frame{2, PatchPayload{ops({PatchOp::create(9000, "cont", 100, 2),
                                               PatchOp::create(9001, "label", 9000, 0)})}}});
    EXPECT_EQ(s.session.pageRoot.count, 3);
    EXPECT_TRUE(s.session.pageRoot.hasToast);

    // Another slot's pages do not count; replacing the toast keeps the count.
    link().enqueue({Frame{3, PagePatchPayload{PageSlot::next, 0,
                                              ops({PatchOp::create(104, "label", 100, 0),
                                                   PatchOp::remove(9000)})}},
                    Frame{4, PatchPayload{ops({PatchOp::remove(9000),
                                               PatchOp::create(9000, "cont", 100, 2)})}}});
    EXPECT_EQ(s.session.pageRoot.count, 3);
    EXPECT_TRUE(s.session.pageRoot.hasToast);

    // No acknowledgement arrives in this test, so frames 4 and 5 are still waiting behind the
    // first three. The count changes all the same, because it follows what is queued, not what is
    // written.
    link().enqueue({Frame{5, PatchPayload{ops({PatchOp::remove(100)})}}});
    EXPECT_EQ(s.session.pageRoot.count, 0);
    EXPECT_FALSE(s.session.pageRoot.hasToast);
}

}  // namespace
}  // namespace tarn
