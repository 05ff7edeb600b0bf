/*
 * Turns style and corner values into texts and back, picks how much of a photo to darken for a
 * style, and does the darkening. The edge, band and strength from overlayMetrics are the values
 * applyFade takes, so a style without a fade arrives there as edge none and changes no pixel. No
 * state is kept between calls.
 */
#include "info/screensaver_state.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pages/rgb565.h"

namespace tarn {
namespace {

// Indexed by the enum's value, so the order must match ScreensaverStyle; with two names swapped, a
// stored text would read back as another style.
constexpr std::array<std::string_view, 6> kStyleNames = {"corner",  "quietCorner", "pill",
                                                         "minimal", "photoOnly",   "strip"};
constexpr std::array<std::string_view, 4> kCornerNames = {"bottomLeft", "bottomRight", "topLeft",
                                                          "topRight"};

constexpr int kWidth = 480;
constexpr int kHeight = 320;

// Halves round away from zero, then the channel is held to its range.
unsigned scaledChannel(unsigned value, double factor, double offset, int top) {
    // The dither offset goes in before rounding, so neighbouring pixels of one value can land on
    // different levels.
    const double rounded = std::round(value * factor + offset);
    return static_cast<unsigned>(std::clamp(rounded, 0.0, static_cast<double>(top)));
}

}  // namespace

std::string_view screensaverStyleRawValue(ScreensaverStyle style) {
    return kStyleNames[static_cast<size_t>(style)];
}

std::optional<ScreensaverStyle> screensaverStyleFromRawValue(std::string_view text) {
    for (size_t i = 0; i < kStyleNames.size(); ++i)
        if (kStyleNames[i] == text) return static_cast<ScreensaverStyle>(i);
    return std::nullopt;
}

std::string_view screensaverCornerRawValue(ScreensaverCorner corner) {
    return kCornerNames[static_cast<size_t>(corner)];
}

std::optional<ScreensaverCorner> screensaverCornerFromRawValue(std::string_view text) {
    for (size_t i = 0; i < kCornerNames.size(); ++i)
        if (kCornerNames[i] == text) return static_cast<ScreensaverCorner>(i);
    return std::nullopt;
}

OverlayMetrics overlayMetrics(ScreensaverStyle style, ScreensaverCorner corner) {
    switch (style) {
        case ScreensaverStyle::corner:
        case ScreensaverStyle::quietCorner:
            return {isTop(corner) ? FadeEdge::top : FadeEdge::bottom, 120, 0.75};
        case ScreensaverStyle::minimal:
            return {FadeEdge::bottom, 72, 0.6};
        case ScreensaverStyle::pill:
        case ScreensaverStyle::photoOnly:
        case ScreensaverStyle::strip:
            break;
    }
    return {};
}

void applyFade(FadeEdge edge, int band, std::span<uint8_t> pixels, double strength) {
    if (pixels.size() != size_t{kWidth} * kHeight * 2 || band <= 0 || edge == FadeEdge::none)
        return;
    const int rows = std::min(band, kHeight);
    for (int i = 0; i < rows; ++i) {
        // i counts from the faded edge inwards, so for the bottom edge i = 0 is panel row 319.
        const int r = edge == FadeEdge::bottom ? kHeight - 1 - i : i;
        // Against the band, not the rows faded: a band taller than the panel
        // is cut off, not squeezed.
        const double t = 1.0 - static_cast<double>(i) / band;
        // A smoothstep of t, scaled by strength: at strength 0.75 and band 120 the edge row has t
        // = 1 and f = 0.25, i = 60 has t = 0.5 and f = 0.625, and f nears 1 at the band's end, so
        // the fade stops without a visible line.
        const double f = 1.0 - (3.0 - 2.0 * t) * ((strength * t) * t);
        uint8_t* row = pixels.data() + size_t{2} * kWidth * r;
        for (int c = 0; c < kWidth; ++c) {
            uint8_t* at = row + 2 * c;
            const uint16_t v = RGB565::load(at);
            const double d = RGB565::bayer4Offset(c, r);
            const unsigned red = scaledChannel(v >> 11, f, d, 31);
            const unsigned green = scaledChannel((v >> 5) & 63, f, d, 63);
            const unsigned blue = scaledChannel(v & 31, f, d, 31);
            RGB565::store(static_cast<uint16_t>(red << 11 | green << 5 | blue), at);
        }
    }
}

}  // namespace tarn
