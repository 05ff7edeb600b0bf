/*
 * Checks how images become bitmaps for the device and how sprite sheets are cut and placed.
 * Premultiplied RGBA is turned into a plane of RGB565 pixels followed by a plane of alpha bytes. A
 * sheet is divided into equal frames side by side, and each frame is scaled to fit a 120 by 112
 * area. The remaining tests cover what makes two frame keys equal and how an emoji is found in a
 * text.
 */
#include "pages/sprite_sheet.h"

#include <gtest/gtest.h>

#include "pages/emoji_icon_renderer.h"

namespace tarn {
namespace {

using SpriteSheet::DrawRect;
using SpriteSheet::PixelRect;

TEST(PackPixels, UnpremultipliesIntoRgb565AndAlpha) {
    struct Case {
        const char* name;
        std::array<uint8_t, 4> rgba;  // premultiplied
        uint8_t low, high, alpha;
    };
    // Each channel is divided by alpha before it is packed. Zero alpha must skip that division and
    // give black, whatever colour bytes remain.
    const Case kCases[] = {
        {"transparent", {0, 0, 0, 0}, 0x00, 0x00, 0},
        {"transparent with colour left over", {9, 9, 9, 0}, 0x00, 0x00, 0},
        {"opaque white", {255, 255, 255, 255}, 0xFF, 0xFF, 255},
        {"opaque red", {255, 0, 0, 255}, 0x00, 0xF8, 255},
        {"opaque green", {0, 255, 0, 255}, 0xE0, 0x07, 255},
        {"opaque blue", {0, 0, 255, 255}, 0x1F, 0x00, 255},
        // 64 * 255 / 128 = 127: red 127 >> 3 = 15.
        {"half red", {64, 0, 0, 128}, 0x00, 0x78, 128},
        // Green 130 over alpha 128 would be 259: capped at 255, not wrapped.
        {"green over its alpha", {0, 130, 0, 128}, 0xE0, 0x07, 128},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> colour, alpha;
        SpriteSheet::packPixels(c.rgba, colour, alpha);
        EXPECT_EQ(colour, (std::vector<uint8_t>{c.low, c.high})) << c.name;
        EXPECT_EQ(alpha, (std::vector<uint8_t>{c.alpha})) << c.name;
    }
}

TEST(PackPixels, PutsTheAlphaPlaneAfterTheWholeColourPlane) {
    const std::vector<uint8_t> rgba{255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    // Three pixels give six colour bytes and then three alpha bytes. The planes are not
    // interleaved, so alpha begins at twice the pixel count.
    EXPECT_EQ(SpriteSheet::packBitmap(rgba),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF8, 255, 0, 255}));

