/*
 * Checks that a launch argument's value is the element right after its single-dash key, matched by
 * exact case, with the first of repeated keys winning.
 */
#include "base/launch_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    // Empty text means the key was given an empty value; nullopt means no such key, or nothing
    // after it.
    std::optional<std::string> editScreen;
};

TEST(LaunchArguments, ReadsADashKeyAndTheArgumentAfterIt) {
    // A single-dash key consumes the argument after it, so in the sixth row "x" is left with no
    // key of its own.
    const ArgumentCase cases[] = {
        {{"-editScreen", "system"}, "system"},
        {{"-editScreen", ""}, ""},
        {{"--device=/tmp/tarn", "-editScreen", "weather.json"}, "weather.json"},
        {{"--device", "/tmp/tarn", "-editScreen", "a"}, "a"},
        {{"-editScreen", "first", "-editScreen", "second"}, "first"},
        {{"-other", "-editScreen", "x"}, std::nullopt},  // "-editScreen" is -other's value
        {{"-editScreen"}, std::nullopt},
        {{"--editScreen", "x"}, std::nullopt},
        {{"-editscreen", "x"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        LaunchArgument argument("editScreen", LaunchArguments(c.arguments));
        EXPECT_EQ(argument.value, c.editScreen) << ::testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace tarn
