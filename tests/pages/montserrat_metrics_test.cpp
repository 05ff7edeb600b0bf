/*
 * Checks the font tables and the text measuring built on them. The helpers read raw advances and
 * kerning straight from the tables, so table errors show up apart from measuring errors. Measuring
 * turns text into glyph indexes, adds to each advance the kerning against the next glyph, rounds
 * each result to whole pixels and sums them. Advances and kerning are in sixteenths of a pixel,
 * and scalars without a glyph get a fixed width for the size.
 */
#include "pages/montserrat_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tarn {
namespace {

// The order matters: expected values elsewhere are arrays with one entry per size, in this order.
constexpr int kSizes[] = {14, 18, 24, 34};

// Pass only a size listed above; another one yields 4, one past the end of the arrays it indexes.
int sizeColumn(int size) {
    return static_cast<int>(std::find(std::begin(kSizes), std::end(kSizes), size) - kSizes);
}

// Gives the unrounded table value, such as 164 for "A" at 14, which is 10.25 px. A scalar without
// a glyph makes at() throw.
int advance(char32_t c, int size) {
    const auto& f = MontserratMetrics::font(size);
    return f.data.advances[f.glyphIndex.at(c)];
}

// The table holds one row per left class and one column per right class. Classes count from 1, and
// 0 means the glyph takes no part on that side, so it must be caught before the subtraction. With
// 49 right classes, left 2 and right 3 read entry 1 * 49 + 2 = 51.
int kerning(char32_t left, char32_t right, int size) {
    const auto& f = MontserratMetrics::font(size);
    const int l = f.data.leftClasses[f.glyphIndex.at(left)];
    const int r = f.data.rightClasses[f.glyphIndex.at(right)];
    if (l == 0 || r == 0) return 0;
    return f.data.kerning[static_cast<size_t>((l - 1) * f.data.rightClassCount + (r - 1))];
}

TEST(MontserratMetrics, TablesHaveTheDeviceFontShape) {
    const int lineHeights[] = {16, 21, 27, 38};
    const int nonZeroKerning[] = {1198, 1211, 1211, 1215};
    const int minKerning[] = {-31, -39, -53, -75};
    const int maxKerning[] = {31, 40, 54, 76};
    for (int size : kSizes) {
        SCOPED_TRACE(size);
        const int col = sizeColumn(size);
        const auto& d = MontserratMetrics::font(size).data;
        EXPECT_EQ(d.lineHeight, lineHeights[col]);
        // The sizes are asserted, not just expected, because the lookups below index these tables
        // by glyph and would read out of bounds if one were short.
        ASSERT_EQ(d.codePoints.size(), 157u);
        ASSERT_EQ(d.advances.size(), 157u);
        ASSERT_EQ(d.leftClasses.size(), 157u);
        ASSERT_EQ(d.rightClasses.size(), 157u);
        EXPECT_TRUE(std::is_sorted(d.codePoints.begin(), d.codePoints.end()));
        EXPECT_EQ(d.rightClassCount, 49);
        ASSERT_EQ(d.kerning.size(), 61u * 49u);
        // The highest class must match the table's dimensions, 61 rows by 49 columns, or a lookup
        // would run past the last row or into the next one.
        EXPECT_EQ(*std::max_element(d.leftClasses.begin(), d.leftClasses.end()), 61);
        EXPECT_EQ(*std::max_element(d.rightClasses.begin(), d.rightClasses.end()), 49);
        EXPECT_EQ(std::count(d.leftClasses.begin(), d.leftClasses.end(), 0), 70);
        EXPECT_EQ(std::count(d.rightClasses.begin(), d.rightClasses.end(), 0), 70);
        EXPECT_EQ(d.kerning.size() - std::count(d.kerning.begin(), d.kerning.end(), 0),
                  static_cast<size_t>(nonZeroKerning[col]));
        EXPECT_EQ(*std::min_element(d.kerning.begin(), d.kerning.end()), minKerning[col]);
        EXPECT_EQ(*std::max_element(d.kerning.begin(), d.kerning.end()), maxKerning[col]);

        const auto& index = MontserratMetrics::font(size).glyphIndex;
        ASSERT_EQ(index.size(), 157u);
        // The index must be the exact inverse of the code point list, since advances and classes
        // are stored in that same order.
        for (uint32_t i = 0; i < d.codePoints.size(); ++i) EXPECT_EQ(index.at(d.codePoints[i]), i);
        // The space and every symbol take part in no kerning; the bullet does.
        for (uint32_t cp : d.codePoints) {
            if (cp == 0x20 || cp >= 0xF000) {
                EXPECT_EQ(d.leftClasses[index.at(cp)], 0) << std::hex << cp;
                EXPECT_EQ(d.rightClasses[index.at(cp)], 0) << std::hex << cp;
            }
        }
        EXPECT_EQ(d.leftClasses[index.at(0x2022)], 9);
        EXPECT_EQ(d.rightClasses[index.at(0x2022)], 9);
    }
}

// The 95 printable ASCII characters and the 62 listed scalars make up the 157 glyphs. Each size
// must have the same set, so whether a text can be drawn doesn't depend on its size.
TEST(MontserratMetrics, GlyphSetIsAsciiDegreeBulletAndSymbols) {
    std::vector<uint32_t> expected;
    for (uint32_t c = 0x20; c <= 0x7E; ++c) expected.push_back(c);
    expected.insert(
        expected.end(),
        {0xB0,   0x2022, 0xF001, 0xF008, 0xF00B, 0xF00C, 0xF00D, 0xF011, 0xF013, 0xF015, 0xF019,
         0xF01C, 0xF021, 0xF026, 0xF027, 0xF028, 0xF03E, 0xF043, 0xF048, 0xF04B, 0xF04C, 0xF04D,
         0xF051, 0xF052, 0xF053, 0xF054, 0xF067, 0xF068, 0xF06E, 0xF070, 0xF071, 0xF074, 0xF077,
         0xF078, 0xF079, 0xF07B, 0xF093, 0xF095, 0xF0C4, 0xF0C5, 0xF0C7, 0xF0C9, 0xF0E0, 0xF0E7,
         0xF0EA, 0xF0F3, 0xF11C, 0xF124, 0xF15B, 0xF1EB, 0xF240, 0xF241, 0xF242, 0xF243, 0xF244,
         0xF287, 0xF293, 0xF2ED, 0xF304, 0xF55A, 0xF7C2, 0xF8A2});
    for (int size : kSizes) {
        const auto& cps = MontserratMetrics::font(size).data.codePoints;
        EXPECT_EQ(std::vector<uint32_t>(cps.begin(), cps.end()), expected) << size;
    }
}

TEST(MontserratMetrics, TellingAdvances) {
    struct Row {
        char32_t glyph;
        int advances[4];
    };
    const Row rows[] = {
        {U' ', {60, 77, 103, 146}},     {U'A', {164, 211, 281, 398}},
        {U'W', {252, 324, 432, 613}},   {U'i', {62, 80, 107, 152}},
        {U'0', {149, 192, 256, 363}},   {U'1', {83, 107, 142, 201}},
        {U'.', {51, 65, 87, 123}},      {0xB0, {94, 121, 161, 228}},
        {0x2022, {70, 90, 121, 171}},   {0xF001, {224, 288, 384, 544}},
        {0xF287, {280, 360, 480, 680}}, {0xF8A2, {225, 290, 386, 547}},
    };
    for (const auto& row : rows) {
        for (int size : kSizes) {
            EXPECT_EQ(advance(row.glyph, size), row.advances[sizeColumn(size)])
                << std::hex << static_cast<uint32_t>(row.glyph) << std::dec << " at " << size;
        }
    }
    // Digits differ in width, from 83 for "1" to 150 for "4", so a clock text changes its width as
    // the time changes.
    const int digits14[] = {149, 83, 129, 128, 150, 129, 138, 134, 144, 138};
    for (int d = 0; d < 10; ++d) EXPECT_EQ(advance(U'0' + d, 14), digits14[d]) << d;
}

TEST(MontserratMetrics, TellingKerningPairs) {
    struct Row {
        char32_t left, right;
        int values[4];
    };
    // Kerning is stored for each size by itself, as scaling and rounding one table would not be
    // sure to give the same numbers.
    const Row rows[] = {
        {U'A', U'V', {-8, -11, -14, -20}},  {U'T', U'o', {-12, -16, -21, -30}},
        {U'L', U'T', {-15, -19, -25, -35}}, {U'Y', U'o', {-13, -17, -23, -33}},
        {U'r', U'.', {-2, -3, -4, -5}},
    };
    for (const auto& row : rows) {
        for (int size : kSizes) {
            EXPECT_EQ(kerning(row.left, row.right, size), row.values[sizeColumn(size)])
                << static_cast<char>(row.left) << static_cast<char>(row.right) << " at " << size;
        }
    }
}

TEST(MontserratMetrics, MeasuresAsTheDeviceDraws) {
    struct WidthCase {
        std::string text;
        int size;
        int width;
    };
    const std::string ellipsis = "\u2026";
    // The missing-glyph widths equal half the line height, rounded down, plus 2: 16 / 2 + 2 = 10
    // at size 14 and 38 / 2 + 2 = 21 at size 34. Three full stops are three real glyphs of 3 px
    // each, so they measure 9 and not 10.
    const WidthCase cases[] = {
        {"", 14, 0},
        {"", 18, 0},
        {"", 24, 0},
        {"", 34, 0},
        {"AV", 14, 20},
        {"Hello", 14, 37},
        {"12:45 PM", 14, 60},
        {"...", 14, 9},
        {"LT", 34, 38},
        {ellipsis, 14, 10},
        {ellipsis, 18, 12},
        {ellipsis, 24, 15},
        {ellipsis, 34, 21},
        // A missing glyph breaks the kerning of the glyph before it: A unkerned.
        {"A" + ellipsis + "V", 14, 10 + 10 + 10},
        // A combining accent is a scalar of its own, without a glyph.
        {"e\u0301", 14, 9 + 10},
        // Invalid UTF-8 is one missing glyph per bad byte.
        {"A\xff", 14, 10 + 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MontserratMetrics::width(c.text, c.size), c.width) << c.text << " at " << c.size;
    }
    // Unkerned A is (164 + 8) >> 4 = 10.
    EXPECT_EQ(MontserratMetrics::width("A", 14), 10);
    EXPECT_EQ(MontserratMetrics::width("e", 14), 9);
}

// Comparing addresses shows that an unlisted size, even zero or negative, gets the very same font
// object and not an equal copy. The last check makes sure that 18 does not fall back as well.
TEST(MontserratMetrics, OtherSizesMeasureAsFourteen) {
    const std::string text = "Hello, World! 12:45 PM \u2026 \uF001";
    for (int size : {0, -3, 13, 16, 20, 100}) {
        EXPECT_EQ(&MontserratMetrics::font(size), &MontserratMetrics::font(14)) << size;
        EXPECT_EQ(MontserratMetrics::width(text, size), MontserratMetrics::width(text, 14)) << size;
    }
    EXPECT_NE(MontserratMetrics::width(text, 18), MontserratMetrics::width(text, 14));
}

TEST(MontserratMetrics, NegativeKernedAdvanceCountsZero) {
    // A synthetic font where the first glyph kerns far below zero before the second.
    const uint32_t codePoints[] = {'a', 'b'};
    const uint16_t advances[] = {16, 32};
    const uint8_t left[] = {1, 0};
    const uint8_t right[] = {0, 1};
    const int8_t kern[] = {-100};
    // Only "a" has a left class and only "b" a right class, so the single kerning entry applies to
    // "ab" in that order.
    MontserratMetrics::Font font{{16, codePoints, advances, left, right, 1, kern},
                                 {{'a', 0}, {'b', 1}}};
    EXPECT_EQ(MontserratMetrics::glyphs("ab", font),
              (std::vector<std::optional<uint32_t>>{0u, 1u}));
    // a: (16 - 100 + 8) >> 4 is negative and counts 0; b: (32 + 8) >> 4 = 2.
    EXPECT_EQ(MontserratMetrics::width("ab", font), 2);
    // Reversed, the pair has no kerning: "b" gives 2 and "a" gives (16 + 8) >> 4 = 1.
    EXPECT_EQ(MontserratMetrics::width("ba", font), 2 + 1);
    EXPECT_FALSE(font.lacksGlyph("abba"));
    EXPECT_TRUE(font.lacksGlyph("abc"));
}

// The result has one entry per scalar, and a missing glyph leaves an empty entry instead of being
// dropped. Dropping it would make its neighbours adjacent, and they would then be kerned against
// each other.
TEST(MontserratMetrics, GlyphsMapScalarsInOrder) {
    const auto& f14 = MontserratMetrics::font(14);
    const auto mapped = MontserratMetrics::glyphs("A\u2026\u00B0", f14);
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0], f14.glyphIndex.at('A'));
    EXPECT_EQ(mapped[1], std::nullopt);
    EXPECT_EQ(mapped[2], f14.glyphIndex.at(0xB0));
    EXPECT_TRUE(MontserratMetrics::glyphs("", f14).empty());
}

