// Key tiles by their pixels, drawn on an X server of our own at 696 points.
// The suite needs its process to itself (CTest runs it so): its application
// is made on Xvfb before anything else makes one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "support/pane_fixture.h"
#include "views/key_canvas.h"
#include "views/key_tile.h"

namespace tarn {
namespace {

MacroButton key(std::string label, MacroAction action = MacroAction::media(MediaKey::mute)) {
    MacroButton button;
    button.label = std::move(label);
    button.action = std::move(action);
    return button;
}

class KeyTilePixels : public ::testing::Test {
protected:
    void SetUp() override {
        if (!startXvfbApplication())
            GTEST_SKIP() << "needs Xvfb and a process of its own (ctest runs it so)";
        MacroGrid keys(12, key("Key"));
        for (MacroButton& k : keys) k.id = UUID::random();
        keys[0] = key("Mute");
        keys[1] = key("Lit");
        keys[1].isToggle = keys[1].isActive = true;
        keys[2] = key("Hidden", MacroAction::unassigned());
        keys[3] = key("App", MacroAction::openApp({}));
        keys[4] = key("Fire");
        keys[4].emoji = "🔥";
        keys[5] = key("Mute");
        keys[5].icon = DeviceIcon::mute;
        canvas = std::make_unique<KeyCanvas>(
            Binding<std::optional<size_t>>{[] { return std::optional<size_t>(0); }, {}});
        canvas->setButtons(keys);
        canvas->resize(KeyCanvas::kMaxWidth + 2 * KeyTile::kMargin,
                       canvas->heightForWidth(KeyCanvas::kMaxWidth + 2 * KeyTile::kMargin));
        image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.width(), KeyCanvas::kMaxWidth + 2 * KeyTile::kMargin);
        // Between tiles 5 and 6, away from any ring.
        const QRect five = canvas->tileRect(5);
        background = pixel(five.right() + 5, five.center().y());
    }
    QRgb pixel(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    // Pixels of the rectangle for which the test holds.
    template <typename Test>
    int count(const QRect& area, Test test) const {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += test(QColor(image.pixel(x, y)));
        return n;
    }

    std::unique_ptr<KeyCanvas> canvas;
    QImage image;
    QRgb background = 0;
};

TEST_F(KeyTilePixels, UnlitAndLitKeys) {
    const QRect unlit = canvas->tileRect(0);
    EXPECT_EQ(canvas->tileRect(1).width(), 168);
    EXPECT_EQ(pixel(unlit.left() + 15, unlit.center().y()), 0x15171Au);
    EXPECT_EQ(pixel(unlit.center().x(), unlit.top()), 0x2A2E34u);
    EXPECT_EQ(pixel(unlit.center().x(), unlit.top() + 1), 0x15171Au);  // a 1-point border

    const QRect lit = canvas->tileRect(1);
    EXPECT_EQ(pixel(lit.left() + 15, lit.center().y()), 0x2A2008u);
    EXPECT_EQ(pixel(lit.center().x(), lit.top()), 0xFFB020u);
    EXPECT_EQ(pixel(lit.center().x(), lit.top() + 1), 0xFFB020u);  // 2 points wide
    // Amber label ink.
    EXPECT_GT(count(lit.adjusted(6, 6, -6, -6), [](QColor c) { return c.rgb() == 0xFFFFB020; }),
              10);
}

TEST_F(KeyTilePixels, TheSelectedTileHasTheAccentRingOutside) {
    const QRect tile = canvas->tileRect(0);
    const QRgb accent = canvas->palette().color(QPalette::Highlight).rgb() & 0xFFFFFF;
    const int x = tile.center().x();
    EXPECT_EQ(pixel(x, tile.top() - 3), accent);
    EXPECT_EQ(pixel(x, tile.top() - 2), accent);
    EXPECT_EQ(pixel(x, tile.top() - 4), background);
    EXPECT_EQ(pixel(tile.left() - 2, tile.center().y()), accent);
    // Only one ring.
    const QRect other = canvas->tileRect(4);
    EXPECT_EQ(pixel(other.center().x(), other.top() - 2), background);
}

TEST_F(KeyTilePixels, EmptySlotIsADashedOutline) {
    const QRect slot = canvas->tileRect(2);
    int ink = 0, gaps = 0, longestRun = 0, run = 0;
    for (int x = slot.left() + 12; x < slot.right() - 12; ++x) {
        const bool drawn = pixel(x, slot.top()) != background;
        (drawn ? ink : gaps)++;
        run = drawn ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_GT(ink, 40);
    EXPECT_GT(gaps, 40);
    EXPECT_LE(longestRun, 6);  // dashes of 5, never a solid line
    // No fill, and no label: only the plus at the centre.
    EXPECT_EQ(pixel(slot.left() + 15, slot.center().y()), background);
    EXPECT_NE(pixel(slot.center().x(), slot.center().y()), background);
}

TEST_F(KeyTilePixels, BadgeEmojiAndGlyph) {
    const QRect app = canvas->tileRect(3);
    const QPoint badge(app.left() + app.width() - 6 - 8, app.top() + 6 + 8);
    EXPECT_EQ(pixel(badge.x() - 5, badge.y()), 0xFF9500u);
    EXPECT_EQ(pixel(badge.x(), badge.y() - 2), 0xFFFFFFu);  // the white mark
    const QRect noBadge = canvas->tileRect(0);
    EXPECT_EQ(pixel(noBadge.left() + noBadge.width() - 6 - 13, noBadge.top() + 14), 0x15171Au);

    // The image row lies in the upper half, above the label.
    auto imageRow = [](QRect tile) {
        return QRect(tile.left() + 6, tile.top() + 20, tile.width() - 12, tile.height() / 2 - 16);
    };
    const int colourful = count(imageRow(canvas->tileRect(4)), [](QColor c) {
        return std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60;
    });
    EXPECT_GT(colourful, 40) << "the emoji is drawn in colour";
    const int glyphInk = count(imageRow(canvas->tileRect(5)), [](QColor c) {
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    });
    EXPECT_GT(glyphInk, 20);
    // A key without image has its label alone, in the middle.
    const QRect plain = canvas->tileRect(0);
    EXPECT_EQ(count(QRect(plain.left() + 6, plain.top() + 20, plain.width() - 12, 24),
                    [](QColor c) { return c.red() > 200; }),
              0);
}

}  // namespace
}  // namespace tarn
