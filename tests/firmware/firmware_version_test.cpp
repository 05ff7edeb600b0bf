/*
 * Checks from two tables how version text becomes a list of numbers and how two such lists are
 * ordered.
 */
#include "firmware/firmware_version.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct ParseCase {
    const char* text;
    std::optional<FirmwareVersion> version;
};

TEST(FirmwareVersion, ParsesFromTheFirstNumber) {
    // Text before the first number is skipped, but everything after it must parse, so a suffix, a
    // trailing space or an empty component refuses the whole text. INT64_MAX is accepted and one
    // more is refused, not wrapped. The 0xFF literal is split in two because a hex escape would
    // otherwise take the following 1 as another digit.
    const ParseCase cases[] = {
        {"0.6.1", FirmwareVersion{0, 6, 1}},
        {"V1.2", FirmwareVersion{1, 2}},
        {"fw 1.2", FirmwareVersion{1, 2}},
        {"fw-0.1.07", FirmwareVersion{0, 1, 7}},
        {"1.10.3", FirmwareVersion{1, 10, 3}},
        {"1.2.3-beta", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"0.6.1 ", std::nullopt},
        // A sign before the first number is skipped like any other letter;
        // later components may carry one.
        {"-1.2", FirmwareVersion{1, 2}},
        {"1.-2", FirmwareVersion{1, -2}},
        {"1.+2", FirmwareVersion{1, 2}},
        {"1.-", std::nullopt},
        {"1.+-2", std::nullopt},
        {"1.--2", std::nullopt},
        {"9223372036854775807", FirmwareVersion{INT64_MAX}},
        {"0.-9223372036854775808", FirmwareVersion{0, INT64_MIN}},
        {"9223372036854775808", std::nullopt},
        // The skip stops at a number of any script, which then fails its piece.
        {"v\u0661.2", std::nullopt},
        {"\uFF11.2", std::nullopt},
        {"\u00BD1.2", std::nullopt},
        {"\u00E91.2", FirmwareVersion{1, 2}},
        {"\xFF" "1.2", FirmwareVersion{1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseFirmwareVersion(c.text), c.version) << c.text;
}

struct LessCase {
    FirmwareVersion a;
    FirmwareVersion b;
    bool less;
};

TEST(FirmwareVersion, ComparesOverTheLongerLength) {
    // Missing components count as 0: {1, 2} and {1, 2, 0} are not less than each other either way
    // round, while {1, -1} is less than {1} because -1 < 0. Components compare as numbers, so 10
    // is above 9.
    const LessCase cases[] = {
        {{0, 2, 9}, {0, 3, 0}, true}, {{0, 3, 0}, {0, 3, 0}, false}, {{0, 6, 1}, {0, 6}, false},
        {{1, 2}, {1, 2, 0}, false},   {{1, 2, 0}, {1, 2}, false},    {{0, 6}, {0, 6, 1}, true},
        {{1}, {0, 9, 9}, false},      {{0, 10}, {0, 9}, false},      {{1, -1}, {1}, true},
        {{}, {0, 0, 1}, true},        {{}, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firmwareVersionLess(c.a, c.b), c.less)
            << ::testing::PrintToString(c.a) << " < " << ::testing::PrintToString(c.b);
    }
}

}  // namespace
}  // namespace tarn
