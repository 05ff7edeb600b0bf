#include "pages/now_playing_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarn {

std::string NowPlayingState::formatTime(double seconds) {
    // Beyond this a minute count no longer fits an int64 and no track is that long.
    constexpr double kLongest = 9.0e15;
    int64_t whole = 0;
    if (std::isfinite(seconds) && seconds > 0)
        whole = static_cast<int64_t>(std::floor(std::min(seconds, kLongest)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

}  // namespace tarn
