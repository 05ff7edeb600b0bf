// The Now Playing backdrop and the placeholder cover drawn with Qt, checked
// by their pixels: geometry, colours and the order of the layers.
#include "platform/linux/qt_cover_painter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <QBuffer>
#include <QPainter>
#include <filesystem>

#include "base/files.h"
#include "media/now_playing_backdrop.h"
#include "media/stand_in_cover.h"
#include "pages/now_playing_state.h"
#include "pages/rgb565.h"
#include "support/encoded_image.h"
#include "support/gui_app_test.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

QImage picture(int width, int height, std::vector<std::pair<QRect, QColor>> fills) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (const auto& [rect, colour] : fills) painter.fillRect(rect, colour);
    return image;
}

// The backdrop as the panel shows it.
QImage panel(const NowPlayingBackdrop& backdrop) {
    QImage image(480, 320, QImage::Format_RGB32);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x) {
            auto c = RGB565::unpackReplicated(
                RGB565::load(&backdrop.pixels[static_cast<size_t>(y * 480 + x) * 2]));
            image.setPixel(x, y, qRgb(c.r, c.g, c.b));
        }
    return image;
}

void expectColour(const QImage& image, int x, int y, QColor expected, int tolerance) {
    const QColor c = image.pixelColor(x, y);
    EXPECT_NEAR(c.red(), expected.red(), tolerance) << x << "," << y;
    EXPECT_NEAR(c.green(), expected.green(), tolerance) << x << "," << y;
    EXPECT_NEAR(c.blue(), expected.blue(), tolerance) << x << "," << y;
}

class QtCoverPainterTest : public GuiAppTest {
protected:
    std::optional<NowPlayingBackdrop> backdropOf(const QImage& cover) {
        return NowPlayingBackdrop::make(encodedImage(cover, "JPEG", 95), painter);
    }
    QImage standIn(const StandInCover::Parameters& parameters) {
        auto png = StandInCover::render(parameters, painter);
        EXPECT_TRUE(png);
        if (!png) return {};
        QImage image;
        image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
        return image.convertToFormat(QImage::Format_RGB32);
    }

    QtCoverPainter painter;
};

TEST_F(QtCoverPainterTest, AWideCoverShowsItsMiddleInTheSquareOverItsBlurredSelf) {
    // Red outer quarters, green and blue in the middle half.
    const QImage cover = picture(600, 300,
                                 {{QRect(0, 0, 150, 300), Qt::red},
                                  {QRect(150, 0, 150, 300), Qt::green},
                                  {QRect(300, 0, 150, 300), Qt::blue},
                                  {QRect(450, 0, 150, 300), Qt::red}});
    auto backdrop = backdropOf(cover);
    ASSERT_TRUE(backdrop);
    ASSERT_EQ(backdrop->pixels.size(), 307200u);
    const QImage shown = panel(*backdrop);
    // Kept for a person to look at.
    shown.save("now_playing_backdrop_600x300.png");

    // The square from x 8 to 212 holds source columns 150 to 450 only.
    for (int y : {40, 138, 236}) {
        for (int x : {12, 60, 105}) expectColour(shown, x, y, Qt::green, 24);
        for (int x : {115, 160, 208}) expectColour(shown, x, y, Qt::blue, 24);
    }
    // Outside it the veiled background; the red sides show in its corners.
    const QColor corner = shown.pixelColor(470, 10);
    EXPECT_GT(corner.red(), 2 * corner.green());
    EXPECT_LT(corner.red(), 140);
    // The page's colour rises from the bottom edge.
    for (int x : {0, 100, 300, 479}) {
        expectColour(shown, x, 319, QColor(10, 11, 12), 8);
        expectColour(shown, x, 300, QColor(10, 11, 12), 8);
    }
    // Red covers half the sample: its hue, held at 0.85 and lifted.
    EXPECT_EQ(backdrop->accent >> 16, 0xFFu);
    EXPECT_NEAR(static_cast<int>(backdrop->accent >> 8 & 0xFF), 0x60, 8);
}

TEST_F(QtCoverPainterTest, LayersAreDrawnInTheirOrder) {
    // White: the veil at about 0.78 darkens the background to about 56.
    auto white = backdropOf(picture(300, 300, {{QRect(0, 0, 300, 300), Qt::white}}));
    ASSERT_TRUE(white);
    QImage shown = panel(*white);
    expectColour(shown, 400, 100, QColor(56, 56, 56), 6);
    expectColour(shown, 110, 138, Qt::white, 4);
    expectColour(shown, 8, 36, QColor(56, 56, 56), 30);  // the rounded corner lets the veil through
    // The gradient is transparent above row 236 and solid below row 299.
    expectColour(shown, 400, 230, QColor(56, 56, 56), 6);
    expectColour(shown, 400, 305, QColor(10, 11, 12), 6);

    // Black: the veil at 0.45 changes nothing; the edge is white at 14 %
    // over the cover's outermost column, and the shadow falls below the square.
    auto black = backdropOf(picture(300, 300, {}));
    ASSERT_TRUE(black);
    shown = panel(*black);
    expectColour(shown, 8, 138, QColor(36, 36, 36), 6);
    expectColour(shown, 110, 36, QColor(36, 36, 36), 6);
    expectColour(shown, 9, 138, Qt::black, 4);
    expectColour(shown, 6, 138, Qt::black, 4);
    EXPECT_EQ(black->accent, 0xE8EAEDu);
}