    struct Size {
        int width, height;
        size_t bytes;
    };
    // Three bytes a pixel: 28 * 28 * 3 = 2352 and 120 * 112 * 3 = 40320. packedSize has to agree
    // with what packBitmap really produces.
    for (const auto& s : {Size{28, 28, 2352}, Size{120, 112, 40320}}) {
        std::vector<uint8_t> surface(static_cast<size_t>(s.width * s.height * 4), 0);
        EXPECT_EQ(SpriteSheet::packBitmap(surface).size(), s.bytes);
        EXPECT_EQ(SpriteSheet::packedSize(s.width, s.height), s.bytes);
    }
}

TEST(SpriteSheet, CutsEqualFramesSideBySide) {
    struct Case {
        int width, height, count;
        std::optional<std::vector<PixelRect>> rects;
    };
    // Left edges round down and right edges round up. For 100 px in 3 frames, the second slice
    // runs from 33.3 to 66.7 and becomes 33 to 67, 34 wide. A count of 0 or 9 is refused, as is a
    // slice under one pixel, while exactly one pixel (4 px in 4 frames) is accepted.
    const Case kCases[] = {
        {240, 60, 2, std::vector<PixelRect>{{0, 0, 120, 60}, {120, 0, 120, 60}}},
        {100, 50, 1, std::vector<PixelRect>{{0, 0, 100, 50}}},
        // Slices of 33.3 px widen to whole pixels and overlap by one.
        {100, 10, 3, std::vector<PixelRect>{{0, 0, 34, 10}, {33, 0, 34, 10}, {66, 0, 34, 10}}},
        {100, 10, 0, std::nullopt},
        {100, 10, 9, std::nullopt},
        {2, 10, 3, std::nullopt},  // slices narrower than a pixel
        {4, 10, 4,
         std::vector<PixelRect>{{0, 0, 1, 10}, {1, 0, 1, 10}, {2, 0, 1, 10}, {3, 0, 1, 10}}},
    };
    for (const auto& c : kCases) {
        auto rects = SpriteSheet::frameRects(c.width, c.height, c.count);
        EXPECT_EQ(rects, c.rects) << c.width << " by " << c.count;
    }
}

// Exactly whole pixels: a square's scaled height lands a hair above 112.
TEST(SpriteSheet, FitsAFrameOnTheBottomEdgeInWholePixels) {
    struct Case {
        double width, height;
        DrawRect rect;  // from the top left
    };
    // The scale is the smaller of 120 / width and 112 / height, and small frames are enlarged too.
    // A 240 by 60 frame is halved to 120 by 30, so its top is 112 - 30 = 82. Horizontally the
    // frame is centred and the left edge rounds down: for 33 by 100 the spare 83 px give 41, not
    // 41.5.
    const Case kCases[] = {
        {200, 200, {4, 0, 112, 112}}, {240, 60, {0, 82, 120, 30}}, {60, 56, {0, 0, 120, 112}},
        {30, 112, {45, 0, 30, 112}},  {33, 100, {41, 0, 37, 112}},  // 36.96 wide
        {1000, 1, {0, 111, 120, 1}},                                // never thinner than a pixel
    };
    for (const auto& c : kCases) {
        const DrawRect r = SpriteSheet::frameDrawRect(c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
}

TEST(SpriteSheet, KeysFramesByFileIndexAndTime) {
    using Key = SpriteSheet::FrameKey;
    const auto t = std::filesystem::file_time_type::clock::now();
    EXPECT_EQ((Key{"a.png", 1, std::nullopt}), (Key{"a.png", 1, std::nullopt}));
    // A key without a time differs from one with a time, and a changed file time makes a new key,
    // so the same path and index do not match a frame from an older file.
    EXPECT_NE((Key{"a.png", 1, t}), (Key{"a.png", 1, std::nullopt}));
    EXPECT_NE((Key{"a.png", 1, t}), (Key{"a.png", 1, t + std::chrono::seconds(1)}));
    EXPECT_NE((Key{"a.png", 1, t}), (Key{"a.png", 2, t}));
}

TEST(EmojiIconRenderer, FindsTheFirstEmoji) {
    struct Case {
        const char* text;
        std::optional<std::string> emoji;
    };
    // The result is the whole sequence as the reader sees it, with its variation selector, keycap
    // mark, skin tone or second flag letter. Cutting after the first code point would change the
    // picture. A heart without U+FE0F counts as text and is passed over.
    const Case kCases[] = {
        {"a\U0001F600b", "\U0001F600"},
        {"no emoji here", std::nullopt},
        {"", std::nullopt},
        {"\u2764\uFE0F love", "\u2764\uFE0F"},  // the heart alone has no Emoji_Presentation
        {"\u2764 plain heart", std::nullopt},
        {"1\uFE0F\u20E3 keycap", "1\uFE0F\u20E3"},
        {"x\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"},  // with a skin tone
        {"\U0001F1E9\U0001F1EA flag", "\U0001F1E9\U0001F1EA"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(EmojiIconRenderer::firstEmoji(c.text), c.emoji) << c.text;

    EXPECT_TRUE(EmojiIconRenderer::isEmoji("\U0001F600"));
    EXPECT_TRUE(EmojiIconRenderer::isEmoji("\U0001F3FD"));  // a modifier alone
    EXPECT_FALSE(EmojiIconRenderer::isEmoji("\u2764"));
    EXPECT_FALSE(EmojiIconRenderer::isEmoji(""));
    EXPECT_FALSE(EmojiIconRenderer::isEmoji("A"));
}

}  // namespace
}  // namespace tarn
