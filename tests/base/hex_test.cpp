/*
 * Checks that bytes turn into lower-case hex and back, and that malformed text gives no value.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(Hex, WritesLowerCaseAndReadsEitherCase) {
    const std::vector<uint8_t> bytes = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(lowerHex(bytes), "000fa0ff");
    EXPECT_EQ(lowerHex({}), "");
    EXPECT_EQ(bytesFromHex("000FA0ff"), bytes);
    EXPECT_EQ(bytesFromHex(""), std::vector<uint8_t>{});
    std::string percent = "%";
    appendHexByte(percent, 0xaf, HexLetters::upper);
    EXPECT_EQ(percent, "%AF");
    // Odd lengths, spaces, prefixes and signs are all refused, including forms that strtol would
    // accept.
    for (const char* bad : {"0", "000fa0f", "0g", " 00", "0x00", "-1"})
        EXPECT_EQ(bytesFromHex(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tarn
