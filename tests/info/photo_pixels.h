/*
 * Builds flat-colour test photos and reads single pixels back, two bytes each and row by row, so
 * column 5 of row 1 starts at byte 2 * (480 + 5) = 970.
 */
#pragma once
// 480 x 320 RGB565 little-endian photos for the screensaver tests.
#include <cstdint>
#include <vector>

#include "pages/rgb565.h"

namespace tarn {

inline constexpr size_t kPhotoBytes = 480 * 320 * 2;

inline std::vector<uint8_t> photoOf(uint16_t value) {
    std::vector<uint8_t> pixels(kPhotoBytes);
    for (size_t i = 0; i < pixels.size(); i += 2) RGB565::store(value, &pixels[i]);
    return pixels;
}

inline uint16_t photoPixel(const std::vector<uint8_t>& pixels, int column, int row) {
    return RGB565::load(&pixels[2 * (480 * row + column)]);
}

}  // namespace tarn
