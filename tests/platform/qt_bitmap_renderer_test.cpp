/*
 * Checks how emoji, application icons, plain images and sprite sheets become packed bitmaps: a
 * plane of RGB565 colours followed by a plane of alpha. The fixture points the XDG data variables
 * into a temporary directory, so lookups go there and not to the user's own data. A test first
 * writes its pictures and desktop entries, then asks for a bitmap, checks its size and reads
 * single pixels back.
 */
#include "platform/linux/qt_bitmap_renderer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QPainter>
#include <memory>

#include "base/files.h"
#include "platform/linux/app_locator.h"
#include "support/gui_app_test.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

struct Pixel {
    uint16_t rgb565;
    uint8_t alpha;
};

// Each colour is stored low byte first, and one alpha byte per pixel follows all the colours. In a
// 28 x 28 bitmap the last pixel has i = 27 * 28 + 27 = 783: its colour is in bytes 1566 and 1567,
// its alpha in byte 1568 + 783 = 2351. Nothing is bounds-checked here, so tests assert the size
// first.
Pixel pixelAt(const std::vector<uint8_t>& packed, int width, int height, int x, int y) {
    const size_t i = static_cast<size_t>(y * width + x);
    const size_t plane = static_cast<size_t>(width * height) * 2;
    return {static_cast<uint16_t>(packed[2 * i] | packed[2 * i + 1] << 8), packed[plane + i]};
}

class QtBitmapRendererTest : public GuiAppTest {
protected:
    // dir already exists when this body runs, and both variables are set before a test first calls
    // the renderer.
    QtBitmapRendererTest() {
        ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
    }

    // Paints over a transparent picture, so a translucent colour keeps its alpha and an empty list
    // leaves nothing visible. The extension of the relative path decides the file format.
    std::filesystem::path image(const std::string& relative, int width, int height,
                                const std::vector<std::pair<QRect, QColor>>& fills) {
        auto path = dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        for (const auto& [rect, colour] : fills) painter.fillRect(rect, colour);
        painter.end();
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string())));
        return path;
    }
    // The icon is an absolute file path or a name to be looked up in the icon theme.
    void application(const std::string& id, const std::string& icon) {
        const std::string entry =
            "[Desktop Entry]\nType=Application\nExec=tool\nIcon=" + icon + "\n";
        EXPECT_TRUE(
            files::writeAtomically(dir.path() / "home/applications" / (id + ".desktop"), entry)
                .ok());
    }

    TempDir dir;
    QtBitmapRenderer renderer;
};

TEST_F(QtBitmapRendererTest, DrawsAColourEmojiCentred) {
    auto bitmap = renderer.emojiBitmap("\U0001F600");
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->size(), 2352u);
    // The box starts inside out, so the first solid pixel sets all four edges. With no such pixel
    // right - left is -29 and the width check fails.
    int left = 28, right = -1, top = 28, bottom = -1;
    bool colourful = false;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) {
            const Pixel p = pixelAt(*bitmap, 28, 28, x, y);
            if (p.alpha < 128) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            // Six-bit green is halved to compare with five-bit red and blue. Yellow 0xFFE0 gives
            // 31, 31, 0 and passes; white gives 31, 31, 31 and does not.
            const int r = p.rgb565 >> 11, g = (p.rgb565 >> 5 & 0x3F) / 2, b = p.rgb565 & 0x1F;
            colourful |= r > b + 8 && g > b + 8;  // the face is yellow
        }
    EXPECT_TRUE(colourful);
    EXPECT_GE(right - left, 14);
    EXPECT_LE(std::abs(left - (27 - right)), 3);
    EXPECT_LE(std::abs(top - (27 - bottom)), 4);
}

