#pragma once
// The screensaver's settings and the state the device manager keeps for it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/scheduler.h"

namespace tarn {

// The photo screensaver's overlay styles, in their stored order.
enum class ScreensaverStyle { corner, quietCorner, pill, minimal, photoOnly, strip };

// The stored text of a style ("quietCorner") and back; none for a text that
// names no style.
std::string_view screensaverStyleRawValue(ScreensaverStyle style);
std::optional<ScreensaverStyle> screensaverStyleFromRawValue(std::string_view text);

inline constexpr std::array<ScreensaverStyle, 6> kAllScreensaverStyles = {
    ScreensaverStyle::corner,  ScreensaverStyle::quietCorner, ScreensaverStyle::pill,
    ScreensaverStyle::minimal, ScreensaverStyle::photoOnly,   ScreensaverStyle::strip};

// Where the clock sits over a photo; worked out per photo, never stored.
enum class ScreensaverCorner { bottomLeft, bottomRight, topLeft, topRight };

inline constexpr std::array<ScreensaverCorner, 4> kAllScreensaverCorners = {
    ScreensaverCorner::bottomLeft, ScreensaverCorner::bottomRight, ScreensaverCorner::topLeft,
    ScreensaverCorner::topRight};

std::string_view screensaverCornerRawValue(ScreensaverCorner corner);
std::optional<ScreensaverCorner> screensaverCornerFromRawValue(std::string_view text);
constexpr bool isTop(ScreensaverCorner corner) {
    return corner == ScreensaverCorner::topLeft || corner == ScreensaverCorner::topRight;
}
constexpr bool isRight(ScreensaverCorner corner) {
    return corner == ScreensaverCorner::bottomRight || corner == ScreensaverCorner::topRight;
}

// The panel edge a fade darkens from, or none.
enum class FadeEdge { none, top, bottom };

// How much of the photo is darkened under the clock: band rows from the edge,
// strength 0 to 1 at the edge itself.
struct OverlayMetrics {
    FadeEdge edge = FadeEdge::none;
    int band = 0;
    double strength = 0;
    bool operator==(const OverlayMetrics&) const = default;
};

OverlayMetrics overlayMetrics(ScreensaverStyle style, ScreensaverCorner corner);

// Darkens band rows of a 480 x 320 RGB565 little-endian photo in place, most at
// the edge and smoothly less towards the band's end, dithered 4 x 4 so the
// gradient does not band. A buffer of any other length, a band of 0 or less
// or the edge none leaves it unchanged.
void applyFade(FadeEdge edge, int band, std::span<uint8_t> pixels, double strength);

struct ScreensaverState {
    struct Photo {
        std::string id;
        std::string name;
        bool operator==(const Photo&) const = default;
    };

    bool isEnabled = true;
    bool startsWhenScreenLocks = true;
    bool isScreenLocked = false;
    double timeout = 300;  // idle seconds before it starts
    std::vector<Photo> photos;
    double photoInterval = 60;  // seconds
    ScreensaverStyle style = ScreensaverStyle::corner;
    std::optional<std::string> photoError;
    WallTime lastInteraction;

    bool operator==(const ScreensaverState&) const = default;
};

}  // namespace tarn
