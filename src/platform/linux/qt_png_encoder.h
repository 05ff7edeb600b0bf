#pragma once
// PNG files written by Qt's image writer. Any thread.
#include "platform/png_encoder.h"

namespace tarn {

class QtPngEncoder : public PngEncoder {
public:
    std::optional<std::vector<uint8_t>> encodeRGBX(int64_t width, int64_t height,
                                                   std::span<const uint8_t> pixels) override;
};

}  // namespace tarn
