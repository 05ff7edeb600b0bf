/*
 * Feeds FrameParser bytes as a serial line would deliver them and checks the events that come
 * back, each either a decoded Frame or a Dropped with its reason. Input is built as encoded
 * frames, COBS and a closing 0x00, or as raw bytes where a fault is wanted. The parser keeps
 * unfinished bytes between calls, so a test needs a fresh parser unless it wants that carry-over.
 * Events are mostly compared as short texts, which show kind, sequence number and drop reason in
 * order.
 */
#include "link/frame_parser.h"

#include <gtest/gtest.h>

#include <random>

#include "link/cobs.h"
#include "link_test_util.h"

namespace tarn {
namespace {

using test::hex;
using Dropped = FrameParser::Dropped;

// Must match the parser's reason word for word; 8192 bytes may wait, so it takes byte 8193 to
// cause it.
constexpr const char* kOversize = "frame exceeded 8192 bytes without a delimiter";

// A frame as it travels on the line: COBS, then the 0x00 delimiter.
std::vector<uint8_t> onTheLine(const Frame& frame) {
    auto bytes = Cobs::encode(frame.encode().value());
    bytes.push_back(0);
    return bytes;
}

// Takes raw bytes rather than a Frame, so a test can send a map that Frame::encode would never
// produce.
std::vector<uint8_t> stuffedWithDelimiter(const std::vector<uint8_t>& raw) {
    auto bytes = Cobs::encode(raw);
    bytes.push_back(0);
    return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// The payload is left out of the text, so comparisons through describe cover kind, sequence number
// and order but not field values.
std::string describe(const FrameParser::Event& e) {
    if (const auto* d = std::get_if<Dropped>(&e)) return "dropped: " + d->reason;
    return "frame " + std::string(messageTypeName(std::get<Frame>(e).messageType())) + " #" +
           std::to_string(std::get<Frame>(e).q);
}

std::vector<std::string> describeAll(const std::vector<FrameParser::Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(describe(e));
    return out;
}

TEST(FrameParser, AFrameSplitAnywhereArrivesWithItsDelimiter) {
    const Frame touch{9, TouchPayload{12, 34, TouchPhase::down}};
    const auto bytes = onTheLine(touch);
    // Both ends are included: split 0 starts with an empty piece, and split size - 1 leaves the
    // second call nothing but the delimiter. Only when the first piece holds the delimiter too may
    // the frame come from the first call.
    for (size_t split = 0; split <= bytes.size(); ++split) {
        FrameParser parser;
        const auto first = parser.feed(std::span(bytes).first(split));
        const auto second = parser.feed(std::span(bytes).subspan(split));
        if (split == bytes.size()) {
            ASSERT_EQ(first.size(), 1u);
            EXPECT_TRUE(second.empty());
            EXPECT_EQ(std::get<Frame>(first[0]), touch);
        } else {
            EXPECT_TRUE(first.empty()) << split;
            ASSERT_EQ(second.size(), 1u) << split;
            EXPECT_EQ(std::get<Frame>(second[0]), touch);
        }
        EXPECT_TRUE(parser.pending().empty());
    }
}

TEST(FrameParser, EmptyFramesAreSkippedSilently) {
    FrameParser parser;
    // Two delimiters in a row enclose no bytes, which must yield neither a frame nor a Dropped.
    EXPECT_TRUE(parser.feed(hex("00 00 00")).empty());
    EXPECT_TRUE(parser.feed({}).empty());
}

TEST(FrameParser, ABadFrameIsDroppedAndTheNextStillDecodes) {
    std::vector<uint8_t> stream;
    // A frame map without "p".
    append(stream, stuffedWithDelimiter(hex("82 a1 74 cc 04 a1 71 cd 00 00")));
    // Overhead 05 promises four more bytes before the next zero, but only 11 and 22 follow.
    append(stream, hex("05 11 22 00"));  // COBS block past the end
    append(stream, onTheLine({3, AckPayload{2}}));
    FrameParser parser;
    EXPECT_EQ(describeAll(parser.feed(stream)),
              (std::vector<std::string>{"dropped: Frame: expected 3 fields, got 2",
                                        "dropped: overhead byte points past end of frame",
                                        "frame ack #3"}));
}

TEST(FrameParser, BoundsWhatWaitsForADelimiter) {
    FrameParser parser;
    // As COBS, 0x41 is an overhead byte covering 64 data bytes, so blocks are 65 long. After 126
    // of them, at offset 8190, the next overhead has a single byte left and points past the end.
    const std::vector<uint8_t> full(8192, 0x41);
    EXPECT_TRUE(parser.feed(full).empty());
    EXPECT_EQ(parser.pending().size(), 8192u);
    // 8192 bytes are still a frame (here not a valid one).
    EXPECT_EQ(describeAll(parser.feed(hex("00"))),
              (std::vector<std::string>{"dropped: overhead byte points past end of frame"}));

    // The 8193rd byte drops everything, itself included.
    EXPECT_TRUE(parser.feed(full).empty());
    EXPECT_EQ(describeAll(parser.feed(hex("41"))),
              (std::vector<std::string>{std::string("dropped: ") + kOversize}));
    EXPECT_TRUE(parser.pending().empty());
    // Overhead 42 promises 65 bytes and none follow. That this gives an event shows the parser
    // starts afresh right after an oversize drop instead of skipping to the next delimiter.
    EXPECT_EQ(describeAll(parser.feed(hex("42 00"))),
              (std::vector<std::string>{"dropped: overhead byte points past end of frame"}));
}

// Good frames, a damaged one and an oversize run, in one recorded stream.
std::vector<uint8_t> recordedStream() {
    std::vector<uint8_t> stream = hex("00");
    append(stream, onTheLine({1, HelloPayload{"0.6.1", 1, 480, 320, 1048576}}));
    append(stream, onTheLine({2, LogPayload{DeviceLogLevel::info, "booted"}}));
    auto damaged = onTheLine({3, AckPayload{1}});
    // Index 0 is the COBS overhead, so index 6 is the a1 in front of key "q". Flipping the bit
    // makes it e1, which is no string tag, and it stays nonzero, so the frame's end does not move.
    damaged[6] ^= 0x40;
    append(stream, damaged);
    append(stream, hex("00 00"));
    // Two drops of 8193 bytes use up 16386 of these; the 3614 left reach the delimiter as a frame
    // that is not valid COBS. Hence two oversize events and one overhead event.
    append(stream, std::vector<uint8_t>(20000, 0x7f));
    append(stream, hex("00"));
    // The encoder accepts a 9000 character text, but on the line the frame passes 8192 bytes: one
    // oversize drop, then a broken remainder.
    append(stream, onTheLine({4, PatchPayload{{PatchOp::setText(7, std::string(9000, 'x'))}}}));
    append(stream, onTheLine({5, TouchPayload{240, 160, TouchPhase::up}}));
    return stream;
}

TEST(FrameParser, RandomSplitsGiveTheSameEventsAsTheWholeStream) {
    const auto stream = recordedStream();
    FrameParser whole;
    const auto expected = describeAll(whole.feed(stream));
    EXPECT_EQ(expected, (std::vector<std::string>{
                            "frame hello #1",
                            "frame log #2",
                            "dropped: expected str, got tag 0xe1",
                            std::string("dropped: ") + kOversize,
                            std::string("dropped: ") + kOversize,
                            "dropped: overhead byte points past end of frame",
                            std::string("dropped: ") + kOversize,
                            "dropped: overhead byte points past end of frame",
                            "frame touch #5",
                        }));
    // A fixed seed gives the same splits in each run, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        FrameParser parser;
        std::vector<std::string> events;
        size_t at = 0;
        while (at < stream.size()) {
            // Odd rounds take 0 to 16 bytes, even rounds up to 2999. A piece of 0 feeds an empty
            // span, and an oversize run always spans several calls because 2999 is below the
            // limit.
            const size_t n =
                std::min<size_t>(stream.size() - at, random() % (round % 2 ? 17 : 3000));
            for (auto& e : describeAll(parser.feed(std::span(stream).subspan(at, n))))
                events.push_back(e);
            at += n;
        }
        EXPECT_EQ(events, expected) << round;
    }
}

}  // namespace
}  // namespace tarn
