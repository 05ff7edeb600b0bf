#include "pages/now_playing_state.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarn {
namespace {

TEST(NowPlayingState, FormatsMinutesAndTwoDigitSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},
        {9.99, "0:09"},
        {59.999, "0:59"},
        {60, "1:00"},
        {75, "1:15"},
        {3725, "62:05"},
        {-4, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(NowPlayingState::formatTime(seconds), text) << seconds;
}

}  // namespace
}  // namespace tarn
