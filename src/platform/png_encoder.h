#pragma once
// Encodes a picture as a PNG file body. Pixels are four bytes each (red,
// green, blue and a byte that is ignored), row by row from the top left; the
// file is sRGB without alpha. None when the size does not match the bytes or
// the encoder fails.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarn {

class PngEncoder {
public:
    virtual ~PngEncoder() = default;
    virtual std::optional<std::vector<uint8_t>> encodeRGBX(int64_t width, int64_t height,
                                                           std::span<const uint8_t> pixels) = 0;
};

}  // namespace tarn