TEST(MontserratMetrics, LacksGlyph) {
    for (int size : kSizes) {
        const auto& f = MontserratMetrics::font(size);
        EXPECT_FALSE(f.lacksGlyph("")) << size;
        EXPECT_FALSE(f.lacksGlyph("Hello \u00B0\u2022\uF8A2")) << size;
        EXPECT_TRUE(f.lacksGlyph("\u2026")) << size;
        EXPECT_TRUE(f.lacksGlyph("caf\u00E9")) << size;
    }
    // A font without glyphs lacks whatever it is asked for, yet empty text still passes because
    // there is no scalar to miss.
    const MontserratMetrics::Font empty;
    EXPECT_TRUE(empty.lacksGlyph("A"));
    EXPECT_FALSE(empty.lacksGlyph(""));
}

TEST(MontserratMetrics, CanRender) {
    for (char32_t c : {U'\u0020', U'\u007E', U'\u00B0', U'\u2022', U'\uF287', U'\uF241', U'\uF8A2'})
        EXPECT_TRUE(MontserratMetrics::canRender(c)) << std::hex << static_cast<uint32_t>(c);
    // Several of these sit right beside the set: U+001F and U+007F enclose printable ASCII, and
    // U+F000 comes just before the first symbol. The symbols have gaps between them, so a plain
    // range test would accept too much.
    for (char32_t c : {U'\u0009', U'\u000A', U'\u00A0', U'\u00E9', U'\u2026', U'\u0301', U'\u001F',
                       U'\u007F', U'\uF000', U'\U0001F600'})
        EXPECT_FALSE(MontserratMetrics::canRender(c)) << std::hex << static_cast<uint32_t>(c);
}

}  // namespace
}  // namespace tarn
