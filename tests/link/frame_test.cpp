/*
 * Pins the wire format of link messages: a three-entry map holding type code "t", sequence number
 * "q" and payload "p". Payload maps are checked byte for byte on their own, then whole frames are
 * encoded, decoded and compared. Hand-written byte strings drive the failure tests, which also fix
 * the order in which the decoder checks things. Further tests hold list limits, message codes and
 * enumeration ranges in place, and a round trip covers each message kind. A change to a field,
 * code or limit therefore usually touches several tables here.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include <set>

#include "link/msgpack_reader.h"
#include "link/msgpack_writer.h"
#include "link_test_util.h"

namespace tarn {
namespace {

using test::hex;
using test::toHex;

// std::visit picks the encodePayload overload for the type held by the variant; the envelope with
// "t" and "q" is not written.
std::string encodedPayload(const Frame::Payload& payload) {
    MsgpackWriter w;
    std::visit([&](const auto& p) { encodePayload(p, w); }, payload);
    return toHex(w.data());
}

// Only the type held by like matters, its values are ignored. The type has to come from outside
// because payload maps do not name it: SnapshotRequestPayload{5} and FwAbortPayload{5} are both 81
// a2 69 64 cd 00 05.
Frame::Payload decodedPayload(const Frame::Payload& like, const std::vector<uint8_t>& bytes) {
    MsgpackReader r(bytes);
    return std::visit(
        [&](const auto& p) -> Frame::Payload {
            return decodePayload<std::decay_t<decltype(p)>>(r);
        },
        like);
}

// The bytes of a frame with sequence 1 around a payload map written by hand.
std::vector<uint8_t> frameAround(uint8_t code, std::string_view payloadHex) {
    auto bytes = hex("83 a1 74 cc 00 a1 71 cd 00 01 a1 70");
    // Index 4 is the value byte after 83 a1 74 cc. The template ends with key "p", so whatever
    // payloadHex holds, even a truncated map, stands where the payload is read.
    bytes[4] = code;
    const auto payload = hex(payloadHex);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A decode that succeeds yields "no error", which matches none of the expected descriptions, so
// bytes wrongly accepted show up as a plain mismatch.
std::string decodeError(const std::vector<uint8_t>& bytes) {
    auto result = Frame::decode(bytes);
    return result ? "no error" : result.error().description();
}

// Remove operations with ids 0 to n - 1; the tests using them care about the number of operations,
// not their content.
std::vector<PatchOp> ops(size_t n) {
    std::vector<PatchOp> out;
    for (size_t i = 0; i < n; ++i) out.push_back(PatchOp::remove(uint32_t(i)));
    return out;
}

TEST(MessagePayloads, EncodeToTheExactMaps) {
    // Keys are written in a fixed order and integers keep their field's width however small the
    // value: 240 is cd 00 f0, and gen 7 is cd 00 07, not 07. Widths differ between messages that
    // look alike: the id of an asset chunk is a uint32 (ce 00 00 00 02), that of snapshot and
    // firmware chunks a uint16 (cd 00 02).
    const std::pair<Frame::Payload, const char*> cases[] = {
        {TouchPayload{240, 160, TouchPhase::down},
         "83 a1 78 cd 00 f0 a1 79 cd 00 a0 a5 70 68 61 73 65 cc 00"},
        {HidEmitPayload{HidReport::keyboard, 8, {4}},
         "83 a6 72 65 70 6f 72 74 cc 00 a4 6d 6f 64 73 cc 08 a4 6b 65 79 73 91 cd 00 04"},
        {HidEmitPayload{HidReport::consumer, 0, {}},
         "83 a6 72 65 70 6f 72 74 cc 01 a4 6d 6f 64 73 cc 00 a4 6b 65 79 73 90"},
        {BacklightPayload{80}, "81 a5 6c 65 76 65 6c cc 50"},
        {GridIndicatorPayload{3, 1, 7},
         "83 a5 67 72 69 64 73 cd 00 03 a5 69 6e 64 65 78 cd 00 01 a3 67 65 6e cd 00 07"},
        {HelloPayload{"0.6.1", 1, 480, 320, 1048576},
         "85 a2 66 77 a5 30 2e 36 2e 31 a2 70 76 cd 00 01 a2 70 77 cd 01 e0 a2 70 68 cd 01 40"
         " a5 70 73 72 61 6d ce 00 10 00 00"},
        {HelloAckPayload{1, true, ""}, "83 a2 70 76 cd 00 01 a2 6f 6b c3 a3 6d 73 67 a0"},
        {HelloAckPayload{1, false, "x"}, "83 a2 70 76 cd 00 01 a2 6f 6b c2 a3 6d 73 67 a1 78"},
        {SnapshotChunkPayload{2, 16, {0xab}},
         "83 a2 69 64 cd 00 02 a6 6f 66 66 73 65 74 ce 00 00 00 10 a4 64 61 74 61 c4 01 ab"},
        {FwChunkPayload{2, 16, {0xab}},
         "83 a2 69 64 cd 00 02 a6 6f 66 66 73 65 74 ce 00 00 00 10 a4 64 61 74 61 c4 01 ab"},
        {AssetChunkPayload{2, 16, {0xab}},
         "83 a2 69 64 ce 00 00 00 02 a6 6f 66 66 73 65 74 ce 00 00 00 10 a4 64 61 74 61 c4 01 ab"},
        {SnapshotBeginPayload{1, 480, 320, SnapshotFormat::rgb565Packbits, 9},
         "85 a2 69 64 cd 00 01 a1 77 cd 01 e0 a1 68 cd 01 40 a6 66 6f 72 6d 61 74 cc 00"
         " a4 73 69 7a 65 ce 00 00 00 09"},
        {PagePatchPayload{PageSlot::chrome, 2, {}},
         "83 a4 73 6c 6f 74 cc 03 a3 67 65 6e cd 00 02 a3 6f 70 73 90"},
        {AckPayload{5}, "81 a3 73 65 71 cd 00 05"},
        {PingPayload{5}, "81 a5 6e 6f 6e 63 65 cd 00 05"},
        {SnapshotRequestPayload{5}, "81 a2 69 64 cd 00 05"},
        {FwAbortPayload{5}, "81 a2 69 64 cd 00 05"},
    };
    // Each row is used both ways, so a mistake made alike in encoder and decoder cannot cancel
    // itself out.
    for (const auto& [payload, bytes] : cases) {
        EXPECT_EQ(encodedPayload(payload), bytes);
        EXPECT_EQ(decodedPayload(payload, hex(bytes)), payload) << bytes;
    }
}

TEST(Frame, EncodesTheEnvelopeAroundThePayload) {
    // Two different bytes in 0x0102 make the byte order visible: the high byte goes first, as cd
    // 01 02. The code of ping, 13, appears as cc 0d.
    const Frame ping{0x0102, PingPayload{0x0102}};
    EXPECT_EQ(toHex(*ping.encode()),
              "83 a1 74 cc 0d a1 71 cd 01 02 a1 70 81 a5 6e 6f 6e 63 65 cd 01 02");

    // Decodes bytes written by hand, not the encoder's output, with sequence number 0 as a valid
    // value.
    const auto ack =
        Frame::decode(hex("83 a1 74 cc 04 a1 71 cd 00 00 a1 70 81 a3 73 65 71 cd 00 05"));
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, (Frame{0, AckPayload{5}}));
}

TEST(Frame, IgnoresBytesAfterACompleteFrame) {
    // The ack payload ends at cd 00 05. Of the three bytes after it, c1 is a tag that MessagePack
    // never assigns, so the decoder has to stop at the end of the payload map.
    auto bytes = hex("83 a1 74 cc 04 a1 71 cd 00 00 a1 70 81 a3 73 65 71 cd 00 05 ff 00 c1");
    EXPECT_EQ(Frame::decode(bytes).value(), (Frame{0, AckPayload{5}}));
}

// Holds bytes, not hexadecimal text, because some cases come from hex() and others from
// frameAround().
struct FrameFailure {
    std::vector<uint8_t> bytes;
    const char* description;
};

TEST(Frame, DecodingFailsWithTheFirstFaultFound) {
    // Many inputs contain a second fault or stop early, to show which check comes first. In 82 a1
    // 74 the entry count is refused before the cut-off key is noticed; in 83 a1 74 cc 00 ff the
    // type code is refused before the ff where key "q" belongs. List counts are checked before any
    // element is read: 97 announces seven keys and dc 00 41 announces 65 operations, yet the error
    // is the limit, not the end of the buffer.
    const FrameFailure cases[] = {
        {hex(""), "unexpected end of buffer"},
        {hex("93"), "expected map header, got tag 0x93"},
        {hex("84 a1 74 cc 04 a1 71 cd 00 00 a1 70 81 a3 73 65 71 cd 00 05 a1 78 c3"),
         "Frame: expected 3 fields, got 4"},
        {hex("82 a1 74"), "Frame: expected 3 fields, got 2"},
        {hex("83 a1 71 cd 00 00 a1 74 cc 04"), "expected key \"t\", got \"q\""},
        {hex("83 a1 74 cc 00 ff"), "MessageType: unknown value 0"},
        {hex("83 a1 74 cc 1e ff"), "MessageType: unknown value 30"},
        {hex("83 a1 74 cc ff"), "MessageType: unknown value 255"},
        {hex("83 a1 74 0d a1 71 cd 00 00"), "expected uint8, got tag 0xd"},
        {hex("83 a1 74 cc 0d a1 71 cc 05"), "expected uint16, got tag 0xcc"},
        {hex("83 a1 74 cc 0d a1 71 cd 00 05 a1 78"), "expected key \"p\", got \"x\""},
        {hex("83 a1 74 cc 0d a1 71 cd 00 05 a1 70"), "unexpected end of buffer"},
        {frameAround(1,
                     "85 a2 66 77 a5 30 2e 36 2e 31 a2 70 76 cd 00 01 a2 70 77 cd 01 e0"
                     " a2 70 68 cd 01 40 a5 70 73 72 61 6d cd 00 10"),
         "expected uint32, got tag 0xcd"},
        {frameAround(1, "85 a2 66 77 a5 30 2e 36 2e 31 a2 70 76 01"),
         "expected uint16, got tag 0x1"},
        {frameAround(1, "85 a2 70 76 cd 00 01"), "expected key \"fw\", got \"pv\""},
        {frameAround(4, "82 a3 73 65 71 cd 00 05"), "AckPayload: expected 1 fields, got 2"},
        {frameAround(16, "82"), "SnapshotChunkPayload: expected 3 fields, got 2"},
        {frameAround(4, "c0"), "expected map header, got tag 0xc0"},
        {frameAround(2, "83 a1 78 cd 00 f0 a1 79 cd 00 a0 a5 70 68 61 73 65 cc 04"),
         "TouchPhase: unknown value 4"},
        {frameAround(25, "82 a4 73 6c 6f 74 cc 06"), "PageSlot: unknown value 6"},
        {frameAround(15,
                     "85 a2 69 64 cd 00 01 a1 77 cd 01 e0 a1 68 cd 01 40"
                     " a6 66 6f 72 6d 61 74 cc 01"),
         "SnapshotFormat: unknown value 1"},
        {frameAround(5, "82 a5 6c 65 76 65 6c cc 04"), "LogLevel: unknown value 4"},
        {frameAround(3, "82 a2 69 64 cd 00 01 a5 70 68 61 73 65 cc 02"),
         "ButtonPhase: unknown value 2"},
        {frameAround(11, "83 a6 72 65 70 6f 72 74 cc 02"), "HidReport: unknown value 2"},
        {frameAround(23, "84 a2 69 64 cd 00 01 a5 73 74 61 74 65 cc 03"),
         "FirmwareState: unknown value 3"},
        {frameAround(11,
                     "83 a6 72 65 70 6f 72 74 cc 00 a4 6d 6f 64 73 cc 08 a4 6b 65 79 73 91 cc 04"),
         "expected uint16, got tag 0xcc"},
        {frameAround(11, "83 a6 72 65 70 6f 72 74 cc 00 a4 6d 6f 64 73 cc 08 a4 6b 65 79 73 97"),
         "keys: exceeds max count 6"},
        {frameAround(7, "81 a3 6f 70 73 dc 00 41"), "ops: exceeds max count 64"},
        {frameAround(24, "83 a4 73 6c 6f 74 cc 00 a3 67 65 6e cd 00 01 a3 6f 70 73 dc 00 41"),
         "ops: exceeds max count 64"},
        {frameAround(7, "81 a3 6f 70 73 91 80"), "PatchOp: empty map"},
        {frameAround(6, "83 a2 70 76 cd 00 01 a2 6f 6b 01"), "expected bool, got tag 0x1"},
        {frameAround(
             9,
             "83 a2 69 64 ce 00 00 00 02 a6 6f 66 66 73 65 74 ce 00 00 00 10 a4 64 61 74 61 a1 61"),
         "expected bin, got tag 0xa1"},
        {frameAround(5, "82 a5 6c 65 76 65 6c cc 01 a4 74 65 78 74 c4 00"),
         "expected str, got tag 0xc4"},
        {frameAround(7, "81 a3 6f 70 73 81"), "expected array header, got tag 0x81"},
        {frameAround(13, "81 a5 6e 6f 6e 63 65 cd 00"), "unexpected end of buffer"},
    };
    // The input is printed as hexadecimal because several rows share a description and could not
    // be told apart by it.
    for (const auto& c : cases) EXPECT_EQ(decodeError(c.bytes), c.description) << toHex(c.bytes);
}

TEST(Frame, ListMaximaHoldInBothDirections) {
    // The largest lists that must still pass: 64 operations in either kind of patch and 6 keys in
    // a HID report.
    const Frame atMost[] = {
        {1, PatchPayload{ops(64)}},
        {1, PagePatchPayload{PageSlot::next, 3, ops(64)}},
        {1, HidEmitPayload{HidReport::keyboard, 0, {1, 2, 3, 4, 5, 6}}},
    };
    for (const auto& frame : atMost) {
        const auto bytes = frame.encode();
        ASSERT_TRUE(bytes);
        EXPECT_EQ(Frame::decode(*bytes).value(), frame);
    }
    // One element above each limit: 65 operations, 7 keys, 17 properties. The encoder has to
    // refuse them itself, with the description the decoder gives for operations and keys. The last
    // row puts its fault inside a single operation, so an error from a nested list must also reach
    // the result of encode.
    const std::pair<Frame, const char*> over[] = {
        {{1, PatchPayload{ops(65)}}, "ops: exceeds max count 64"},
        {{1, PagePatchPayload{PageSlot::next, 3, ops(65)}}, "ops: exceeds max count 64"},
        {{1, HidEmitPayload{HidReport::keyboard, 0, {1, 2, 3, 4, 5, 6, 7}}},
         "keys: exceeds max count 6"},
        {{1, PatchPayload{{PatchOp::setProps(
                 1, std::vector<PropEntry>(17, {"x", PropValue::int32(1)}))}}},
         "props: exceeds max count 16"},
    };
    for (const auto& [frame, description] : over) {
        const auto bytes = frame.encode();
        // ASSERT rather than EXPECT, since the next line reads error(), which needs a failed
        // result.
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().description(), description);
    }
}

TEST(MessageType, CodesRunFromOneToTwentyNine) {
    EXPECT_FALSE(messageTypeFromCode(0));
    // The counter is an int on purpose: a uint8_t would wrap from 255 to 0 and the loop up to 255
    // below would never end.
    for (int code = 1; code <= 29; ++code)
        EXPECT_EQ(static_cast<int>(*messageTypeFromCode(uint8_t(code))), code);
    for (int code = 30; code <= 255; ++code) EXPECT_FALSE(messageTypeFromCode(uint8_t(code)));
    EXPECT_EQ(messageTypeName(MessageType::hello), "hello");
    EXPECT_EQ(messageTypeName(MessageType::snapshotChunk), "snapshotChunk");
    EXPECT_EQ(messageTypeName(MessageType::gridIndicator), "gridIndicator");
    // These numbers travel on the wire as "t", so inserting a message type in the middle would
    // shift the later ones; a new type belongs after 29, and the ranges above move with it.
    EXPECT_EQ(static_cast<int>(MessageType::gridIndicator), 29);
    EXPECT_EQ(static_cast<int>(MessageType::fwStatus), 23);
}

TEST(MessageType, SmallEnumerationsEndAtTheirLastCase) {
    // Values start at 0, so the first refused number equals the count of cases: PageSlot has 0 to
    // 5 and refuses 6. Adding a case means moving the bound here and in the decoding failures
    // above, where the same values are expected to be unknown.
    EXPECT_FALSE(enumFromRaw<PageSlot>(6));
    EXPECT_EQ(enumFromRaw<PageSlot>(5), PageSlot::down);
    EXPECT_FALSE(enumFromRaw<TouchPhase>(4));
    EXPECT_FALSE(enumFromRaw<SnapshotFormat>(1));
    EXPECT_FALSE(enumFromRaw<PatchOpKind>(5));
    EXPECT_FALSE(enumFromRaw<PropValueKind>(4));
    EXPECT_EQ(caseName(FirmwareState::verified), "verified");
    EXPECT_EQ(caseName(HidReport::consumer), "consumer");
}

// One frame of every kind, with boundary values: empty texts and lists,
// full lists, the widest integers and the sequence numbers at the wrap.
std::vector<std::pair<Frame, MessageType>> everyKind() {
    // 64 operations, the most a patch may carry, with all five kinds taking turns: i % 5 gives 13
    // each of create, remove, move and setProps, and 12 of setText.
    const std::vector<PatchOp> fullOps = [] {
        std::vector<PatchOp> out;
        std::vector<PropEntry> sixteen;
        // Sixteen entries, "p0" to "p15", fill a property list to its limit.
        for (int i = 0; i < 16; ++i)
            sixteen.push_back({"p" + std::to_string(i), PropValue::color(0xffffff)});
        for (int i = 0; i < 64; ++i) {
            switch (i % 5) {
                case 0:
                    out.push_back(PatchOp::create(uint32_t(i), "cont", 0xffffffff, 65535));
                    break;
                case 1:
                    out.push_back(PatchOp::remove(uint32_t(i)));
                    break;
                case 2:
                    out.push_back(PatchOp::move(uint32_t(i), 0, 0));
                    break;
                case 3:
                    out.push_back(PatchOp::setProps(uint32_t(i), sixteen));
                    break;
                default:
                    // 300 bytes do not fit a one-byte length, so the string needs the header with
                    // a 16-bit length.
                    out.push_back(PatchOp::setText(uint32_t(i), std::string(300, 'w')));
                    break;
            }
        }
        return out;
    }();
    // Longer than 255 bytes, so chunks carrying it need the binary header with a 16-bit length;
    // the empty asset chunk below covers the short form.
    const std::vector<uint8_t> bytes(1000, 0xa5);
    using M = MessageType;
    // The type beside each frame is written out by hand, so the test can compare it with what the
    // frame derives from its payload. Hello, patch and asset chunk appear twice, once empty and
    // once filled. Sequence numbers 0 and 65535 are the two ends of the uint16 range.
    return {
        {{0, HelloPayload{"", 0, 0, 0, 0}}, M::hello},
        {{65535, HelloPayload{"0.6.1", 65535, 480, 320, 4294967295u}}, M::hello},
        {{1, TouchPayload{0, 65535, TouchPhase::cancel}}, M::touch},
        {{2, ButtonPayload{65535, ButtonPhase::up}}, M::button},
        {{3, AckPayload{65535}}, M::ack},
        {{4, LogPayload{DeviceLogLevel::error, "boot \xe2\x9c\x93"}}, M::log},
        {{5, HelloAckPayload{TarnUSB::protocolVersion, true, ""}}, M::helloAck},
        {{6, PatchPayload{}}, M::patch},
        {{6, PatchPayload{fullOps}}, M::patch},
        {{7, AssetBeginPayload{4294967295u, 20480, "rgb565a8le:28x28"}}, M::assetBegin},
        {{8, AssetChunkPayload{7, 1024, bytes}}, M::assetChunk},
        {{8, AssetChunkPayload{7, 0, {}}}, M::assetChunk},
        {{9, AssetEndPayload{7, 0xcbf43926}}, M::assetEnd},
        {{10, HidEmitPayload{HidReport::consumer, 255, {0xe9, 0xea, 0xcd, 0xb5, 0xb6, 0xffff}}},
         M::hidEmit},
        {{11, BacklightPayload{255}}, M::backlight},
        {{12, PingPayload{65535}}, M::ping},
        {{13, SnapshotRequestPayload{1}}, M::snapshotRequest},
        {{14, SnapshotBeginPayload{1, 480, 320, SnapshotFormat::rgb565Packbits, 307200}},
         M::snapshotBegin},
        {{15, SnapshotChunkPayload{1, 4294967295u, bytes}}, M::snapshotChunk},
        {{16, SnapshotEndPayload{1, true, 1}}, M::snapshotEnd},
        {{17, OrientationPayload{true}}, M::orientation},
        {{18, FwBeginPayload{3, 1 << 20, "0.7.0", std::vector<uint8_t>(32, 0x11)}}, M::fwBegin},
        {{19, FwChunkPayload{3, 4096, bytes}}, M::fwChunk},
        {{20, FwEndPayload{3, 0xffffffff}}, M::fwEnd},
        {{21, FwAbortPayload{3}}, M::fwAbort},
        {{22, FwStatusPayload{3, FirmwareState::error, 4096, "bad image"}}, M::fwStatus},
        {{23, PagePatchPayload{PageSlot::down, 65535, fullOps}}, M::pagePatch},
        {{24, PageTurnPayload{PageSlot::previous, 9}}, M::pageTurn},
        {{25, PageGuardPayload{PageSlot::current, 1, 10, 20, 460, 65535}}, M::pageGuard},
        {{26, RejectedPayload{25, 63, "unknown node 7"}}, M::rejected},
        {{27, PageIndicatorPayload{5, 4, false, 0}}, M::pageIndicator},
        {{28, GridIndicatorPayload{1, 0, 65535}}, M::gridIndicator},
    };
}

TEST(Frame, EveryKindRoundTrips) {
    std::set<MessageType> seen;
    for (const auto& [frame, type] : everyKind()) {
        EXPECT_EQ(frame.messageType(), type);
        const auto bytes = frame.encode();
        // Ends the test on failure, because the lines below dereference the result.
        ASSERT_TRUE(bytes) << messageTypeName(type);
        // The four bytes before it, 83 a1 74 cc, are the same in every frame, so the type code is
        // always at index 4.
        EXPECT_EQ((*bytes)[4], static_cast<uint8_t>(type));
        const auto decoded = Frame::decode(*bytes);
        ASSERT_TRUE(decoded) << messageTypeName(type) << ": " << decoded.error().description();
        EXPECT_EQ(*decoded, frame) << messageTypeName(type);
        EXPECT_EQ(decoded->sequence(), frame.q);
        // Encoding the decoded frame again must give identical bytes, which catches a field that
        // compares equal but is written in another form.
        EXPECT_EQ(*decoded->encode(), *bytes) << "encoding is deterministic";
        seen.insert(type);
    }
    // The set ignores repeated kinds, so 29 means that none is missing from everyKind(). A new
    // message type needs a row there and a higher number here.
    EXPECT_EQ(seen.size(), 29u);
}

}  // namespace
}  // namespace tarn
