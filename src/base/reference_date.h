#pragma once
// Stored dates are seconds since 2001-01-01 00:00:00 UTC as a double.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "base/scheduler.h"

namespace tarn {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
inline constexpr int64_t kReferenceDateUnixSeconds = 978307200;

inline double secondsSinceReferenceDate(WallTime time) {
    using std::chrono::nanoseconds;
    const int64_t sinceReference =
        std::chrono::duration_cast<nanoseconds>(time.time_since_epoch()).count() -
        kReferenceDateUnixSeconds * 1'000'000'000;
    return static_cast<double>(sinceReference) / 1e9;
}

// Values beyond a few centuries either way (or not finite) are clamped, so a
// hand-edited file cannot overflow the clock's representation.
inline WallTime wallTimeFromReferenceSeconds(double seconds) {
    constexpr double kLimit = 8e9;  // ~250 years: fits a 64-bit nanosecond count
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, -kLimit, kLimit) : 0.0;
    const auto sinceUnix = std::chrono::nanoseconds(std::llround(clamped * 1e9)) +
                           std::chrono::seconds(kReferenceDateUnixSeconds);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(sinceUnix));
}

}  // namespace tarn