TEST_F(QtBitmapRendererTest, DrawsTheIconThatTheDesktopEntryNames) {
    auto red = image("art/red.png", 64, 64, {{QRect(0, 0, 64, 64), Qt::red}});
    image("home/icons/hicolor/48x48/apps/example-blue.png", 48, 48,
          {{QRect(0, 0, 48, 48), Qt::blue}});
    application("org.example.Red", red.string());
    application("org.example.Blue", "example-blue");
    application("org.example.Missing", "example-none");
    // A FIFO in the icon's place is not waited on.
    const auto fifo = dir.path() / "art" / "fifo.png";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    application("org.example.Fifo", fifo.string());

    struct Case {
        const char* id;
        std::optional<uint16_t> colour;
    };
    const Case kCases[] = {
        {"org.example.Red", 0xF800},
        {"org.example.Blue", 0x001F},
        {"org.example.Missing", std::nullopt},  // no such icon
        {"org.example.Fifo", std::nullopt},
        {"org.example.Absent", std::nullopt},  // no such application
    };
    for (const auto& c : kCases) {
        auto bitmap = renderer.appIconBitmap(c.id);
        ASSERT_EQ(bitmap.has_value(), c.colour.has_value()) << c.id;
        if (!bitmap) continue;
        ASSERT_EQ(bitmap->size(), 2352u);
        // Opposite corners and the middle show that the icon fills the square, whether it was 64
        // or 48 pixels wide.
        for (auto [x, y] : {std::pair{0, 0}, {27, 27}, {13, 14}}) {
            const Pixel p = pixelAt(*bitmap, 28, 28, x, y);
            EXPECT_EQ(p.rgb565, *c.colour) << c.id;
            EXPECT_EQ(p.alpha, 255) << c.id;
        }
    }
    EXPECT_TRUE(AppLocator::location("org.example.Red"));
    EXPECT_FALSE(AppLocator::location("org.example.Absent"));
}

// Keeping the 10:1 proportions would leave the corners empty, so a green, opaque corner proves the
// stretching.
TEST_F(QtBitmapRendererTest, StretchesAnImageOverTheWholeSquare) {
    QImage wide(100, 10, QImage::Format_ARGB32);
    wide.fill(QColor(0, 255, 0, 255));
    auto bitmap = QtBitmapRenderer::imageBitmap(wide);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(pixelAt(*bitmap, 28, 28, 0, 0).rgb565, 0x07E0);
    EXPECT_EQ(pixelAt(*bitmap, 28, 28, 27, 27).alpha, 255);
}

TEST_F(QtBitmapRendererTest, CutsASpriteSheetIntoFramesOnTheBottomEdge) {
    // Two 120 x 30 frames side by side: red, then half-transparent blue.
    auto sheet =
        image("sheet.png", 240, 30,
              {{QRect(0, 0, 120, 30), Qt::red}, {QRect(120, 0, 120, 30), QColor(0, 0, 255, 128)}});
    // Each frame is 240 / 2 = 120 pixels wide and needs no scaling. Its 30 rows stand at the
    // bottom of 112, so the picture starts at row 112 - 30 = 82.
    auto frames = renderer.spriteFrames(sheet, 2);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2u);
    for (const auto& frame : *frames) ASSERT_EQ(frame.size(), 40320u);
    const auto& red = (*frames)[0];
    EXPECT_EQ(pixelAt(red, 120, 112, 60, 0).alpha, 0);  // free rows at the top
    EXPECT_EQ(pixelAt(red, 120, 112, 60, 81).alpha, 0);
    EXPECT_EQ(pixelAt(red, 120, 112, 0, 82).rgb565, 0xF800);
    EXPECT_EQ(pixelAt(red, 120, 112, 119, 111).alpha, 255);
    // Premultiplied blue would be about 128 and pack to 0x0010; the full 0x001F shows that the
    // alpha was divided out.
    const Pixel blue = pixelAt((*frames)[1], 120, 112, 60, 100);
    EXPECT_EQ(blue.rgb565, 0x001F);  // un-premultiplied
    EXPECT_NEAR(blue.alpha, 128, 1);

    for (int count : {0, 9}) EXPECT_FALSE(renderer.spriteFrames(sheet, count)) << count;
    // Two columns cannot give three frames a whole pixel each.
    EXPECT_FALSE(renderer.spriteFrames(image("narrow.png", 2, 30, {}), 3));
    EXPECT_FALSE(renderer.spriteFrames(dir.path() / "missing.png", 1));
    EXPECT_TRUE(files::writeAtomically(dir.path() / "text.png", "not an image").ok());
    EXPECT_FALSE(renderer.spriteFrames(dir.path() / "text.png", 1));
}

}  // namespace
}  // namespace tarn
