/*
 * Computes the pixels and the accent colour of a full-screen picture from an encoded cover. The
 * cover is decoded once and sampled small, and the sample serves twice: its mean luminance sets
 * the strength of the veil the painter lays down, and its hues choose the accent. The painted
 * canvas is then packed to two bytes a pixel. Apart from make, which works through the painter,
 * the functions are plain calculations without state.
 */
#include "media/now_playing_backdrop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pages/rgb565.h"
#include "platform/cover_painter.h"

namespace tarn {

namespace {

// Undoes the sRGB curve so that the luminance weights apply to light and not to encoded values:
// 0.5 becomes about 0.214.
double linearised(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Clamping comes before the cast, so a fraction slightly above 1 gives 255 and does not wrap
// round.
uint8_t channelByte(double fraction) {
    return static_cast<uint8_t>(std::clamp(std::round(fraction * 255.0), 0.0, 255.0));
}

uint32_t packed(const std::array<double, 3>& rgb) {
    return uint32_t{channelByte(rgb[0])} << 16 | uint32_t{channelByte(rgb[1])} << 8 |
           channelByte(rgb[2]);
}

}  // namespace

double relativeLuminance(double r, double g, double b) {
    return 0.2126 * linearised(r) + 0.7152 * linearised(g) + 0.0722 * linearised(b);
}

std::array<double, 3> rgbFromHSB(double h, double s, double v) {
    const double sixths = h * 6.0;
    const double whole = std::floor(sixths);
    const double f = sixths - whole;
    // Adding 6 and reducing again brings negative hues into 0 to 5, and a hue of 1 wraps to sector
    // 0, red. Hue 0.5 at full saturation and brightness lands in sector 3 with f = 0 and gives {0,
    // 1, 1}, cyan.
    const int sector = ((static_cast<int>(whole) % 6) + 6) % 6;
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (sector) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

double hueOf(uint32_t rgb) {
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0,
                 b = (rgb & 0xFF) / 255.0;
    const double max = std::max({r, g, b}), d = max - std::min({r, g, b});
    if (d <= 0) return 0;
    // The largest channel sets the base (red 0, green 2, blue 4) and the other two shift it by at
    // most 1. Pure blue gives 4 / 6, about 0.667. Red with more blue than green comes out
    // negative, hence the + 1 below.
    double sixths = max == r ? (g - b) / d : max == g ? (b - r) / d + 2 : (r - g) / d + 4;
    double h = sixths / 6.0;
    return h < 0 ? h + 1 : h;
}

double NowPlayingBackdrop::meanLuminance(std::span<const uint8_t> samples) {
    const size_t count = samples.size() / 4;
    if (count == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &samples[i * 4];
        sum += relativeLuminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
    }
    return sum / static_cast<double>(count);
}

double NowPlayingBackdrop::veilAlpha(double luminance) {
    // h is the share of the encoded brightness left under the veil, aiming at a mean luminance
    // near 0.035. Luminance 0.35 gives h of about 0.35 and a veil of 0.65. The cap on h keeps the
    // veil at 0.45 or more for dark covers, and the floor of 0.001 avoids a division by 0.
    const double h = std::pow(0.035 / std::max(luminance, 0.001), 1.0 / 2.2);
    return 1.0 - std::min(h, 0.55);
}

std::vector<uint8_t> NowPlayingBackdrop::rgb565Dithered(std::span<const uint8_t> rgba,
                                                        int width) {
    const size_t count = rgba.size() / 4;
    if (count == 0 || width <= 0) return {};
    const auto w = static_cast<size_t>(width);
    std::vector<uint8_t> out(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &rgba[i * 4];
        // The pixel's place picks the dither threshold: at width 480, pixel 481 is column 1 of row
        // 1. The row is reduced because the matrix repeats every 8.
        RGB565::store(RGB565::packDitheredBayer8(p[0], p[1], p[2], static_cast<unsigned>(i % w),
                                                 static_cast<unsigned>((i / w) % 8)),
                      &out[i * 2]);
    }
    return out;
}

uint32_t NowPlayingBackdrop::accentColor(std::span<const uint8_t> samples) {
    if (samples.size() < 4) return kNoSamplesAccent;
    constexpr int kBins = 24;
    std::array<double, kBins> weight{}, sines{}, cosines{}, saturations{};
    const size_t count = samples.size() / 4;
    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &samples[i * 4];
        const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
        const double max = std::max({r, g, b}), d = max - std::min({r, g, b});
        // Greys, dark pixels and, below, pale ones are left out, since their hue says little about
        // the cover.
        if (!(d > 0) || max < 0.2) continue;
        const double s = d / max;
        if (s < 0.25) continue;
        double h = (max == r ? (g - b) / d : max == g ? (b - r) / d + 2 : (r - g) / d + 4) / 6.0;
        if (h < 0) h += 1;
        // Each bin spans 15 degrees. A tiny negative hue can round to exactly 1 after the + 1, and
        // the min keeps that inside the last bin.
        const int bin = std::min(static_cast<int>(h * kBins), kBins - 1);
        // Saturation counts squared, so vivid pixels outweigh pale ones: at full brightness 0.8
        // weighs 0.64 but 0.4 only 0.16.
        const double w = s * s * max;
        weight[bin] += w;
        sines[bin] += std::sin(2 * std::numbers::pi * h) * w;
        cosines[bin] += std::cos(2 * std::numbers::pi * h) * w;
        saturations[bin] += s * w;
        total += w;
    }
    // With 1,024 pixels the total must reach 15.36, which takes 24 pixels of weight 0.64.
    if (total < static_cast<double>(count) * 0.015) return kDefaultAccent;

    int best = 0;
    double bestScore = -1;
    for (int k = 0; k < kBins; ++k) {
        // Neighbours lend half their weight, so a hue that straddles two bins is not beaten by a
        // narrower one. The indices wrap because bins 23 and 0 are both reds.
        const double score =
            weight[k] + 0.5 * (weight[(k + kBins - 1) % kBins] + weight[(k + 1) % kBins]);
        if (score > bestScore) best = k, bestScore = score;
    }
    double hue = std::atan2(sines[best], cosines[best]) / (2 * std::numbers::pi);
    if (hue < 0) hue += 1;
    // The best bin may have no weight of its own when its neighbours carry it.
    const double saturation =
        std::clamp(weight[best] > 0 ? saturations[best] / weight[best] : 0.0, 0.55, 0.85);

    std::array<double, 3> colour = rgbFromHSB(hue, saturation, 1);
    for (double& c : colour) c = std::round(c * 255.0) / 255.0;
    // Each pass moves the channels 6% of the way to white until the luminance reaches 0.3; after
    // that the remaining passes change nothing.
    for (int pass = 0; pass < 40; ++pass)
        if (relativeLuminance(colour[0], colour[1], colour[2]) < 0.3)
            for (double& c : colour) c += (1 - c) * 0.06;
    return packed(colour);
}

std::optional<NowPlayingBackdrop> NowPlayingBackdrop::make(std::span<const uint8_t> imageData,
                                                           CoverPainter& painter) {
    auto image = painter.decode(imageData);
    if (!image) return std::nullopt;
    auto samples = painter.sample(*image, kSampleSize, CoverPainter::Quality::medium);
    if (!samples) return std::nullopt;
    auto canvas = painter.backdropCanvas(*image, veilAlpha(meanLuminance(*samples)));
    // The packed size follows from the canvas size, so this check is what holds `pixels` to 480 x
    // 320 x 2 bytes.
    if (!canvas ||
        canvas->size() != size_t{CoverPainter::kCanvasWidth} * CoverPainter::kCanvasHeight * 4)
        return std::nullopt;
    return NowPlayingBackdrop{rgb565Dithered(*canvas, CoverPainter::kCanvasWidth),
                              accentColor(*samples)};
}

}  // namespace tarn
