/*
 * Pins the wire format of PatchOp and PropValue byte for byte, along with the text of the errors
 * raised for malformed input. Valid values go through MsgpackWriter into hex, and the same bytes
 * must decode through MsgpackReader to an equal value. The reader must also stop exactly at the
 * end, since a value nested in a larger message may not eat into its neighbour. The failure tables
 * depend on the order of checks: the case code first, then the field count, then the fields in
 * sequence.
 */
#include "link/patch_op.h"

#include <gtest/gtest.h>

#include "link/msgpack_reader.h"
#include "link/msgpack_writer.h"
#include "link_test_util.h"

namespace tarn {
namespace {

using test::hex;
using test::thrownBy;
using test::toHex;

std::string encoded(const PatchOp& op) {
    MsgpackWriter w;
    op.encode(w);
    return toHex(w.data());
}

std::string encoded(const PropValue& v) {
    MsgpackWriter w;
    v.encode(w);
    return toHex(w.data());
}

// Builds n entries with distinct keys: props(2) gives k0 = 0 and k1 = 1, so a swapped or dropped
// entry breaks equality.
std::vector<PropEntry> props(size_t n) {
    std::vector<PropEntry> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back({"k" + std::to_string(i), PropValue::int32(int32_t(i))});
    return out;
}

TEST(PropValue, EncodesEveryCaseWithItsTag) {
    // Integers keep their full width whatever their size: 12 is written as d2 00 00 00 0c, not as
    // MessagePack's one-byte 0c, and a color takes ce with four bytes. A shorter form would change
    // the bytes, and the decoder refuses it, as the failure table for PropValue shows.
    const std::pair<PropValue, const char*> cases[] = {
        {PropValue::color(0xFFB020), "82 a2 76 6b cc 03 a1 63 ce 00 ff b0 20"},
        {PropValue::int32(-1), "82 a2 76 6b cc 00 a1 69 d2 ff ff ff ff"},
        {PropValue::int32(12), "82 a2 76 6b cc 00 a1 69 d2 00 00 00 0c"},
        {PropValue::str("ab"), "82 a2 76 6b cc 01 a1 73 a2 61 62"},
        {PropValue::boolean(true), "82 a2 76 6b cc 02 a1 62 c3"},
        {PropValue::boolean(false), "82 a2 76 6b cc 02 a1 62 c2"},
    };
    for (const auto& [value, bytes] : cases) {
        EXPECT_EQ(encoded(value), bytes);
        const auto data = hex(bytes);
        MsgpackReader r(data);
        EXPECT_EQ(PropValue::decode(r), value) << bytes;
        EXPECT_EQ(r.position(), data.size());
    }
}

TEST(PatchOp, EncodesEveryCaseInItsEntryOrder) {
    // Reading remove(7): 82 opens a map of two entries, a2 6f 70 is the key "op", cc 01 the case
    // code, a2 69 64 the key "id", and ce 00 00 00 07 the id as uint32. An empty property list
    // still writes its key and the header 90, so setProps has three entries in both rows.
    const std::pair<PatchOp, const char*> cases[] = {
        {PatchOp::remove(7), "82 a2 6f 70 cc 01 a2 69 64 ce 00 00 00 07"},
        {PatchOp::create(101, "label", 100, 2),
         "85 a2 6f 70 cc 00 a2 69 64 ce 00 00 00 65 a4 6b 69 6e 64 a5 6c 61 62 65 6c"
         " a8 70 61 72 65 6e 74 49 64 ce 00 00 00 64 a5 69 6e 64 65 78 cd 00 02"},
        {PatchOp::move(5, 6, 1),
         "84 a2 6f 70 cc 02 a2 69 64 ce 00 00 00 05 a8 70 61 72 65 6e 74 49 64 ce 00 00 00 06"
         " a5 69 6e 64 65 78 cd 00 01"},
        {PatchOp::setProps(9, {{"x", PropValue::int32(3)}}),
         "83 a2 6f 70 cc 03 a2 69 64 ce 00 00 00 09 a5 70 72 6f 70 73 91"
         " 82 a3 6b 65 79 a1 78 a5 76 61 6c 75 65 82 a2 76 6b cc 00 a1 69 d2 00 00 00 03"},
        {PatchOp::setProps(9, {}),
         "83 a2 6f 70 cc 03 a2 69 64 ce 00 00 00 09 a5 70 72 6f 70 73 90"},
        {PatchOp::setText(4, "Hi"),
         "83 a2 6f 70 cc 04 a2 69 64 ce 00 00 00 04 a4 74 65 78 74 a2 48 69"},
    };
    for (const auto& [op, bytes] : cases) {
        EXPECT_EQ(encoded(op), bytes);
        const auto data = hex(bytes);
        MsgpackReader r(data);
        EXPECT_EQ(PatchOp::decode(r), op) << bytes;
        EXPECT_EQ(r.position(), data.size());
    }
}

TEST(PatchOp, RoundTripsPropertiesInOrderUpToSixteen) {
    std::vector<PropEntry> mixed = {{"hidden", PropValue::boolean(true)},
                                    {"textColor", PropValue::color(0x123456)},
                                    {"text", PropValue::str("")},
                                    {"x", PropValue::int32(-2147483647 - 1)}};
    // Sixteen is the largest count allowed, and it no longer fits MessagePack's one-byte array
    // header, which ends at 15, so the longer header is exercised too. The mixed list holds the
    // smallest int32 and an empty string.
    for (auto list : {mixed, props(16)}) {
        const auto op = PatchOp::setProps(0xffffffff, list);
        MsgpackWriter w;
        op.encode(w);
        const auto bytes = w.data();
        MsgpackReader r(bytes);
        EXPECT_EQ(PatchOp::decode(r), op);
    }
}

TEST(PatchOp, SeventeenPropertiesFailBothWays) {
    MsgpackWriter w;
    // The lambda spans both building and encoding, so the test leaves open which of the two
    // throws.
    EXPECT_EQ(thrownBy([&] { PatchOp::setProps(1, props(17)).encode(w); }),
              "props: exceeds max count 16");

    // The same operation as the device would see it.
    MsgpackWriter raw;
    // No entries follow the header for 17, so the count must be refused before the first entry is
    // read.
    raw.writeMapHeader(3);
    raw.writeString("op");
    raw.writeUInt8(3);
    raw.writeString("id");
    raw.writeUInt32(1);
    raw.writeString("props");
    raw.writeArrayHeader(17);
    const auto bytes = raw.data();
    MsgpackReader r(bytes);
    EXPECT_EQ(thrownBy([&] { PatchOp::decode(r); }), "props: exceeds max count 16");
}

struct DecodeFailure {
    const char* bytes;
    const char* description;
};

TEST(PatchOp, DecodingChecksCountAfterTheCaseCode) {
    // Several inputs end right after the byte that decides them, which shows that the check
    // happens before more is read. For example, 84 a2 6f 70 cc 00 announces four fields for a
    // create, and the count is reported instead of the end of the buffer.
    const DecodeFailure cases[] = {
        {"80", "PatchOp: empty map"},
        {"82 a2 6f 70 cc 05", "PatchOpKind: unknown value 5"},
        {"83 a2 6f 70 cc 01 a2 69 64 ce 00 00 00 07 a1 78 c3",
         "PatchOp.remove: expected 2 fields, got 3"},
        {"84 a2 6f 70 cc 00", "PatchOp.create: expected 5 fields, got 4"},
        {"85 a2 6f 70 cc 02", "PatchOp.move: expected 4 fields, got 5"},
        {"82 a2 6f 70 cc 03", "PatchOp.setProps: expected 3 fields, got 2"},
        {"84 a2 6f 70 cc 04", "PatchOp.setText: expected 3 fields, got 4"},
        {"82 a2 69 64 cc 01", "expected key \"op\", got \"id\""},
        {"82 a2 6f 70 01", "expected uint8, got tag 0x1"},
        {"85 a2 6f 70 cc 00 a4 6b 69 6e 64 a5 6c 61 62 65 6c", "expected key \"id\", got \"kind\""},
        {"84 a2 6f 70 cc 02 a2 69 64 ce 00 00 00 05 a8 70 61 72 65 6e 74 49 64 ce 00 00 00 06"
         " a5 69 6e 64 65 78 ce 00 00 00 01",
         "expected uint16, got tag 0xce"},
        {"83 a2 6f 70 cc 03 a2 69 64 ce 00 00 00 09 a5 70 72 6f 70 73 91 83",
         "PropEntry: expected 2 fields, got 3"},
        {"83 a2 6f 70 cc 03 a2 69 64 ce 00 00 00 09 a5 70 72 6f 70 73 81",
         "expected array header, got tag 0x81"},
        {"83 a2 6f 70 cc 04 a2 69 64 ce 00 00 00 04 a4 74 65 78 74", "unexpected end of buffer"},
    };
    for (const auto& c : cases) {
        const auto data = hex(c.bytes);
        MsgpackReader r(data);
        EXPECT_EQ(thrownBy([&] { PatchOp::decode(r); }), c.description) << c.bytes;
    }
}

TEST(PropValue, DecodingChecksCountAfterTheCaseCode) {
    // Field types are strict: 0c and ce 00 00 00 0c both mean 12 in MessagePack, yet neither is
    // taken for an int32, which is written with tag d2.
    const DecodeFailure cases[] = {
        {"80", "PropValue: empty map"},
        {"82 a2 76 6b cc 04", "PropValueKind: unknown value 4"},
        {"81 a2 76 6b cc 00", "PropValue.int32: expected 2 fields, got 1"},
        {"83 a2 76 6b cc 01", "PropValue.str: expected 2 fields, got 3"},
        {"81 a2 76 6b cc 02", "PropValue.bool: expected 2 fields, got 1"},
        {"83 a2 76 6b cc 03", "PropValue.color: expected 2 fields, got 3"},
        {"82 a2 76 6b cc 00 a1 69 0c", "expected int32, got tag 0xc"},
        {"82 a2 76 6b cc 00 a1 69 ce 00 00 00 0c", "expected int32, got tag 0xce"},
        {"82 a2 76 6b cc 03 a1 63 cd 00 0c", "expected uint32, got tag 0xcd"},
        {"82 a2 76 6b cc 02 a1 62 01", "expected bool, got tag 0x1"},
        {"82 a2 76 6b cc 01 a1 69", "expected key \"s\", got \"i\""},
    };
    for (const auto& c : cases) {
        const auto data = hex(c.bytes);
        MsgpackReader r(data);
        EXPECT_EQ(thrownBy([&] { PropValue::decode(r); }), c.description) << c.bytes;
    }
}

}  // namespace
}  // namespace tarn
