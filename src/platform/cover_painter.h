#pragma once
// The drawing behind the Now Playing backdrop and the placeholder cover:
// decoding a cover, sampling it, compositing the 480 x 320 canvas, and
// painting the placeholder as PNG. The decisions (luminance, veil, colours,
// dithering) stay with the callers. Everything but appIcon may run on any
// thread; appIcon asks the desktop and must run on the main thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarn {

class CoverPainter {
public:
    // A decoded picture; immutable, so it may cross threads.
    class Image {
    public:
        virtual ~Image() = default;
        virtual int width() const = 0;
        virtual int height() const = 0;
    };
    using ImagePtr = std::shared_ptr<const Image>;
    using Bytes = std::vector<uint8_t>;

    // Cover bytes come from players and the network: anything longer is no image.
    static constexpr size_t kMaxEncodedBytes = 16 * 1024 * 1024;
    static constexpr int kCanvasWidth = 480;
    static constexpr int kCanvasHeight = 320;

    enum class Quality { normal, medium };

    struct StandInPicture {
        ImagePtr icon;         // drawn in the middle with a shadow when present
        std::string initials;  // else these, centred by their ink
        int fontSize = 230;
        std::array<uint8_t, 3> topLeft{};      // gradient colours, RGB
        std::array<uint8_t, 3> bottomRight{};
    };

    virtual ~CoverPainter() = default;

    // None for bytes that are no image, longer than kMaxEncodedBytes, or
    // whose picture is over the decoder's allocation limit.
    virtual ImagePtr decode(std::span<const uint8_t> bytes) = 0;
    // The whole image squeezed into size x size, premultiplied RGBA.
    virtual std::optional<Bytes> sample(const Image& image, int size, Quality quality) = 0;
    // The 480 x 320 premultiplied RGBA canvas, rows from the top: black, the
    // blurred and saturated aspect-filled background, the veil (black at
    // veilAlpha), the bottom gradient, the cover's shadow, the cover clipped
    // to its rounded square and its edge.
    virtual std::optional<Bytes> backdropCanvas(const Image& image, double veilAlpha) = 0;
    // A 512 x 512 PNG.
    virtual std::optional<Bytes> standInPng(const StandInPicture& picture) = 0;
    // The application's icon at 512 x 512; none when it cannot be found. Main thread.
    virtual ImagePtr appIcon(const std::string& identifier) = 0;
};

}  // namespace tarn
