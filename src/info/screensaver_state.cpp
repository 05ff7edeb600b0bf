#include "info/screensaver_state.h"

#include <array>

namespace tarn {
namespace {

constexpr std::array<std::string_view, 6> kStyleNames = {"corner",  "quietCorner", "pill",
                                                         "minimal", "photoOnly",   "strip"};

}  // namespace

std::string_view screensaverStyleRawValue(ScreensaverStyle style) {
    return kStyleNames[static_cast<size_t>(style)];
}

std::optional<ScreensaverStyle> screensaverStyleFromRawValue(std::string_view text) {
    for (size_t i = 0; i < kStyleNames.size(); ++i)
        if (kStyleNames[i] == text) return static_cast<ScreensaverStyle>(i);
    return std::nullopt;
}

}  // namespace tarn
