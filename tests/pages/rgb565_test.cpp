/*
 * Checks the conversions between 16-bit pixels, held low byte first, and 8-bit colour channels.
 * Unpacking has two forms, one leaving the low bits zero and one filling them from the high bits,
 * and both must pack back to the same pixel.
 */
#include "pages/rgb565.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using RGB565::RGB;

struct ConversionCase {
    const char* what;
    uint8_t low, high;  // the stored pixel, low byte first
    RGB zeroLowBits;
    RGB replicated;
};

TEST(RGB565, UnpacksEachWayFromTheStoredBytes) {
    // In 0x8410 red and blue are 16 of 31 and green is 32 of 63. Shifting up gives 128 for each;
    // repeating the top bits adds 16 >> 2 = 4 and 32 >> 4 = 2, hence 132, 130, 132.
    const ConversionCase cases[] = {
        {"pure red", 0x00, 0xF8, {0xF8, 0, 0}, {255, 0, 0}},
        {"0x8410 grey", 0x10, 0x84, {128, 128, 128}, {132, 130, 132}},
        {"white", 0xFF, 0xFF, {248, 252, 248}, {255, 255, 255}},
        {"black", 0x00, 0x00, {0, 0, 0}, {0, 0, 0}},
        {"lowest blue and green bits", 0x21, 0x00, {0, 4, 8}, {0, 4, 8}},
    };
    for (const auto& c : cases) {
        const uint8_t bytes[] = {c.low, c.high};
        const uint16_t v = RGB565::load(bytes);
        EXPECT_EQ(RGB565::unpackZeroLowBits(v), c.zeroLowBits) << c.what;
        EXPECT_EQ(RGB565::unpackReplicated(v), c.replicated) << c.what;
        uint8_t stored[2];
        RGB565::store(v, stored);
        EXPECT_EQ(stored[0], c.low) << c.what;
        EXPECT_EQ(stored[1], c.high) << c.what;
    }
}

TEST(RGB565, PacksByTruncation) {
    EXPECT_EQ(RGB565::packTruncated(255, 255, 255), 0xFFFF);
    EXPECT_EQ(RGB565::packTruncated(0xF8, 0, 0), 0xF800);
    EXPECT_EQ(RGB565::packTruncated(7, 3, 7), 0x0000);      // below one step: cut, not rounded
    EXPECT_EQ(RGB565::packTruncated(0x0F, 0x0F, 0x0F), 0x0861);
}

TEST(RGB565, EveryPixelSurvivesUnpackingAndPackingAgain) {
    // The counter is wider than 16 bits because a uint16_t could not pass 0xFFFF and the loop
    // would not end.
    for (unsigned v = 0; v <= 0xFFFF; ++v) {
        const auto zero = RGB565::unpackZeroLowBits(static_cast<uint16_t>(v));
        const auto wide = RGB565::unpackReplicated(static_cast<uint16_t>(v));
        ASSERT_EQ(RGB565::packTruncated(zero.r, zero.g, zero.b), v);
        ASSERT_EQ(RGB565::packTruncated(wide.r, wide.g, wide.b), v);
    }
}

}  // namespace
}  // namespace tarn
