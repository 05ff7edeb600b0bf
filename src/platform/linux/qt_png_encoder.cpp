/*
 * Writes raw four-byte RGBX pixels as an in-memory PNG marked as sRGB, or gives nullopt when the
 * sizes do not fit or Qt cannot write it.
 */
#include "platform/linux/qt_png_encoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <limits>

namespace tarn {

std::optional<std::vector<uint8_t>> QtPngEncoder::encodeRGBX(int64_t width, int64_t height,
                                                             std::span<const uint8_t> pixels) {
    // Keeps width * 4 within an int, and the byte count below, at most about 2^60, within 64 bits.
    constexpr int64_t kMaximumSide = std::numeric_limits<int>::max() / 4;
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 != pixels.size())
        return std::nullopt;
    // The image only borrows the bytes; nothing writes to it.
    QImage image(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                 static_cast<qsizetype>(width * 4), QImage::Format_RGBX8888);
    if (image.isNull()) return std::nullopt;
    image.setColorSpace(QColorSpace::SRgb);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return std::vector<uint8_t>(encoded.begin(), encoded.end());
}

}  // namespace tarn
