#pragma once
// The image steps of the photo library: decoding, turning, rendering into
// device pixels and JPEG encoding. Each returns none (a null pointer or an
// empty optional) when a canvas, a decoder or an encoding cannot be made; the
// caller decides what that means. Safe from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tarn {

struct PhotoAdjustment;

// An immutable decoded picture, in pixels.
class PhotoImage {
public:
    virtual ~PhotoImage() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};
using PhotoImagePtr = std::shared_ptr<const PhotoImage>;

// A picture as plain pixels for the windows to wrap: 8-bit red, green, blue
// and alpha, not premultiplied, rows from the top.
struct RgbaBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const RgbaBitmap&) const = default;
};

class PhotoImaging {
public:
    virtual ~PhotoImaging() = default;

    // The first picture of a file, upright (the file's orientation applied),
    // at most maxPixelSize on its longer side with the aspect kept.
    virtual PhotoImagePtr photoThumbnail(std::span<const uint8_t> data, int maxPixelSize) const = 0;
    // The picture turned clockwise, then mirrored left-right; the very same
    // image when the framing neither turns nor mirrors.
    virtual PhotoImagePtr orientedImage(const PhotoImagePtr& image,
                                        const PhotoAdjustment& adjustment) const = 0;
    // Turned, cropped to the framing and scaled to width x height, packed as
    // little-endian RGB565 by truncation of the premultiplied colour (so
    // transparent areas come out black).
    virtual std::optional<std::vector<uint8_t>> renderRGB565(const PhotoImage& image,
                                                             const PhotoAdjustment& adjustment,
                                                             int width, int height) const = 0;
    // quality 0...1.
    virtual std::optional<std::vector<uint8_t>> jpegData(const PhotoImage& image,
                                                         double quality) const = 0;
    // Device pixels as an opaque picture, channels shifted back with zero low
    // bits; none when the byte count is not width x height x 2.
    virtual PhotoImagePtr rgb565Image(std::span<const uint8_t> data, int width,
                                      int height) const = 0;
    // The picture's pixels; none when they cannot be had.
    virtual std::optional<RgbaBitmap> rgbaBitmap(const PhotoImage& image) const = 0;
};

}  // namespace tarn
