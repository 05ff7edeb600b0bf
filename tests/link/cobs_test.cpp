/*
 * Checks the COBS byte stuffing that keeps 0x00 out of a frame, and the CRC-32 used beside it. One
 * table of known vectors drives the encoder and the decoder separately. Further tables cover input
 * that the decoder accepts although the encoder would not produce it, and damaged frames with the
 * error each one gives. Random payloads then go through both directions to reach block lengths the
 * tables miss.
 */
#include "link/cobs.h"

#include <gtest/gtest.h>

#include <random>

#include "link/crc32.h"
#include "link_test_util.h"

namespace tarn {
namespace {

using test::hex;
using test::toHex;

// The parentheses matter: with braces the two arguments would be taken as a list of elements
// instead of a count and a value.
std::vector<uint8_t> filled(size_t n, uint8_t byte) {
    return std::vector<uint8_t>(n, byte);
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The encoded bytes stand without a closing 0x00, as encode returns them and decode expects them.
struct CobsCase {
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint8_t> encoded;
};

std::vector<CobsCase> cobsCases() {
    // Each overhead byte is the distance to the next one. In "03 11 22 02 33", 03 covers two data
    // bytes and stands for a zero after them, and 02 covers the last byte. A block starting with
    // ff carries 254 bytes and implies no zero, so the encoder follows a final full one with 01.
    // The 680-byte case splits its 679 ones into 254, 254 and 171, and 171 + 1 is ac.
    return {
        {"empty", {}, hex("01")},
        {"one zero", hex("00"), hex("01 01")},
        {"two zeros", hex("00 00"), hex("01 01 01")},
        {"zero inside", hex("11 22 00 33"), hex("03 11 22 02 33")},
        {"zero at the end", hex("11 22 33 44 00"), hex("05 11 22 33 44 01")},
        {"254 non-zero", filled(254, 1), join({hex("ff"), filled(254, 1), hex("01")})},
        {"255 non-zero", filled(255, 1), join({hex("ff"), filled(254, 1), hex("02 01")})},
        {"254 non-zero then zero", join({filled(254, 1), hex("00")}),
         join({hex("ff"), filled(254, 1), hex("01 01")})},
        // The two figures of the original COBS paper.
        {"680 bytes of 0x01 ending in 0x00", join({filled(679, 1), hex("00")}),
         join({hex("ff"), filled(254, 1), hex("ff"), filled(254, 1), hex("ac"), filled(171, 1),
               hex("01")})},
        {"IP header", hex("45 00 00 2c 4c 79 00 00 40 06 4f 37"),
         hex("02 45 01 04 2c 4c 79 01 05 40 06 4f 37")},
    };
}

TEST(Cobs, EncodesAndDecodesTheKnownVectors) {
    for (const auto& c : cobsCases()) {
        const auto encoded = Cobs::encode(c.data);
        EXPECT_EQ(toHex(encoded), toHex(c.encoded)) << c.what;
        // The size limit is one byte per started block of 254, plus one. For 254 bytes that is 254
        // + 1 + 1 = 256, which the full block with its trailing 01 reaches exactly.
        EXPECT_LE(encoded.size(), c.data.size() + (c.data.size() + 253) / 254 + 1) << c.what;
        // Decodes the table's bytes and not the encoder's output, so matching mistakes in the two
        // directions cannot cancel out.
        const auto decoded = Cobs::decode(c.encoded);
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_EQ(*decoded, c.data) << c.what;
    }
}

TEST(Cobs, DecodesTheLenientForms) {
    // No bytes at all and a lone 01 both mean an empty payload.
    const std::pair<std::vector<uint8_t>, std::vector<uint8_t>> cases[] = {
        {{}, {}},
        {hex("01"), {}},
        {hex("01 01"), hex("00")},
        // A final 254-byte block without the 0x01 that the encoder adds.
        {join({hex("ff"), filled(254, 7)}), filled(254, 7)},
    };
    for (const auto& [encoded, data] : cases) EXPECT_EQ(Cobs::decode(encoded).value(), data);
}

TEST(Cobs, RefusesDamagedFrames) {
    // In the first two cases the overhead byte promises more than is there: 05 needs four bytes
    // and finds two, ff needs 254 and finds one. In the others a zero stands where an overhead
    // byte is due; 03, for example, covers 11 22, and the next byte is 00.
    const std::pair<std::vector<uint8_t>, CobsError> cases[] = {
        {hex("05 11 22"), CobsError::overheadOutOfRange},
        {hex("ff 11"), CobsError::overheadOutOfRange},
        {hex("01 00"), CobsError::zeroInFrame},
        {hex("00"), CobsError::zeroInFrame},
        {hex("03 11 22 00 11"), CobsError::zeroInFrame},
    };
    for (const auto& [encoded, error] : cases) {
        const auto decoded = Cobs::decode(encoded);
        ASSERT_FALSE(decoded) << toHex(encoded);
        EXPECT_EQ(decoded.error(), error) << toHex(encoded);
    }
    EXPECT_EQ(description(CobsError::zeroInFrame), "0x00 inside a COBS frame");
    EXPECT_EQ(description(CobsError::overheadOutOfRange), "overhead byte points past end of frame");
}

TEST(Cobs, RandomPayloadsRoundTripWithoutZeros) {
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 1199, enough for more than four full blocks of 254.
        std::vector<uint8_t> data(random() % 1200);
        // Mostly zeros, mostly non-zero, or anything: long and short blocks.
        const int mode = round % 3;
        for (auto& b : data) {
            const uint8_t v = uint8_t(random());
            // Mode 0 turns about 200 of 256 values into zeros, giving very short blocks. Mode 1
            // leaves about 2 in 256, so runs can pass the 254-byte limit. Mode 2 keeps the byte as
            // drawn.
            b = mode == 0 ? (v < 200 ? 0 : v) : mode == 1 ? (v < 2 ? 0 : v) : v;
        }
        const auto encoded = Cobs::encode(data);
        EXPECT_EQ(std::count(encoded.begin(), encoded.end(), 0), 0);
        EXPECT_EQ(Cobs::decode(encoded).value(), data);
    }
}

TEST(Crc32, IsZlibsCrc) {
    EXPECT_EQ(crc32({}), 0u);
    const std::string digits = "123456789";
    // This is the standard check value for CRC-32 over the nine digits; another polynomial, bit
    // order or final inversion would give a different number.
    EXPECT_EQ(crc32({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0xCBF43926u);
}

}  // namespace
}  // namespace tarn
