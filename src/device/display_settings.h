#pragma once
// The panel's stored orientation and backlight level.
#include <optional>
#include <string_view>

#include "base/settings.h"

namespace tarn {

inline constexpr std::string_view kDisplayFlippedKey = "display.flipped";
inline constexpr std::string_view kDisplayBacklightKey = "display.backlight";
inline constexpr int kMinimumBacklight = 10;
inline constexpr int kMaximumBacklight = 100;

// The level stored as an integer, clamped to 10...100; none when nothing or
// something other than an integer is stored.
std::optional<int> storedBacklightLevel(const Settings& settings);
int clampBacklightLevel(int64_t level);

}  // namespace tarn
