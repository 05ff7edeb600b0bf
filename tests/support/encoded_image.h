#pragma once
// An image as the bytes of an image file, to feed the decoders under test.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <vector>

namespace tarn {

inline std::vector<uint8_t> encodedImage(const QImage& image, const char* format, int quality = 100,
                                         QImageIOHandler::Transformations transformation = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return {bytes.begin(), bytes.end()};
}

}  // namespace tarn
