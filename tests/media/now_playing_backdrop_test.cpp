// The backdrop's and the placeholder's decisions without any drawing: the
// dither, the accent, the veil, the placeholder's hue, initials and colours.
#include "media/now_playing_backdrop.h"

#include <gtest/gtest.h>

#include "media/stand_in_cover.h"

namespace tarn {
namespace {

// Builds RGBA bytes with alpha fixed at 255. The whole colour list is repeated count times in
// order, so two colours with count 512 give 1024 alternating pixels, not two blocks.
std::vector<uint8_t> filled(std::vector<std::array<uint8_t, 3>> colours, size_t count = 1) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        for (const auto& c : colours) bytes.insert(bytes.end(), {c[0], c[1], c[2], 255});
    return bytes;
}

// n pixels of one colour then the rest of 1024 in another.
std::vector<uint8_t> mixed(std::array<uint8_t, 3> a, size_t n, std::array<uint8_t, 3> b) {
    // n must not exceed 1024: the subtraction below is unsigned and would wrap to a huge pixel
    // count.
    auto bytes = filled({a}, n);
    auto rest = filled({b}, 1024 - n);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// One pixel's colour, its place in the picture and the RGB565 value expected there. Red and blue
// gain an eighth of the threshold before losing 3 bits, green a sixteenth before losing 2, because
// green keeps one bit more.
struct DitherCase {
    std::array<uint8_t, 3> rgb;
    unsigned x, y;
    uint16_t value;
};
constexpr DitherCase kDither[] = {
    {{128, 128, 128}, 1, 0, 0x8410},  // threshold 32: (132 >> 3, 130 >> 2, 132 >> 3)
    {{127, 127, 127}, 0, 0, 0x7BEF},  // threshold 0 truncates
    {{127, 127, 127}, 7, 0, 0x8410},  // threshold 42 carries into the next step
    {{255, 255, 255}, 0, 0, 0xFFFF},  {{255, 255, 255}, 7, 7, 0xFFFF},  // never wraps
    {{250, 2, 250}, 0, 1, 0xF83F},    // 48: red and blue saturate, green 2 + 3 gives 1
    {{0, 0, 0}, 0, 0, 0},             {{0, 0, 0}, 5, 3, 0},
};

TEST(NowPlayingBackdrop, DithersEachPixelByItsPlaceInTheBayerMatrix) {
    for (const auto& c : kDither) {
        // The pixel at (x, y) of an 8-wide picture, amid black.
        std::vector<uint8_t> rgba(8 * 8 * 4, 0);
        // Byte offset of the pixel in RGBA. The output has 2 bytes per pixel instead of 4, so the
        // same pixel starts at i / 2 there.
        const size_t i = (c.y * 8 + c.x) * 4;
        std::copy(c.rgb.begin(), c.rgb.end(), rgba.begin() + static_cast<long>(i));
        auto out = NowPlayingBackdrop::rgb565Dithered(rgba, 8);
        ASSERT_EQ(out.size(), 128u);
        // The low byte comes first in the output, so the second byte is shifted up to rebuild the
        // 16-bit value.
        EXPECT_EQ(out[i / 2] | out[i / 2 + 1] << 8, c.value) << c.x << "," << c.y;
    }
    // Rows follow the width: the third pixel is (0, 1) at width 2, (2, 0) at 3.
    EXPECT_EQ(NowPlayingBackdrop::rgb565Dithered(filled({{127, 127, 127}}, 3), 2),
              (std::vector<uint8_t>{0xEF, 0x7B, 0x10, 0x84, 0x10, 0x84}));
    // At (2, 0) the threshold is small enough to split the channels: red and blue step up to 16
    // while green stays at 31, which is 0x83F0, stored as F0 83.
    EXPECT_EQ(NowPlayingBackdrop::rgb565Dithered(filled({{127, 127, 127}}, 3), 3),
              (std::vector<uint8_t>{0xEF, 0x7B, 0x10, 0x84, 0xF0, 0x83}));
    // Three bytes do not make a whole RGBA pixel, and a width of 0 gives no rows. Both return an
    // empty result.
    EXPECT_TRUE(NowPlayingBackdrop::rgb565Dithered(std::vector<uint8_t>{1, 2, 3}, 1).empty());
    EXPECT_TRUE(NowPlayingBackdrop::rgb565Dithered(filled({{1, 2, 3}}), 0).empty());
}

struct AccentCase {
    const char* what;
    std::vector<uint8_t> samples;
    uint32_t accent;
};

// Two fallbacks are kept apart: 0xFFB020 when there is not even one whole pixel, and 0xE8EAED when
// there are pixels but too little vivid colour. The share needed lies between 10 and 40 of 1024
// pixels. In the green row the hue survives the lift: 100 is midway between 0 and 200, and 0x93 is
// midway between 0x26 and 0xFF.
TEST(NowPlayingBackdrop, PicksTheDominantVividHueLiftedForContrast) {
    const AccentCase cases[] = {
        {"no samples", {}, 0xFFB020},
        {"under one pixel", {255, 0, 0}, 0xFFB020},
        {"grey", filled({{128, 128, 128}}, 1024), 0xE8EAED},
        {"red, saturation held at 0.85 and lifted", filled({{255, 0, 0}}, 1024), 0xFF6060},
        {"blue, lifted further", filled({{0, 0, 255}}, 1024), 0x8A8AFF},
        {"bright green, lifted once", filled({{0, 200, 100}}, 1024), 0x26FF93},
        {"too little colour", mixed({0, 0, 255}, 10, {128, 128, 128}), 0xE8EAED},
        {"enough colour", mixed({0, 0, 255}, 40, {128, 128, 128}), 0x8A8AFF},
        {"the larger hue wins", mixed({255, 0, 0}, 300, {0, 0, 255}), 0x8A8AFF},
        {"dark pixels do not count", mixed({40, 0, 0}, 1000, {128, 128, 128}), 0xE8EAED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NowPlayingBackdrop::accentColor(c.samples), c.accent) << c.what;
}

// A higher mean luminance must never give a lighter veil. The two upper values fit luminance * (1
// - alpha)^2.2 = 0.035: at 1 this gives 0.782, at 0.5 it gives 0.701. At 0.13 it would give 0.449,
// so the floor of 0.45 takes over.
TEST(NowPlayingBackdrop, BrightCoversGetTheDarkerVeil) {
    EXPECT_DOUBLE_EQ(NowPlayingBackdrop::meanLuminance(filled({{0, 0, 0}}, 1024)), 0.0);
    EXPECT_NEAR(NowPlayingBackdrop::meanLuminance(filled({{255, 255, 255}}, 1024)), 1.0, 1e-12);
    // Linearised before weighting: mid-grey is about a fifth as bright as white.
    EXPECT_NEAR(NowPlayingBackdrop::meanLuminance(filled({{128, 128, 128}, {0, 0, 0}}, 512)),
                0.2158605 / 2, 1e-6);
    // Full red is 1 after linearising, so what is left is the weight of red alone.
    EXPECT_NEAR(NowPlayingBackdrop::meanLuminance(filled({{255, 0, 0}})), 0.2126, 1e-12);

    EXPECT_DOUBLE_EQ(NowPlayingBackdrop::veilAlpha(0), 0.45);
    EXPECT_DOUBLE_EQ(NowPlayingBackdrop::veilAlpha(0.13), 0.45);
    EXPECT_NEAR(NowPlayingBackdrop::veilAlpha(0.5), 0.7014, 1e-3);
    EXPECT_NEAR(NowPlayingBackdrop::veilAlpha(1), 0.7821, 1e-3);
}

// Words are taken from the front, so a third word adds nothing, and punctuation is skipped when
// looking for a word's first character. Text without a letter or digit gives the note sign.
// Upper-casing can lengthen the result: a lone sharp s becomes "SS".
TEST(StandInCover, InitialsAreTheFirstCharactersOfTwoWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"hello world", "HW"}, {"the dark side of the moon", "TD"}, {"99 Luftballons", "9L"},
        {"-", "\u266A"},       {"", "\u266A"},                      {"\u00DCn\u00EFcode", "\u00DC"},
        {"U\u0308ber alles", "U\u0308A"},  // a combining mark stays with its letter
        {"  (live) -- take 2", "LT"},      {"\u00DF", "SS"},
    };
    for (const auto& [text, initials] : cases)
        EXPECT_EQ(StandInCover::initials(text), initials) << text;
}

// A name always maps to the same whole degree, given as a fraction of a turn. The exact values are
// pinned, so a change to the hash, which would recolour the placeholders, fails here.
TEST(StandInCover, HuesComeFromTheNameOrTheIconsAccent) {
    EXPECT_DOUBLE_EQ(StandInCover::nameHue("Song", "Band"), 66.0 / 360);
    EXPECT_DOUBLE_EQ(StandInCover::nameHue("", ""), 6.0 / 360);
    // The separator keeps the title's and the artist's bytes apart.
    EXPECT_DOUBLE_EQ(StandInCover::nameHue("a", "bc"), 70.0 / 360);
    EXPECT_DOUBLE_EQ(StandInCover::nameHue("ab", "c"), 100.0 / 360);

    // Even a nearly grey colour has a hue: blue leads, the channels span 5, and (4 + (232 - 234) /
    // 5) / 6 = 0.6.
    EXPECT_DOUBLE_EQ(StandInCover::iconHue(0xE8EAED), 0.6);
    EXPECT_DOUBLE_EQ(StandInCover::iconHue(0xFF0000), 0.0);
    EXPECT_NEAR(StandInCover::iconHue(0x00FF00), 1.0 / 3, 1e-12);
    // Red leads and blue exceeds green, so the raw hue is negative, -128 / 255 of a sixth, and has
    // to wrap round to just below 1.
    EXPECT_NEAR(StandInCover::iconHue(0xFF0080), 0.9163, 1e-4);
    // All channels are equal, so there is no span to divide by and the hue is 0.
    EXPECT_DOUBLE_EQ(StandInCover::iconHue(0x808080), 0.0);
}

TEST(StandInCover, TheGradientTurnsItsHueByAnEighthPastOne) {
    // 0.95 + 0.08 wraps to 0.03.
    auto picture = StandInCover::picture({nullptr, "TD", 0.95});
    EXPECT_EQ(picture.topLeft, (std::array<uint8_t, 3>{158, 71, 97}));
    EXPECT_EQ(picture.bottomRight, (std::array<uint8_t, 3>{56, 24, 17}));
    // Two characters get the smaller font. The size goes by characters as seen, not code points,
    // so a U with its combining mark still counts as one and gets 230.
    EXPECT_EQ(picture.fontSize, 190);
    EXPECT_EQ(StandInCover::picture({nullptr, "\u266A", 0.2}).fontSize, 230);
    EXPECT_EQ(StandInCover::picture({nullptr, "U\u0308", 0.2}).fontSize, 230);
}

}  // namespace
}  // namespace tarn
