/*
 * Encodes small four-byte-per-pixel buffers to PNG and decodes the result again with Qt, so the
 * checks compare pixels and not compressed bytes. A second test covers sizes that do not match the
 * buffer.
 */
#include "platform/linux/qt_png_encoder.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QImage>

namespace tarn {
namespace {

TEST(QtPngEncoder, WritesAnOpaqueSRGBFileOfThePixels) {
    // Red, green / blue, grey; the fourth byte is ignored, never alpha.
    const std::vector<uint8_t> rgbx{255, 0, 0, 0, 0, 255, 0, 7, 0, 0, 255, 255, 132, 130, 132, 0};
    QtPngEncoder encoder;
    auto png = encoder.encodeRGBX(2, 2, rgbx);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 4),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG"));
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(132, 130, 132));
}

TEST(QtPngEncoder, RefusesASizeTheBytesDoNotMake) {
    QtPngEncoder encoder;
    const std::vector<uint8_t> four(16, 0);
    EXPECT_FALSE(encoder.encodeRGBX(3, 2, four));
    EXPECT_FALSE(encoder.encodeRGBX(0, 0, {}));
    // Minus 2 times minus 2 is 4 pixels, just what the 16 bytes hold, so the signs have to be
    // checked apart from the byte count.
    EXPECT_FALSE(encoder.encodeRGBX(-2, -2, four));
}

}  // namespace
}  // namespace tarn
