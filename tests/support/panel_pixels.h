#pragma once
// Reading the emulated panel's drawing in tests.
#include <QImage>
#include <QRect>
#include <cstdint>

namespace tarn {

// The pixel's colour as 0xRRGGBB.
inline uint32_t pixelAt(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// Pixels of the area that differ from the colour.
inline int differingPixels(const QImage& image, const QRect& area, uint32_t colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += pixelAt(image, x, y) != colour;
    return count;
}

}  // namespace tarn
