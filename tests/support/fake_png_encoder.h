#pragma once
// Stands in for the PNG writer: the "file" is a short text naming the size
// and the first pixel's bytes, or nothing while `fails` is set.
#include <string>

#include "platform/png_encoder.h"

namespace tarn {

class FakePngEncoder : public PngEncoder {
public:
    std::optional<std::vector<uint8_t>> encodeRGBX(int64_t width, int64_t height,
                                                   std::span<const uint8_t> pixels) override {
        if (fails) return std::nullopt;
        std::string text = "PNG " + std::to_string(width) + "x" + std::to_string(height);
        for (size_t i = 0; i < 4 && i < pixels.size(); ++i) text += " " + std::to_string(pixels[i]);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    bool fails = false;
};

}  // namespace tarn
