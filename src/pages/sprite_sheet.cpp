/*
 * Turns premultiplied RGBA rows into the device's colour and alpha planes, and works out which
 * part of a sheet to cut and where to draw it. packBitmap lets packPixels fill the two planes
 * separately, then joins them. The two geometry functions, frameRects and frameDrawRect, touch no
 * pixels.
 */
#include "pages/sprite_sheet.h"

#include <algorithm>
#include <cmath>

#include "pages/rgb565.h"

namespace tarn::SpriteSheet {

void packPixels(std::span<const uint8_t> rgba, std::vector<uint8_t>& colour,
                std::vector<uint8_t>& alpha) {
    // Stops at the last whole pixel, so up to three stray bytes at the end are ignored.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        uint16_t value = 0;
        // Guards the division by alpha: a channel of 64 at alpha 128 becomes 64 * 255 / 128 = 127.
        if (a != 0) {
            auto straight = [a](unsigned c) { return std::min(c * 255 / a, 255u); };
            const unsigned r = straight(rgba[i]);
            const unsigned g = straight(rgba[i + 1]);
            const unsigned b = straight(rgba[i + 2]);
            value = RGB565::packTruncated(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                          static_cast<uint8_t>(b));
        }
        uint8_t stored[2];
        RGB565::store(value, stored);
        colour.insert(colour.end(), stored, stored + 2);
        alpha.push_back(static_cast<uint8_t>(a));
    }
}

std::vector<uint8_t> packBitmap(std::span<const uint8_t> rgba) {
    const size_t pixels = rgba.size() / 4;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;
    colour.reserve(pixels * 3);
    alpha.reserve(pixels);
    packPixels(rgba, colour, alpha);
    colour.insert(colour.end(), alpha.begin(), alpha.end());
    return colour;
}

std::optional<std::vector<PixelRect>> frameRects(int sheetWidth, int sheetHeight, int count) {
    if (count < 1 || count > maxFrames) return std::nullopt;
    // Slices need not start on whole pixels: 100 wide with 3 frames gives x 0 to 34, 33 to 67 and
    // 66 to 100, so neighbours can share a column.
    const double width = static_cast<double>(sheetWidth) / count;
    if (width < 1) return std::nullopt;
    std::vector<PixelRect> rects;
    for (int i = 0; i < count; ++i) {
        const double left = i * width;
        const int x0 = static_cast<int>(std::floor(left));
        // Rounding can push the last edge past the sheet; a crop keeps to the sheet.
        const int x1 = std::min(static_cast<int>(std::ceil(left + width)), sheetWidth);
        rects.push_back({x0, 0, x1 - x0, sheetHeight});
    }
    return rects;
}

DrawRect frameDrawRect(double imageWidth, double imageHeight) {
    // The tighter side sets the scale: a 240 x 112 image gets 0.5 and is drawn 120 x 56 at x 0, y
    // 56.
    const double scale = std::min(frameWidth / imageWidth, frameHeight / imageHeight);
    // Whole pixels: a scaled edge a hair past the frame would otherwise shift
    // the frame by a fraction and blur every row.
    auto whole = [](double size, int limit) {
        return std::clamp(static_cast<int>(std::lround(size)), 1, limit);
    };
    const int width = whole(imageWidth * scale, frameWidth);
    const int height = whole(imageHeight * scale, frameHeight);
    return {static_cast<double>((frameWidth - width) / 2),
            static_cast<double>(frameHeight - height), static_cast<double>(width),
            static_cast<double>(height)};
}

}  // namespace tarn::SpriteSheet
