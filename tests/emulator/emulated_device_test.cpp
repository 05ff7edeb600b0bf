/*
 * Sends encoded frames to an EmulatedDevice over a virtual line and checks its answers, its page
 * trees, its assets and the records it keeps. Harness::send puts a frame in, the device replies
 * through transmit, the parser turns those bytes into frames, and answers() turns them into short
 * lines. Calling answers() also empties the collected frames, so tests call it to drop replies
 * they do not check, whereas the device's own sent() and received() records keep growing. Delays
 * are exact because the tests advance a manual clock.
 */
#include "emulator/emulated_device.h"

#include <gtest/gtest.h>

#include "link/crc32.h"
#include "support/emulated_line.h"
#include "support/manual_scheduler.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// The device on a virtual line: frames go in encoded as the app sends them,
// and what comes out is cut and decoded with the app's own parser.
struct Harness {
    // The device is constructed with the clock, so the clock is declared first: it then exists
    // before the device and outlives it.
    ManualScheduler clock;
    EmulatedDevice device;
    FrameParser parser;
    std::vector<Frame> out;

    explicit Harness(EmulatorOptions options = {}) : device(clock, std::move(options)) {
        // The callback keeps a pointer to this Harness, so a Harness must stay where it was built.
        // The parser may report events that are not frames, and those are skipped.
        device.transmit = [this](std::vector<uint8_t> bytes) {
            for (auto& event : parser.feed(bytes))
                if (auto* frame = std::get_if<Frame>(&event)) out.push_back(*frame);
        };
    }
    void send(uint16_t q, Frame::Payload payload) {
        sendOverLine(device, Frame{q, std::move(payload)});
    }
    // The device's answers, briefly: "ack 5", "rejected 5 op 1: reason".
    std::vector<std::string> answers() {
        std::vector<std::string> lines;
        for (const auto& frame : std::exchange(out, {})) {
            if (auto* ack = frame.get<AckPayload>())
                lines.push_back("ack " + std::to_string(ack->seq));
            else if (auto* r = frame.get<RejectedPayload>())
                lines.push_back("rejected " + std::to_string(r->seq) + " op " +
                                std::to_string(r->index) + ": " + r->reason);
            else
                lines.push_back(std::string(messageTypeName(frame.messageType())));
        }
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST(EmulatedDevice, GreetsWhenTheAppOpensTheLine) {
    EmulatorOptions options;
    options.firmware = "0.3.0";
    options.protocolVersion = 2;
    options.psram = 123456;
    Harness h(options);
    h.device.lineOpened();
    ASSERT_EQ(h.out.size(), 1u);
    ASSERT_NE(h.out[0].get<HelloPayload>(), nullptr);
    EXPECT_EQ(*h.out[0].get<HelloPayload>(), (HelloPayload{"0.3.0", 2, 480, 320, 123456}));

    options.helloOnOpen = false;
    Harness quiet(options);
    quiet.device.lineOpened();
    EXPECT_TRUE(quiet.out.empty());
}

TEST(EmulatedDevice, AppliesPatchesAndRefusesBadOperationsButStillAcknowledges) {
    Harness h;
    // Operations are numbered from 0. Removing the missing node 100 is accepted, 100 is then
    // created, and operation 2 fails on parent 77. The refusal ends the patch there: 100 stays,
    // with no rollback, and 102 is not created. The acknowledgement still follows, after the
    // rejection.
    h.send(10, PatchPayload{{PatchOp::remove(100), PatchOp::create(100, "cont", 0, 0),
                             PatchOp::create(101, "label", 77, 0),
                             PatchOp::create(102, "label", 100, 0)}});
    EXPECT_EQ(h.answers(), (Lines{"rejected 10 op 2: unknown parent 77", "ack 10"}));
    const NodeTree& current = h.device.tree(PageSlot::current);
    EXPECT_TRUE(current.contains(100));
    EXPECT_FALSE(current.contains(102));  // after the refused operation

    h.send(11, PagePatchPayload{PageSlot::next, 3, {PatchOp::create(100, "cont", 0, 0)}});
    EXPECT_EQ(h.answers(), (Lines{"ack 11"}));
    EXPECT_TRUE(h.device.tree(PageSlot::next).contains(100));
    EXPECT_FALSE(h.device.tree(PageSlot::previous).contains(100));

    // Every app frame is acknowledged; the device's own kinds are not answered.
    h.send(12, PingPayload{12});
    h.send(13, TouchPayload{1, 2, TouchPhase::down});
    EXPECT_EQ(h.answers(), (Lines{"ack 12"}));
    EXPECT_EQ(h.device.received().size(), 4u);
}

TEST(EmulatedDevice, DelaysWithholdsAndRefusesChosenFrames) {
    Harness h;
    // The trailing 1 in the next two rules limits them to one matching frame, which is why the
    // second patch below is acknowledged at once.
    h.device.delayAcks(EmulatedDevice::ofType(MessageType::ping), 200ms);
    h.device.withholdAcks(EmulatedDevice::ofType(MessageType::patch), 1);
    h.device.refuse(EmulatedDevice::ofType(MessageType::assetBegin), "busy", 1);

    h.send(1, PingPayload{1});
    h.clock.advance(199ms);
    EXPECT_TRUE(h.answers().empty());
    h.clock.advance(1ms);
    EXPECT_EQ(h.answers(), (Lines{"ack 1"}));

    h.send(2, PatchPayload{{PatchOp::create(100, "cont", 0, 0)}});
    // Frame 3 creates 101 under 100, a node that only frame 2 creates, so its success depends on
    // frame 2 having been applied.
    h.send(3, PatchPayload{{PatchOp::create(101, "cont", 100, 0)}});
    EXPECT_EQ(h.answers(), (Lines{"ack 3"}));  // the withheld one is still applied
    EXPECT_TRUE(h.device.tree(PageSlot::current).contains(101));
    h.device.releaseWithheldAcks();
    EXPECT_EQ(h.answers(), (Lines{"ack 2"}));

    // A refused frame is not applied, so the chunk after it finds no transfer.
    h.send(4, AssetBeginPayload{16, 8, "rgb565le:2x2"});
    h.send(5, AssetChunkPayload{16, 0, {1, 2}});
    EXPECT_EQ(h.answers(), (Lines{"rejected 4 op 0: busy", "ack 4",
                                  "rejected 5 op 0: asset 16 was not begun", "ack 5"}));
}

TEST(EmulatedDevice, AssemblesImageAssetsAndChecksThem) {
    Harness h;
    const std::vector<uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2x2 with alpha
    // Four pixels at 2 bytes of colour and 1 of alpha make the 12 bytes announced. The chunks must
    // follow each other without a gap: 5 bytes at 0, then 7 at 5. The checksum covers the whole
    // image, not a chunk.
    h.send(1, AssetBeginPayload{16, 12, "rgb565a8le:2x2"});
    h.send(2, AssetChunkPayload{16, 0, {pixels.begin(), pixels.begin() + 5}});
    h.send(3, AssetChunkPayload{16, 5, {pixels.begin() + 5, pixels.end()}});
    h.send(4, AssetEndPayload{16, crc32(pixels)});
    EXPECT_EQ(h.answers(), (Lines{"ack 1", "ack 2", "ack 3", "ack 4"}));
    ASSERT_NE(h.device.assets().find(16), nullptr);
    EXPECT_EQ(h.device.assets().find(16)->bytes, pixels);
    EXPECT_TRUE(h.device.assets().find(16)->alpha);

    struct Case {
        std::vector<Frame::Payload> frames;
        std::string reason;
    };
    // In each row the last frame is the one refused; the frames before it bring the transfer to
    // the state that the failure needs. All rows but the last use asset 17, so a new begin must
    // work after a transfer that failed or was left half done. Without alpha, 2x2 takes 4 x 2 = 8
    // bytes, which is why 9 do not fit.
    const Case kCases[] = {
        {{AssetBeginPayload{17, 8, "rgb565le:2x2"},
          AssetChunkPayload{17, 0, {1, 2, 3, 4, 5, 6, 7, 8}}, AssetEndPayload{17, 0xDEADBEEF}},
         "asset 17: CRC-32 mismatch"},
        {{AssetBeginPayload{17, 8, "rgb565le:2x2"}, AssetChunkPayload{17, 2, {1, 2}}},
         "asset 17: chunk at 2, expected 0"},
        {{AssetBeginPayload{17, 8, "rgb565le:2x2"},
          AssetChunkPayload{17, 0, std::vector<uint8_t>(9, 1)}},
         "asset 17: chunk runs past 8 bytes"},
        {{AssetBeginPayload{17, 8, "rgb565le:2x2"}, AssetEndPayload{17, 0}},
         "asset 17 is incomplete: 0 of 8 bytes"},
        {{AssetBeginPayload{17, 9, "rgb565le:2x2"}}, "asset 17: 9 bytes do not fit rgb565le:2x2"},
        {{AssetBeginPayload{17, 8, "png:2x2"}}, "unknown image format \"png:2x2\""},
        {{AssetEndPayload{18, 0}}, "asset 18 was not begun"},
    };
    for (const auto& c : kCases) {
        uint16_t q = 100;
        for (const auto& payload : c.frames) h.send(q++, payload);
        Lines answers = h.answers();
        ASSERT_GE(answers.size(), 2u);
        // After the loop q is one past the last frame, so q - 1 is the number of the refused one.
        // The final two lines are its rejection and its acknowledgement, in that order.
        EXPECT_EQ(answers[answers.size() - 2],
                  "rejected " + std::to_string(q - 1) + " op 0: " + c.reason);
        EXPECT_EQ(h.device.assets().find(17), nullptr) << c.reason;
    }
    EXPECT_NE(h.device.assets().find(16), nullptr);
}

TEST(EmulatedDevice, RecordsTrafficWithItsTimeAndSendsWhatItIsTold) {
    Harness h;
    const MonoTime start = h.clock.now();
    h.send(1, HidEmitPayload{HidReport::keyboard, 8, {4}});
    h.clock.advance(40ms);
    h.send(2, HidEmitPayload{HidReport::consumer, 0, {0xCD}});
    const uint8_t noise[] = {0x05, 0x11, 0x00};
    h.device.receive(noise);

    ASSERT_EQ(h.device.hidReports().size(), 2u);
    EXPECT_EQ(h.device.hidReports()[1].at - start, 40ms);
    EXPECT_EQ(h.device.hidReports()[1].frame.get<HidEmitPayload>()->keys,
              (std::vector<uint16_t>{0xCD}));
    EXPECT_EQ(h.device.received(MessageType::hidEmit).size(), 2u);
    EXPECT_EQ(h.device.dropped().size(), 1u);
    // Discards what came back so far, so the next call lists just what the device sends unasked. A
    // tap counts twice there, as a down and an up.
    h.answers();

    h.device.tap(240, 160);
    h.device.sendButton(1, ButtonPhase::down);
    h.device.sendLog(DeviceLogLevel::warn, "low memory");
    h.device.sendGarbage(noise);
    h.device.sendHello();
    EXPECT_EQ(h.answers(), (Lines{"touch", "touch", "button", "log", "hello"}));
    EXPECT_EQ(h.device.sent(MessageType::touch)[1].get<TouchPayload>()->phase, TouchPhase::up);
}

// A swipe as touches, and the device's own page turn when it holds the page
// on that side: the pages shift one slot and the generation goes up.
TEST(EmulatedDevice, SwipesReportTheTouchAndTurnToAHeldPage) {
    Harness h;
    auto page = [&h](uint16_t q, PageSlot slot, uint32_t id) {
        h.send(q, PagePatchPayload{slot, 0, {PatchOp::create(id, "cont", 0, 0)}});
    };
    // Reads the device's full record of touches, not the drained frames, so the indexes below
    // count from the first swipe of the test.
    auto touches = [&h] {
        std::vector<std::string> lines;
        for (const auto& frame : h.device.sent(MessageType::touch)) {
            auto* t = frame.get<TouchPayload>();
            lines.push_back(std::string(caseName(t->phase)) + " " + std::to_string(t->x) + "," +
                            std::to_string(t->y));
        }
        return lines;
    };
    page(1, PageSlot::current, 100);
    page(2, PageSlot::next, 200);
    h.answers();

    h.device.swipe(SwipeDirection::left);
    // A swipe is one down, three moves and one up over 200 pixels. The offsets are thirds with the
    // fraction cut: 340 - 66 = 274, 340 - 133 = 207, 340 - 200 = 140.
    EXPECT_EQ(touches(), (Lines{"down 340,308", "move 274,308", "move 207,308", "move 140,308",
                                "up 140,308"}));
    ASSERT_FALSE(h.out.empty());
    EXPECT_EQ(*h.out.back().get<PageTurnPayload>(), (PageTurnPayload{PageSlot::next, 1}));
    EXPECT_TRUE(h.device.tree(PageSlot::current).contains(200));
    EXPECT_TRUE(h.device.tree(PageSlot::previous).contains(100));
    EXPECT_EQ(h.device.tree(PageSlot::next).size(), 1u);  // the root alone, to be refilled
    h.answers();

    // Nothing held on the right of the new page: the touch alone.
    h.device.swipe(SwipeDirection::left);
    EXPECT_EQ(h.answers(), (Lines(5, "touch")));
    // Back to the page on the left.
    h.device.swipe(SwipeDirection::right);
    EXPECT_EQ(h.device.sent(MessageType::pageTurn).back().get<PageTurnPayload>()->slot,
              PageSlot::previous);
    // Two swipes turned the page, so the generation is 2; the one in between found no page and did
    // not raise it.
    EXPECT_EQ(h.device.pageGeneration(), 2);
    EXPECT_TRUE(h.device.tree(PageSlot::current).contains(100));
    EXPECT_TRUE(h.device.tree(PageSlot::next).contains(200));
    h.answers();

    // Grids are the app's to turn; a swipe starting in the page's guard is not the device's.
    page(3, PageSlot::previous, 300);
    // The guard covers y from 300 to 319 over the full width, and horizontal swipes start at y
    // 308, inside it. Pages are held on both sides by now, so without the guard the right and left
    // swipes would turn.
    h.send(4, PageGuardPayload{PageSlot::current, 2, 0, 300, 480, 20});
    h.device.swipe(SwipeDirection::up);
    h.device.swipe(SwipeDirection::down);
    h.device.swipe(SwipeDirection::right);
    h.device.swipe(SwipeDirection::left);
    EXPECT_EQ(h.device.sent(MessageType::pageTurn).size(), 2u);
    // Three swipes of five touches came before, so index 15 is the down of the upward swipe and 18
    // its last move, at 260 - 200 = 60.
    EXPECT_EQ(touches()[15], "down 240,260");  // up: from low to high on the panel
    EXPECT_EQ(touches()[18], "move 240,60");

    h.device.reboot();
    EXPECT_EQ(h.device.pageGeneration(), 0);
}

}  // namespace
}  // namespace tarn
