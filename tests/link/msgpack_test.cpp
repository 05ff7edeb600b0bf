/*
 * Fixes the MessagePack subset the link uses, first by the exact bytes MsgpackWriter produces,
 * then by what MsgpackReader accepts and refuses. Lengths take the shortest header that fits,
 * while integers carry the tag of their declared width, and the reader insists on that tag. Reader
 * faults arrive as a thrown MsgpackError, which thrownBy turns into its description for
 * comparison. Those descriptions are part of what is tested, since the frame tests expect the same
 * texts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "link/msgpack_reader.h"
#include "link/msgpack_writer.h"
#include "link_test_util.h"

namespace tarn {
namespace {

using test::hex;
using test::thrownBy;
using test::toHex;

std::string repeated(char c, size_t n) {
    return std::string(n, c);
}

// The first bytes a writer produces, for forms whose payload is long.
std::string head(const MsgpackWriter& w, size_t n) {
    // Works on a copy, so the writer's buffer stays whole. The min keeps resize from padding short
    // output with zeros: a missing byte then shows as a shorter text.
    auto bytes = w.data();
    bytes.resize(std::min(n, bytes.size()));
    return toHex(bytes);
}

// The function takes the writer by reference, so one table can mix calls with different argument
// types; what only labels a failure.
struct WriteCase {
    const char* what;
    std::function<void(MsgpackWriter&)> write;
    const char* bytes;  // the first bytes written
};

TEST(MsgpackWriter, WritesTheShortestHeaderAndAlwaysTheIntegerTag) {
    // Rows sit on both sides of each size step: 15 map entries fit in the tag (8f), 16 need two
    // length bytes (de 00 10), 65536 need four (df 00 01 00 00). Integers do not shrink this way:
    // 5 as uint16 is cd 00 05. A trailing 61 or 07 is the first body byte and shows that the
    // header ends where expected.
    const WriteCase cases[] = {
        {"map 0", [](auto& w) { w.writeMapHeader(0); }, "80"},
        {"map 15", [](auto& w) { w.writeMapHeader(15); }, "8f"},
        {"map 16", [](auto& w) { w.writeMapHeader(16); }, "de 00 10"},
        {"map 65535", [](auto& w) { w.writeMapHeader(65535); }, "de ff ff"},
        {"map 65536", [](auto& w) { w.writeMapHeader(65536); }, "df 00 01 00 00"},
        {"array 15", [](auto& w) { w.writeArrayHeader(15); }, "9f"},
        {"array 16", [](auto& w) { w.writeArrayHeader(16); }, "dc 00 10"},
        {"array 4294967295", [](auto& w) { w.writeArrayHeader(4294967295); }, "dd ff ff ff ff"},
        {"empty string", [](auto& w) { w.writeString(""); }, "a0"},
        {"string 31", [](auto& w) { w.writeString(repeated('a', 31)); }, "bf 61"},
        {"string 32", [](auto& w) { w.writeString(repeated('a', 32)); }, "d9 20 61"},
        {"string 256", [](auto& w) { w.writeString(repeated('a', 256)); }, "da 01 00 61"},
        {"string 65536", [](auto& w) { w.writeString(repeated('a', 65536)); }, "db 00 01 00 00 61"},
        {"empty binary", [](auto& w) { w.writeBinary({}); }, "c4 00"},
        {"binary 256", [](auto& w) { w.writeBinary(std::vector<uint8_t>(256, 7)); }, "c5 01 00 07"},
        {"binary 65536", [](auto& w) { w.writeBinary(std::vector<uint8_t>(65536, 7)); },
         "c6 00 01 00 00 07"},
        {"false", [](auto& w) { w.writeBool(false); }, "c2"},
        {"true", [](auto& w) { w.writeBool(true); }, "c3"},
        {"uint8 5", [](auto& w) { w.writeUInt8(5); }, "cc 05"},
        {"uint16 5", [](auto& w) { w.writeUInt16(5); }, "cd 00 05"},
        {"uint32 0x01020304", [](auto& w) { w.writeUInt32(0x01020304); }, "ce 01 02 03 04"},
        {"int8 -1", [](auto& w) { w.writeInt8(-1); }, "d0 ff"},
        {"int16 -2", [](auto& w) { w.writeInt16(-2); }, "d1 ff fe"},
        {"int32 -2", [](auto& w) { w.writeInt32(-2); }, "d2 ff ff ff fe"},
        {"int32 12", [](auto& w) { w.writeInt32(12); }, "d2 00 00 00 0c"},
    };
    for (const auto& c : cases) {
        MsgpackWriter w;
        c.write(w);
        // Parsed only for its length, which tells how many leading bytes to compare; what the
        // writer puts after them is not looked at here.
        const auto expected = hex(c.bytes);
        EXPECT_EQ(head(w, expected.size()), c.bytes) << c.what;
    }
}

TEST(MsgpackWriter, StringAndBinaryBodiesFollowTheirHeader) {
    MsgpackWriter w;
    w.writeString(repeated('x', 300));
    w.writeBinary(std::vector<uint8_t>(70000, 1));
    // 300 characters need a tag and two length bytes, 70000 bytes a tag and four, which gives
    // 70308 in total.
    EXPECT_EQ(w.data().size(), 3 + 300 + 5 + 70000u);
}

TEST(MsgpackReader, ReadsBackEveryForm) {
    MsgpackWriter w;
    // Headers stand alone: neither writer nor reader asks for the 70000 entries, so the next value
    // can follow at once.
    w.writeMapHeader(70000);
    w.writeArrayHeader(16);
    w.writeString(repeated('s', 300));
    // Two characters but three bytes, since string lengths count UTF-8 bytes.
    w.writeString("h\xc3\xa9");
    w.writeBinary(std::vector<uint8_t>(256, 9));
    w.writeBool(true);
    w.writeUInt8(255);
    w.writeUInt16(65535);
    w.writeUInt32(4294967295u);
    w.writeInt8(-128);
    w.writeInt16(-32768);
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would be the
    // negation of a wider type.
    w.writeInt32(-2147483647 - 1);
    const auto bytes = w.data();
    MsgpackReader r(bytes);
    EXPECT_EQ(r.readMapHeader(), 70000u);
    EXPECT_EQ(r.readArrayHeader(), 16u);
    EXPECT_EQ(r.readString(), repeated('s', 300));
    EXPECT_EQ(r.readString(), "h\xc3\xa9");
    EXPECT_EQ(r.readBinary(), std::vector<uint8_t>(256, 9));
    EXPECT_TRUE(r.readBool());
    EXPECT_EQ(r.readUInt8(), 255);
    EXPECT_EQ(r.readUInt16(), 65535);
    EXPECT_EQ(r.readUInt32(), 4294967295u);
    EXPECT_EQ(r.readInt8(), -128);
    EXPECT_EQ(r.readInt16(), -32768);
    EXPECT_EQ(r.readInt32(), -2147483647 - 1);
    // Reads must follow the order of the writes. Ending exactly at the size shows that they
    // consumed all bytes, header and body, and no more.
    EXPECT_EQ(r.position(), bytes.size());
}

struct ReadFailure {
    const char* bytes;
    std::function<void(MsgpackReader&)> read;
    const char* description;
};

TEST(MsgpackReader, RefusesFormsOutsideTheSubset) {
    // Several rows are valid MessagePack that the reader still refuses: 05 is the number 5 in
    // short form, and cd 00 05 is a 5 that would fit a uint8, but neither has the tag cc. In db ff
    // ff ff ff 61 the length claims 4294967295 bytes with one present, which must end as a plain
    // end of buffer.
    const ReadFailure cases[] = {
        {"05", [](auto& r) { r.readUInt8(); }, "expected uint8, got tag 0x5"},
        {"cc 05", [](auto& r) { r.readUInt16(); }, "expected uint16, got tag 0xcc"},
        {"cd 00 05", [](auto& r) { r.readUInt8(); }, "expected uint8, got tag 0xcd"},
        {"cd 00 10", [](auto& r) { r.readUInt32(); }, "expected uint32, got tag 0xcd"},
        {"0c", [](auto& r) { r.readInt32(); }, "expected int32, got tag 0xc"},
        {"ff", [](auto& r) { r.readInt8(); }, "expected int8, got tag 0xff"},
        {"d2 00 00 00 01", [](auto& r) { r.readInt16(); }, "expected int16, got tag 0xd2"},
        {"c0", [](auto& r) { r.readMapHeader(); }, "expected map header, got tag 0xc0"},
        {"80", [](auto& r) { r.readArrayHeader(); }, "expected array header, got tag 0x80"},
        {"c4 00", [](auto& r) { r.readString(); }, "expected str, got tag 0xc4"},
        {"a0", [](auto& r) { r.readBinary(); }, "expected bin, got tag 0xa0"},
        {"01", [](auto& r) { r.readBool(); }, "expected bool, got tag 0x1"},
        {"cb 00", [](auto& r) { r.expect(0xcc, "uint8"); }, "expected uint8, got tag 0xcb"},
        {"a1 71", [](auto& r) { r.expectKey("t"); }, "expected key \"t\", got \"q\""},
        {"cc 74", [](auto& r) { r.expectKey("t"); }, "expected str, got tag 0xcc"},
        {"d9 05 61 62 63", [](auto& r) { r.readString(); }, "unexpected end of buffer"},
        {"d9", [](auto& r) { r.readString(); }, "unexpected end of buffer"},
        {"c5 00", [](auto& r) { r.readBinary(); }, "unexpected end of buffer"},
        {"db ff ff ff ff 61", [](auto& r) { r.readString(); }, "unexpected end of buffer"},
        {"cd 00", [](auto& r) { r.readUInt16(); }, "unexpected end of buffer"},
        {"de 00", [](auto& r) { r.readMapHeader(); }, "unexpected end of buffer"},
        {"01 02", [](auto& r) { r.readBytes(3); }, "unexpected end of buffer"},
    };
    for (const auto& c : cases) {
        const auto bytes = hex(c.bytes);
        MsgpackReader r(bytes);
        // Only MsgpackError is turned into text; an exception of another type leaves thrownBy and
        // fails the test.
        EXPECT_EQ(thrownBy([&] { c.read(r); }), c.description) << c.bytes;
    }
}

TEST(MsgpackReader, EveryReadAtTheEndOfTheBufferIsUnexpectedEnd) {
    const std::function<void(MsgpackReader&)> reads[] = {
        [](auto& r) { r.readMapHeader(); }, [](auto& r) { r.readArrayHeader(); },
        [](auto& r) { r.readString(); },    [](auto& r) { r.readBinary(); },
        [](auto& r) { r.readBool(); },      [](auto& r) { r.readUInt8(); },
        [](auto& r) { r.readUInt16(); },    [](auto& r) { r.readUInt32(); },
        [](auto& r) { r.readInt8(); },      [](auto& r) { r.readInt16(); },
        [](auto& r) { r.readInt32(); },     [](auto& r) { r.expectKey("t"); },
        [](auto& r) { r.readBytes(1); },
    };
    // The key is read first, so each read starts at the end of a buffer that had content, not on
    // an empty one.
    const auto bytes = hex("a1 74");
    for (const auto& read : reads) {
        // A new reader for each case, because the position moves with every read.
        MsgpackReader r(bytes);
        r.expectKey("t");
        EXPECT_EQ(thrownBy([&] { read(r); }), "unexpected end of buffer");
    }
}

TEST(MsgpackReader, ReadsUpToTheLastByteAndRepairsBadUtf8) {
    const auto exact = hex("a3 61 62 63");
    MsgpackReader r(exact);
    EXPECT_EQ(r.readString(), "abc");

    // ff can never occur in UTF-8, and c3 opens a two-byte character that 28 cannot continue. Each
    // becomes U+FFFD (EF BF BD), while 28, the "(", is kept.
    const auto bad = hex("a5 61 ff 62 c3 28");
    MsgpackReader r2(bad);
    // The literal is split because a "b" directly after \xBD would be taken as another digit of
    // the hexadecimal escape.
    EXPECT_EQ(r2.readString(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD(");
}

TEST(MsgpackError, DescriptionsOfTheCasesReadByDecoders) {
    // The expected count comes before the one found; swapped arguments would still compile and
    // only change the text.
    EXPECT_EQ(MsgpackError::wrongFieldCount("Frame", 3, 4).description(),
              "Frame: expected 3 fields, got 4");
    EXPECT_EQ(MsgpackError::unknownEnumCase("PageSlot", 6).description(),
              "PageSlot: unknown value 6");
    EXPECT_EQ(MsgpackError::tooManyElements("ops", 64).description(), "ops: exceeds max count 64");
    EXPECT_EQ(MsgpackError::emptyVariant("PatchOp").description(), "PatchOp: empty map");
    // Tags are printed without padding, so tag 0 reads 0x0 and not 0x00.
    EXPECT_EQ(MsgpackError::unexpectedTag("uint8", 0).description(), "expected uint8, got tag 0x0");
}

}  // namespace
}  // namespace tarn
