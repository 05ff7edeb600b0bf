/*
 * Pins down how a screensaver photo is darkened behind its clock, and which darkening a style and
 * corner ask for. The first two tests are tables: corner names and sides, then the edge, band
 * height and strength for each style. The others build a photo with photoOf or by hand, let
 * applyFade change the buffer in place and look at the pixels or the whole buffer afterwards.
 * Together they fix where the band ends, how dithered values round and which inputs leave the
 * buffer untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "info/screensaver_state.h"
#include "pages/rgb565.h"
#include "photo_pixels.h"

namespace tarn {
namespace {

TEST(ScreensaverCorner, RawValuesAndSides) {
    struct Case {
        ScreensaverCorner corner;
        std::string_view raw;
        bool top, right;
    };
    constexpr Case kCases[] = {
        {ScreensaverCorner::bottomLeft, "bottomLeft", false, false},
        {ScreensaverCorner::bottomRight, "bottomRight", false, true},
        {ScreensaverCorner::topLeft, "topLeft", true, false},
        {ScreensaverCorner::topRight, "topRight", true, true},
    };
    // Names are checked in both directions, so a corner that is written out must read back as
    // itself.
    for (const auto& c : kCases) {
        EXPECT_EQ(screensaverCornerRawValue(c.corner), c.raw);
        EXPECT_EQ(screensaverCornerFromRawValue(c.raw), c.corner);
        EXPECT_EQ(isTop(c.corner), c.top) << c.raw;
        EXPECT_EQ(isRight(c.corner), c.right) << c.raw;
    }
    // Matching is case-sensitive and wants the whole name; a near miss gives nullopt, not a
    // default corner.
    EXPECT_EQ(screensaverCornerFromRawValue("BottomLeft"), std::nullopt);
    EXPECT_EQ(screensaverCornerFromRawValue("bottom"), std::nullopt);
}

TEST(ScreensaverStyle, OverlayMetricsForEveryStyleAndCorner) {
    // The values are the edge, the band's height in rows and the strength, in the order
    // applyFade's callers use them.
    const OverlayMetrics none{}, bottom{FadeEdge::bottom, 120, 0.75}, top{FadeEdge::top, 120, 0.75},
        low{FadeEdge::bottom, 72, 0.6};
    for (auto corner : kAllScreensaverCorners) {
        const auto& cornerFade = isTop(corner) ? top : bottom;
        const auto name = screensaverCornerRawValue(corner);
        EXPECT_EQ(overlayMetrics(ScreensaverStyle::corner, corner), cornerFade) << name;
        EXPECT_EQ(overlayMetrics(ScreensaverStyle::quietCorner, corner), cornerFade) << name;
        // The two corner styles switch edges with isTop, while minimal keeps the same lower,
        // weaker bottom band in all four corners.
        EXPECT_EQ(overlayMetrics(ScreensaverStyle::minimal, corner), low) << name;
        EXPECT_EQ(overlayMetrics(ScreensaverStyle::pill, corner), none) << name;
        EXPECT_EQ(overlayMetrics(ScreensaverStyle::photoOnly, corner), none) << name;
        EXPECT_EQ(overlayMetrics(ScreensaverStyle::strip, corner), none) << name;
    }
}

TEST(ApplyFade, DarkensAWhitePhotoTowardsTheBottomEdge) {
    auto pixels = photoOf(0xFFFF);
    applyFade(FadeEdge::bottom, 120, pixels, 0.75);
    // A bottom band of 120 rows starts at row 320 - 120 = 200, so the rows above it must come
    // through bit for bit.
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 480; ++column)
            ASSERT_EQ(photoPixel(pixels, column, row), 0xFFFF) << column << "," << row;
    for (int column = 0; column < 480; ++column) {
        const uint16_t edge = photoPixel(pixels, column, 319);
        // A quarter of 31 is 7.75: the dither picks 7 or 8 (green 15 or 16).
        EXPECT_GE(edge >> 11, 7);
        EXPECT_LE(edge >> 11, 8);
        EXPECT_GE((edge >> 5) & 63, 15);
        EXPECT_LE((edge >> 5) & 63, 16);
        // Row 200 is the faintest row of the band. Its fade and the dither together may cost a
        // channel one level, but no more.
        const uint16_t last = photoPixel(pixels, column, 200);
        EXPECT_GE(last >> 11, 30) << column;
        EXPECT_GE((last >> 5) & 63, 62) << column;
        EXPECT_GE(last & 31, 30) << column;
    }
    // Brightness rises away from the edge.
    auto meanRed = [&](int row) {
        // Neighbouring pixels of a row can differ by a level through the dither, so rows are
        // compared by their mean over the 480 columns.
        double sum = 0;
        for (int column = 0; column < 480; ++column) sum += photoPixel(pixels, column, row) >> 11;
        return sum / 480;
    };
    EXPECT_LT(meanRed(319), meanRed(290));
    EXPECT_LT(meanRed(290), meanRed(260));
    EXPECT_LT(meanRed(260), meanRed(230));
    EXPECT_LT(meanRed(230), meanRed(200));
}

TEST(ApplyFade, TopEdgeFadesTheFirstRowsAndABandTallerThanThePanelIsCutOff) {
    auto top = photoOf(0xFFFF);
    applyFade(FadeEdge::top, 120, top, 0.75);
    EXPECT_LE(photoPixel(top, 5, 0) >> 11, 8);
    // The band covers rows 0 to 119, which makes row 120 the first one outside it.
    EXPECT_EQ(photoPixel(top, 5, 120), 0xFFFF);
    EXPECT_EQ(photoPixel(top, 5, 319), 0xFFFF);

    // t runs against 400, so the panel's far row is still a little darkened.
    auto tall = photoOf(0xFFFF);
    applyFade(FadeEdge::bottom, 400, tall, 0.75);
    EXPECT_LE(photoPixel(tall, 0, 319) >> 11, 8);
    const uint16_t far = photoPixel(tall, 0, 0);
    EXPECT_LT(far >> 11, 31);
    EXPECT_GT(far >> 11, 20);
}

TEST(ApplyFade, LeavesPixelsAloneWhenThereIsNothingToDo) {
    // Black stays black, and strength 0 keeps every value, whatever the dither.
    auto black = photoOf(0x0000);
    // With a dither of -0.5 a level of 0 would round away from zero to -1, so the result has to
    // stop at 0 and not wrap.
    applyFade(FadeEdge::bottom, 120, black, 0.75);
    EXPECT_EQ(black, photoOf(0x0000));

    // i is even and the multiplier odd, so the low 16 bits run through all 32768 even values
    // before repeating, which covers many mixes of the three channels.
    std::vector<uint8_t> mixed(kPhotoBytes);
    for (size_t i = 0; i < mixed.size(); i += 2)
        RGB565::store(static_cast<uint16_t>(i * 40503u), &mixed[i]);
    auto unchanged = mixed;
    applyFade(FadeEdge::bottom, 320, unchanged, 0.0);
    EXPECT_EQ(unchanged, mixed);

    // A band of zero or fewer rows is a no-op, not an error.
    for (int band : {0, -5}) {
        auto white = photoOf(0xFFFF);
        applyFade(FadeEdge::bottom, band, white, 0.75);
        EXPECT_EQ(white, photoOf(0xFFFF)) << band;
    }
    auto edgeless = photoOf(0xFFFF);
    applyFade(FadeEdge::none, 120, edgeless, 0.75);
    EXPECT_EQ(edgeless, photoOf(0xFFFF));

    // A buffer one byte short of a full photo is left alone as a whole, not faded as far as it
    // reaches.
    std::vector<uint8_t> shortBuffer(kPhotoBytes - 1, 0xFF);
    applyFade(FadeEdge::bottom, 120, shortBuffer, 0.75);
    EXPECT_EQ(shortBuffer, std::vector<uint8_t>(kPhotoBytes - 1, 0xFF));
}

TEST(ApplyFade, RoundsHalvesAwayFromZeroWithTheDitherOfTheAbsolutePixel) {
    // The edge row of a band of 1 with strength 0.5 has f = 0.5 exactly, so
    // red 2, green 3 and blue 1 become 1 + d, 1.5 + d and 0.5 + d. Row 0 of the
    // matrix gives d = -0.5, 0, -0.375 and 0.125 in columns 0 to 3.
    auto pixels = photoOf(static_cast<uint16_t>(2 << 11 | 3 << 5 | 1));
    applyFade(FadeEdge::top, 1, pixels, 0.5);
    struct Expected {
        unsigned r, g, b;
    };
    // In column 0, d = -0.5 gives red 0.5, green 1 and blue 0, hence 1, 1, 0. In column 1, d = 0
    // gives 1, 1.5 and 0.5, hence 1, 2, 1: the halves go up.
    constexpr Expected kRow0[] = {{1, 1, 0}, {1, 2, 1}, {1, 1, 0}, {1, 2, 1}};
    // Eight columns are read to show that the pattern repeats after four.
    for (int column = 0; column < 8; ++column) {
        const uint16_t v = photoPixel(pixels, column, 0);
        const auto& e = kRow0[column % 4];
        EXPECT_EQ(v >> 11, e.r) << column;
        EXPECT_EQ((v >> 5) & 63, e.g) << column;
        EXPECT_EQ(v & 31, e.b) << column;
    }
    EXPECT_EQ(photoPixel(pixels, 0, 1), 2 << 11 | 3 << 5 | 1);
}

}  // namespace
}  // namespace tarn
