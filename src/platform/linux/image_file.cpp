/*
 * Reads a picture file into memory within a byte limit, then decodes it from there, scaled down on
 * request.
 */
#include "platform/linux/image_file.h"

#include <QBuffer>
#include <QImageReader>

#include "base/files.h"

namespace tarn {

std::optional<QImage> readImageFile(const std::filesystem::path& path, int pixels) {
    auto bytes = files::readRegular(path, kImageFileLimit);
    if (!bytes) return std::nullopt;
    QByteArray data = QByteArray::fromStdString(*bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    const bool vector = reader.format().startsWith("svg");
    // With pixels 64, a 1024x512 photo becomes 64x32, a 16x16 bitmap stays as it is and a 16x16
    // SVG is drawn at 64x64. A format that can't tell its size beforehand is not scaled.
    if (pixels > 0 && size.isValid() && (vector || std::max(size.width(), size.height()) > pixels))
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace tarn
