#pragma once
// The Now Playing page's full-screen image: the cover blurred and darkened
// as a background with the sharp cover in a rounded square on the left, as
// 480 x 320 RGB565 little-endian pixels, and an accent colour picked from the
// cover. Pure decisions here; the drawing goes through a CoverPainter.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarn {

class CoverPainter;

struct NowPlayingBackdrop {
    static constexpr uint32_t kDefaultAccent = 0xE8EAED;  // no vivid colour in the cover
    static constexpr uint32_t kNoSamplesAccent = 0xFFB020;
    static constexpr int kSampleSize = 32;

    std::vector<uint8_t> pixels;  // 307,200 bytes
    uint32_t accent = 0;          // 0xRRGGBB

    bool operator==(const NowPlayingBackdrop&) const = default;

    // None when the bytes are no image or a drawing step fails. Blocks: run
    // it off the main thread.
    static std::optional<NowPlayingBackdrop> make(std::span<const uint8_t> imageData,
                                                  CoverPainter& painter);

    // Mean relative luminance of RGBA samples, alpha ignored; 0 for none.
    static double meanLuminance(std::span<const uint8_t> samples);
    // The black veil over the background: bright covers get the darker one.
    static double veilAlpha(double luminance);
    // Two bytes for every four, dithered with the 8 x 8 Bayer matrix; rows
    // of `width` pixels from the top.
    static std::vector<uint8_t> rgb565Dithered(std::span<const uint8_t> rgba, int width);
    // The dominant vivid hue by a weighted hue histogram, lifted for contrast.
    static uint32_t accentColor(std::span<const uint8_t> samples);
};

// Hue, saturation and brightness (each 0...1) as RGB fractions.
std::array<double, 3> rgbFromHSB(double hue, double saturation, double brightness);
// The hue (0...1) of 0xRRGGBB; 0 for greys.
double hueOf(uint32_t rgb);
// Relative luminance of RGB fractions, each linearised from sRGB.
double relativeLuminance(double r, double g, double b);

}  // namespace tarn
