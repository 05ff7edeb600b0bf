#include "device/display_settings.h"

#include <algorithm>

namespace tarn {

int clampBacklightLevel(int64_t level) {
    return static_cast<int>(std::clamp<int64_t>(level, kMinimumBacklight, kMaximumBacklight));
}

std::optional<int> storedBacklightLevel(const Settings& settings) {
    auto stored = settings.integer(kDisplayBacklightKey);
    if (!stored.value) return std::nullopt;
    return clampBacklightLevel(*stored.value);
}

}  // namespace tarn
