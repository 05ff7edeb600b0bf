#pragma once
// The progress an update shows: a fraction outside 0 to 1 is held at the
// nearer end, and one that is not finite shows as 0.
#include <algorithm>
#include <cmath>

namespace tarn {

inline double shownFirmwareProgress(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

// The whole percent of the shown progress, truncated: 0.999 is 99.
inline int firmwareProgressPercent(double fraction) {
    return static_cast<int>(shownFirmwareProgress(fraction) * 100);
}

}  // namespace tarn
