#include "firmware/firmware_version.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct ParseCase {
    const char* text;
    std::optional<FirmwareVersion> version;
};

TEST(FirmwareVersion, ParsesFromTheFirstDigit) {
    const ParseCase cases[] = {
        {"0.5.0", FirmwareVersion{0, 5, 0}},
        {"v0.6.1", FirmwareVersion{0, 6, 1}},
        {"fw 12", FirmwareVersion{12}},
        {"1.10.3", FirmwareVersion{1, 10, 3}},
        {"", std::nullopt},
        {"beta", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.2-rc1", std::nullopt},
        {"0.6.1 ", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseFirmwareVersion(c.text), c.version) << c.text;
}

struct LessCase {
    FirmwareVersion a;
    FirmwareVersion b;
    bool less;
};

TEST(FirmwareVersion, ComparesOverTheLongerLength) {
    const LessCase cases[] = {
        {{0, 2, 9}, {0, 3, 0}, true}, {{0, 3, 0}, {0, 3, 0}, false}, {{0, 6, 1}, {0, 6}, false},
        {{0, 6}, {0, 6, 0}, false},   {{0, 6}, {0, 6, 1}, true},     {{1}, {0, 9, 9}, false},
        {{0, 10}, {0, 9}, false},     {{}, {0, 0, 1}, true},         {{}, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firmwareVersionLess(c.a, c.b), c.less)
            << ::testing::PrintToString(c.a) << " < " << ::testing::PrintToString(c.b);
    }
}

}  // namespace
}  // namespace tarn
