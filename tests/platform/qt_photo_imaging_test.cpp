/*
 * Checks the path of a photo from encoded bytes to device pixels and back: decoding, turning and
 * mirroring, cropping, packing as RGB565 and encoding as JPEG. Most pictures are built in memory
 * from plain colours, so the expected pixels can be worked out by hand. The helpers wrap a QImage
 * for the imaging interface and unwrap the result, which lets a test compare exact pixels. Results
 * are asserted to exist before they are unwrapped.
 */
#include "platform/linux/qt_photo_imaging.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "info/photo_adjustment.h"
#include "support/encoded_image.h"

namespace tarn {
namespace {

PhotoImagePtr wrap(QImage image) {
    return std::make_shared<QtPhotoImage>(std::move(image));
}

// The cast is to a reference, so an image of another type throws std::bad_cast. The pointer must
// not be null.
const QImage& qimage(const PhotoImagePtr& image) {
    return dynamic_cast<const QtPhotoImage&>(*image).image();
}

// The default format has no alpha channel; pass an ARGB format for a translucent colour.
QImage solid(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

TEST(QtPhotoImaging, TurnsClockwiseThenMirrors) {
    constexpr int W = 3, H = 2;
    QImage source(W, H, QImage::Format_RGB32);
    // Red encodes the column and green the row, so all six pixels differ and each can be traced to
    // its new place.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) source.setPixel(x, y, qRgb(10 + 60 * x, 10 + 60 * y, 0));
    const QtPhotoImaging imaging;
    struct Case {
        int turns;
        bool mirrored;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false},  {0, true},
                          {1, true},  {5, false}, {-1, false}, {4, true}};
    for (const Case& c : cases) {
        const PhotoAdjustment adjustment{.quarterTurns = c.turns, .mirrored = c.mirrored};
        auto turned = imaging.orientedImage(wrap(source), adjustment);
        ASSERT_TRUE(turned);
        // The mapping below knows only 0 to 3, so turns() has to bring 5 to 1 and -1 to 3.
        const int t = adjustment.turns();
        const int columns = t % 2 ? H : W;
        ASSERT_EQ(turned->width(), columns) << c.turns;
        ASSERT_EQ(turned->height(), t % 2 ? W : H) << c.turns;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Maps a source pixel to its place in the result. For one turn the top left (0, 0)
                // goes to column 2 - 1 - 0 = 1, row 0, the top right. Mirroring comes after the
                // turn and so uses the turned width, which moves that pixel to column 0.
                int column = x, row = y;
                if (t == 1) column = H - 1 - y, row = x;
                if (t == 2) column = W - 1 - x, row = H - 1 - y;
                if (t == 3) column = y, row = W - 1 - x;
                if (c.mirrored) column = columns - 1 - column;
                EXPECT_EQ(qimage(turned).pixel(column, row), source.pixel(x, y))
                    << "turns " << c.turns << " mirrored " << c.mirrored << " at " << x << "," << y;
            }
    }
}

TEST(QtPhotoImaging, LeavesAnUnturnedPictureAsItIs) {
    const QtPhotoImaging imaging;
    auto image = wrap(solid(4, 4, Qt::red));
    // Compares the pointers: a full turn must hand back the same image object, not an equal copy.
    EXPECT_EQ(imaging.orientedImage(image, {.quarterTurns = 4}), image);
}

TEST(QtPhotoImaging, PacksPremultipliedColoursByTruncation) {
    const QtPhotoImaging imaging;
    // The two bytes of a pixel in memory order. For 128, 128, 128 truncation gives 16, 32, 16,
    // which packs to 0x8410: low 0x10, high 0x84. For 7, 3, 7 every channel drops to 0, where
    // rounding would give 1.
    struct Case {
        QColor colour;
        uint8_t low, high;
    };
    const Case cases[] = {
        {QColor(255, 255, 255), 0xFF, 0xFF},
        {QColor(7, 3, 7), 0x00, 0x00},
        {QColor(255, 0, 0), 0x00, 0xF8},
        {QColor(0, 255, 0, 0), 0x00, 0x00},        // transparent comes out black
        {QColor(255, 255, 255, 128), 0x10, 0x84},  // half transparent is darkened: 128, 128, 128
    };
    for (const Case& c : cases) {
        // 60 x 40 and 48 x 32 have the same proportions, and the picture is plain, so neither
        // cropping nor scaling can alter a colour.
        auto pixels =
            imaging.renderRGB565(*wrap(solid(60, 40, c.colour, QImage::Format_ARGB32)), {}, 48, 32);
        ASSERT_TRUE(pixels);
        ASSERT_EQ(pixels->size(), 48u * 32 * 2);
        for (size_t i = 0; i < pixels->size(); i += 2) {
            ASSERT_EQ((*pixels)[i], c.low)
                << c.colour.name(QColor::HexArgb).toStdString() << " at " << i;
            ASSERT_EQ((*pixels)[i + 1], c.high) << c.colour.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST(QtPhotoImaging, RendersTheMiddleBandOfATurnedPicture) {
    // 300 x 200: top half red, bottom half blue. Turned once it is 200 x 300
    // with red on the right; the default crop is its middle band.
    QImage source = solid(300, 200, Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) source.setPixel(x, y, qRgb(255, 0, 0));
    const QtPhotoImaging imaging;
    auto pixels = imaging.renderRGB565(*wrap(source), {.quarterTurns = 1}, 480, 320);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->size(), 307200u);
    // Reads the high byte, which holds the red bits: red 0xF800 gives 0xF8, blue 0x001F gives
    // 0x00.
    auto at = [&](int x, int y) { return (*pixels)[(y * 480 + x) * 2 + 1]; };
    EXPECT_EQ(at(0, 0), 0x00);      // blue on the left
    EXPECT_EQ(at(479, 319), 0xF8);  // red on the right
}

TEST(QtPhotoImaging, DevicePixelsSurviveARoundTripByteForByte) {
    std::vector<uint8_t> data(307200);
    // A row has 960 bytes, and 960 * 7 is 64 modulo 256, so i * 7 alone would repeat every four
    // rows. Adding the row number makes the step 65, which repeats only after 256 rows, so a
    // swapped or shifted row shows up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 960);
    const QtPhotoImaging imaging;
    auto image = imaging.rgb565Image(data, 480, 320);
    ASSERT_TRUE(image);
    // The size is unchanged and nothing is adjusted, so a single resampled or rounded pixel would
    // break the equality.
    EXPECT_EQ(imaging.renderRGB565(*image, {}, 480, 320), data);
}

TEST(QtPhotoImaging, UnpacksDevicePixelsWithZeroLowBits) {
    const QtPhotoImaging imaging;
    // One byte short of 480 * 320 * 2 = 307200.
    EXPECT_FALSE(imaging.rgb565Image(std::vector<uint8_t>(307199), 480, 320));
    auto red = imaging.rgb565Image(std::vector<uint8_t>{0x00, 0xF8}, 1, 1);
    ASSERT_TRUE(red);
    // RGBA8888 fixes the byte order in memory, so the bytes can be compared directly. Five-bit red
    // 31 becomes 31 << 3 = 0xF8, not 0xFF.
    const QImage rgba = qimage(red).convertToFormat(QImage::Format_RGBA8888);
    const uchar* bytes = rgba.constScanLine(0);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4),
              (std::vector<uint8_t>{0xF8, 0x00, 0x00, 0xFF}));
}

TEST(QtPhotoImaging, DecodesUprightWithinTheSizeLimit) {
    const QtPhotoImaging imaging;
    // The longer side is held to 2048, and the other follows: 1000 * 2048 / 3000 = 682.7, rounded
    // to 683. A picture already within the limit is not enlarged.
    auto wide = imaging.photoThumbnail(encodedImage(solid(3000, 1000, Qt::green), "png"), 2048);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 2048);
    EXPECT_EQ(wide->height(), 683);
    auto small = imaging.photoThumbnail(encodedImage(solid(30, 20, Qt::green), "bmp"), 2048);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 30);

    // Stored left red, right blue, tagged to be shown turned clockwise: upright
    // it is red on top.
    QImage stored = solid(60, 40, Qt::blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
    // The turn swaps 60 x 40 to 40 x 60 and brings the stored left half to rows 0 to 29. The
    // samples lie far from that boundary, and the loose limits allow for JPEG loss.
    auto upright = imaging.photoThumbnail(
        encodedImage(stored, "jpeg", 100, QImageIOHandler::TransformationRotate90), 2048);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 40);
    EXPECT_EQ(upright->height(), 60);
    EXPECT_GT(qRed(qimage(upright).pixel(35, 5)), 200);
    EXPECT_GT(qBlue(qimage(upright).pixel(5, 55)), 200);
}

TEST(QtPhotoImaging, RefusesWhatIsNoPicture) {
    const QtPhotoImaging imaging;
    const std::string text = "plain text, not a picture";
    EXPECT_FALSE(
        imaging.photoThumbnail({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 2048));
    EXPECT_FALSE(imaging.photoThumbnail({}, 2048));
}

TEST(QtPhotoImaging, EncodesJPEGThatDecodesAgain) {
    const QtPhotoImaging imaging;
    for (double quality : {0.9, 1.0}) {
        auto jpeg = imaging.jpegData(*wrap(solid(64, 48, QColor(200, 100, 50))), quality);
        ASSERT_TRUE(jpeg);
        // FF D8 is the marker that begins every JPEG stream.
        EXPECT_EQ((*jpeg)[0], 0xFF);
        EXPECT_EQ((*jpeg)[1], 0xD8);
        auto back = imaging.photoThumbnail(*jpeg, 2048);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width(), 64);
        EXPECT_NEAR(qRed(qimage(back).pixel(10, 10)), 200, 4);
    }
}

}  // namespace
}  // namespace tarn