TEST_F(QtCoverPainterTest, TheBackgroundIsBlurredOverClampedEdgesAndSaturated) {
    // A plain colour stays itself to the corners, only more saturated.
    auto plain = QtCoverPainter::blurredBackground(
        picture(100, 100, {{QRect(0, 0, 100, 100), QColor(200, 100, 50)}}), 480, 320);
    ASSERT_EQ(plain.size(), QSize(480, 320));
    for (auto [x, y] : {std::pair{0, 0}, {479, 319}, {240, 160}})
        expectColour(plain, x, y, QColor(229, 94, 26), 2);

    // An edge between black and white spreads over about 36 pixels each way.
    auto halves = QtCoverPainter::blurredBackground(
        picture(480, 320, {{QRect(240, 0, 240, 320), Qt::white}}), 480, 320);
    EXPECT_NEAR(halves.pixelColor(240, 160).red(), 128, 12);
    EXPECT_NEAR(halves.pixelColor(240 - 36, 160).red(), 40, 10);  // about 16 % at one sigma
    EXPECT_NEAR(halves.pixelColor(240 + 72, 160).red(), 249, 5);  // about 98 % at two
    EXPECT_EQ(halves.pixelColor(0, 160).red(), 0);
}

TEST_F(QtCoverPainterTest, UntrustedBytesThatAreNoUsableImageGiveNothing) {
    EXPECT_FALSE(NowPlayingBackdrop::make(std::vector<uint8_t>{}, painter));
    const std::string page = "<html>Not found</html>";
    EXPECT_FALSE(NowPlayingBackdrop::make(std::vector<uint8_t>(page.begin(), page.end()), painter));

    // A real picture padded past 16 MiB.
    auto small = encodedImage(picture(8, 8, {}), "PNG", 95);
    ASSERT_TRUE(painter.decode(small));
    small.resize(CoverPainter::kMaxEncodedBytes + 1);
    EXPECT_FALSE(painter.decode(small));

    // A PNG header promising 40000 x 40000 pixels is refused before decoding.
    std::vector<uint8_t> huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint8_t header[] = {'I', 'H',  'D',  'R', 0, 0, 0x9C, 0x40, 0,
                              0,   0x9C, 0x40, 8,   6, 0, 0,    0};
    huge.insert(huge.end(), {0, 0, 0, 13});
    huge.insert(huge.end(), std::begin(header), std::end(header));
    const uLong crc = crc32(0, header, sizeof header);
    for (int shift : {24, 16, 8, 0}) huge.push_back(static_cast<uint8_t>(crc >> shift));
    EXPECT_FALSE(painter.decode(huge));
}

TEST_F(QtCoverPainterTest, APlaceholderCentresTheInitialsByTheirInk) {
    const QImage image = standIn({nullptr, "TD", 0.95});
    ASSERT_EQ(image.size(), QSize(512, 512));
    expectColour(image, 0, 0, QColor(158, 71, 97), 3);
    expectColour(image, 511, 511, QColor(56, 24, 17), 3);
    int left = 512, right = -1, top = 512, bottom = -1;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (image.pixelColor(x, y).green() > 200) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 256, 3);
    EXPECT_NEAR((top + bottom) / 2.0, 256, 3);
    EXPECT_GT(bottom - top, 100);  // 190 pixels of semibold capitals
}

TEST_F(QtCoverPainterTest, APlaceholderShowsTheAppsIconWithItsShadow) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
    const auto iconFile = dir.path() / "player.png";
    ASSERT_TRUE(picture(64, 64, {{QRect(0, 0, 64, 64), QColor(0, 160, 255)}})
                    .save(QString::fromStdString(iconFile.string())));
    ASSERT_TRUE(
        files::writeAtomically(dir.path() / "home/applications/org.example.player.desktop",
                               "[Desktop Entry]\nType=Application\nName=Player\nExec=player\n"
                               "Icon=" +
                                   iconFile.string() + "\n")
            .ok());
    EXPECT_FALSE(painter.appIcon("org.example.missing"));

    NowPlayingState state;
    state.title = "Song";
    state.source = NowPlayingState::Source::app("org.example.player", "Player");
    auto parameters = StandInCover::parameters(state, painter);
    ASSERT_TRUE(parameters.icon);
    EXPECT_EQ(parameters.icon->width(), 512);
    EXPECT_NEAR(parameters.hue, hueOf(0x00A0FF), 0.02);

    const QImage image = standIn(parameters);
    ::unsetenv("XDG_DATA_HOME");
    // The icon fills 296.96 pixels around the middle.
    for (int at : {112, 256, 400}) expectColour(image, at, 256, QColor(0, 160, 255), 4);
    // Its shadow falls below it, darker than the gradient beside it.
    const QImage bare = standIn({nullptr, "", parameters.hue});
    EXPECT_LT(image.pixelColor(256, 410).value(), bare.pixelColor(256, 410).value() - 20);
    expectColour(image, 20, 256, bare.pixelColor(20, 256), 2);
}

}  // namespace
}  // namespace tarn
