/*
 * Decodes photo bytes to a bounded size, turns and mirrors images, and converts between decoded
 * images, RGB565 pixels, JPEG bytes and plain RGBA. Images travel as QtPhotoImage: wrap() makes
 * one from a finished QImage, and qimageOf() takes the QImage back out before a method reads its
 * pixels. A step that fails ends the call with null or nullopt. The object holds no state, so its
 * methods need no set order.
 */
#include "platform/linux/qt_photo_imaging.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "info/photo_adjustment.h"
#include "pages/rgb565.h"

namespace tarn {

namespace {

// The pointer leads into the caller's image and lasts only as long as it. An image of another
// PhotoImage class, or an empty one, gives null.
const QImage* qimageOf(const PhotoImage& image) {
    auto* qt = dynamic_cast<const QtPhotoImage*>(&image);
    return qt && !qt->image().isNull() ? &qt->image() : nullptr;
}

PhotoImagePtr wrap(QImage image) {
    if (image.isNull()) return nullptr;
    return std::make_shared<QtPhotoImage>(std::move(image));
}

// Longer side at most limit, aspect kept, never enlarged.
QSize limitedSize(QSize size, int limit) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= limit) return size;
    const double scale = static_cast<double>(limit) / longer;
    auto side = [&](int length) {
        // For 4000 x 3000 and a limit of 300 the scale is 0.075, giving 300 x 225. A very thin
        // image could round to nothing, as 5000 x 2 does at a limit of 100 (2 x 0.02 = 0.04), so a
        // side stays at least 1.
        return std::clamp(static_cast<int>(std::lround(length * scale)), 1, limit);
    };
    return {side(size.width()), side(size.height())};
}

QImage oriented(const QImage& image, const PhotoAdjustment& adjustment) {
    QImage result = image;
    if (const int turns = adjustment.turns(); turns != 0)
        result = image.transformed(QTransform().rotate(90.0 * turns));
    // Mirroring comes after the turn, so it swaps left and right as seen in the turned picture;
    // done before a quarter turn it would come out as a top-bottom flip.
    if (adjustment.mirrored) result = result.mirrored(true, false);
    return result;
}

// JPEG has no alpha: transparent areas turn black, as they do on the panel.
QImage overBlack(const QImage& image) {
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

}  // namespace

PhotoImagePtr QtPhotoImaging::photoThumbnail(std::span<const uint8_t> data,
                                             int maxPixelSize) const {
    if (data.empty() || maxPixelSize <= 0) return nullptr;
    // Borrows the caller's bytes without copying them; that holds because decoding is over before
    // this method returns.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file. The size set below is for the unturned picture,
    // but as the limit is the same for both sides, a quarter turn cannot break it.
    reader.setAutoTransform(true);
    // A static setting of QImageReader: it holds for the whole process, not just for this reader.
    reader.setAllocationLimit(kAllocationLimitMB);
    // Decoding at the reduced size lets the JPEG decoder skip most of the work.
    if (const QSize size = reader.size(); size.isValid())
        reader.setScaledSize(limitedSize(size, maxPixelSize));
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(limitedSize(image.size(), maxPixelSize), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return wrap(std::move(image));
}

PhotoImagePtr QtPhotoImaging::orientedImage(const PhotoImagePtr& image,
                                            const PhotoAdjustment& adjustment) const {
    if (!image) return nullptr;
    if (adjustment.turns() == 0 && !adjustment.mirrored) return image;
    const QImage* source = qimageOf(*image);
    if (!source) return nullptr;
    return wrap(oriented(*source, adjustment));
}

std::optional<std::vector<uint8_t>> QtPhotoImaging::renderRGB565(const PhotoImage& image,
                                                                 const PhotoAdjustment& adjustment,
                                                                 int width, int height) const {
    const QImage* source = qimageOf(image);
    if (!source || width <= 0 || height <= 0) return std::nullopt;
    const QImage turned = oriented(*source, adjustment);
    if (turned.isNull()) return std::nullopt;
    // The crop is measured on the turned image, since a quarter turn swaps width and height. The
    // cast keeps the fraction of the target's aspect: 240 x 320 gives 0.75, where integer division
    // would give 0.
    const PhotoRect crop = adjustment.wholePixelCropRect(
        turned.width(), turned.height(), static_cast<double>(width) / height);
    const QRect rect(static_cast<int>(crop.x), static_cast<int>(crop.y),
                     static_cast<int>(crop.width), static_cast<int>(crop.height));
    // QImage::copy() takes a null rectangle to mean the whole image, so an empty crop must stop
    // here.
    if (rect.isEmpty()) return std::nullopt;
    // Premultiplied before scaling, so transparent areas turn black rather than
    // bleeding their hidden colour into their neighbours.
    QImage canvas = turned.copy(rect)
                        .convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull() || canvas.width() != width || canvas.height() != height)
        return std::nullopt;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    uint8_t* out = pixels.data();
    for (int y = 0; y < height; ++y) {
        // Colours are premultiplied, so dropping alpha equals painting over black: white at alpha
        // 128 is held as 128, 128, 128.
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x, row += 4, out += 2)
            RGB565::store(RGB565::packTruncated(row[0], row[1], row[2]), out);
    }
    return pixels;
}

std::optional<std::vector<uint8_t>> QtPhotoImaging::jpegData(const PhotoImage& image,
                                                             double quality) const {
    const QImage* source = qimageOf(image);
    if (!source) return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    // Qt counts quality from 0 to 100: 0.85 becomes 85, while 1.5 is first cut to 1 and becomes
    // 100.
    writer.setQuality(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(source->hasAlphaChannel() ? overBlack(*source) : *source)) return std::nullopt;
    return std::vector<uint8_t>(encoded.begin(), encoded.end());
}

PhotoImagePtr QtPhotoImaging::rgb565Image(std::span<const uint8_t> data, int width,
                                          int height) const {
    // The byte count must match exactly, two per pixel, as the loop reads without further checks:
    // 240 x 320 needs 153600.
    if (width <= 0 || height <= 0 ||
        data.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 2)
        return nullptr;
    QImage image(width, height, QImage::Format_RGBX8888);
    if (image.isNull()) return nullptr;
    const uint8_t* in = data.data();
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x, in += 2, row += 4) {
            const RGB565::RGB rgb = RGB565::unpackZeroLowBits(RGB565::load(in));
            row[0] = rgb.r;
            row[1] = rgb.g;
            row[2] = rgb.b;
            row[3] = 0xFF;
        }
    }
    return wrap(std::move(image));
}

std::optional<RgbaBitmap> QtPhotoImaging::rgbaBitmap(const PhotoImage& image) const {
    const QImage* source = qimageOf(image);
    if (!source) return std::nullopt;
    const QImage rgba = source->convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;
    RgbaBitmap out{rgba.width(), rgba.height(), {}};
    const size_t rowBytes = static_cast<size_t>(rgba.width()) * 4;
    out.pixels.resize(rowBytes * static_cast<size_t>(rgba.height()));
    // Copied row by row, so the result is tightly packed whatever the QImage's own row stride.
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), rowBytes, out.pixels.data() + rowBytes * static_cast<size_t>(y));
    return out;
}

}  // namespace tarn
