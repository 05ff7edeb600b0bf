/*
 * Checks how a photo's stored framing becomes a crop rectangle and how it is written to and read
 * from JSON. The stored values may lie outside their useful range: they are kept as they are and
 * limited only when a crop or a turn is worked out from them.
 */
#include "info/photo_adjustment.h"

#include <gtest/gtest.h>

#include "base/json_value.h"

namespace tarn {
namespace {

struct CropCase {
    const char* what;
    double width, height;
    PhotoAdjustment adjustment;
    PhotoRect expected;
};

// Worked for an aspect of 1.5. A 4000 x 2000 picture keeps its height, takes 2000 * 1.5 = 3000
// across and splits the spare 1000 into 500 a side. Zoom divides both sides and is held to 1...4;
// the centre is then moved until the crop lies inside the picture.
const CropCase kCrops[] = {
    {"default, exact aspect", 3000, 2000, {}, {0, 0, 3000, 2000}},
    {"wider picture", 4000, 2000, {}, {500, 0, 3000, 2000}},
    {"taller picture", 2000, 3000, {}, {0, 2500.0 / 3, 2000, 4000.0 / 3}},
    {"zoom 2", 3000, 2000, {.zoom = 2}, {750, 500, 1500, 1000}},
    {"zoom 2 against the left", 3000, 2000, {.zoom = 2, .centerX = 0}, {0, 500, 1500, 1000}},
    {"zoom 2 against the right", 3000, 2000, {.zoom = 2, .centerX = 1}, {1500, 500, 1500, 1000}},
    {"zoom 10 acts as 4", 3000, 2000, {.zoom = 10}, {1125, 750, 750, 500}},
    {"zoom 0.5 acts as 1", 3000, 2000, {.zoom = 0.5}, {0, 0, 3000, 2000}},
    {"zoom 4 in the top right", 480, 320, {.zoom = 4, .centerX = 1, .centerY = 0}, {360, 0, 120, 80}},
    {"centre far outside", 3000, 2000, {.zoom = 2, .centerX = -3, .centerY = 7}, {0, 1000, 1500, 1000}},
};

TEST(PhotoAdjustment, CropsTheLargestRectangleOfTheAspectShrunkByTheZoom) {
    for (const CropCase& c : kCrops) {
        const PhotoRect rect = c.adjustment.cropRect(c.width, c.height, 1.5);
        EXPECT_NEAR(rect.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(rect.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(rect.width, c.expected.width, 1e-9) << c.what;
        EXPECT_NEAR(rect.height, c.expected.height, 1e-9) << c.what;
    }
}

TEST(PhotoAdjustment, WidensTheCropToWholePixelsInsideThePicture) {
    // The exact crop runs from 833.33 to 2166.67. Rounding the edges outwards gives 833 and 2167,
    // a height of 1334; rounding position and height separately could lose a row.
    EXPECT_EQ((PhotoAdjustment{}.wholePixelCropRect(2000, 3000, 1.5)), (PhotoRect{0, 833, 2000, 1334}));
    EXPECT_EQ((PhotoAdjustment{}.wholePixelCropRect(3000, 2000, 1.5)), (PhotoRect{0, 0, 3000, 2000}));
}

TEST(PhotoAdjustment, CountsQuarterTurnsByTheirTwoLowestBits) {
    // Negative counts wrap as well: -1 is one turn back, which equals three forward, where the %
    // operator would give -1.
    const std::pair<int, int> turns[] = {{0, 0}, {1, 1}, {4, 0}, {5, 1}, {-1, 3}, {-2, 2}, {7, 3}};
    for (auto [stored, applied] : turns)
        EXPECT_EQ(PhotoAdjustment{.quarterTurns = stored}.turns(), applied) << stored;
}

TEST(PhotoAdjustment, StoredFormHasFiveKeysInOrderAndReadsBackUnclamped) {
    const PhotoAdjustment adjustment{.zoom = 10, .centerX = 0.25, .centerY = 1.5, .quarterTurns = -1, .mirrored = true};
    EXPECT_EQ(adjustment.toJSON().compactSerialized(),
              R"({"zoom":10,"centerX":0.25,"centerY":1.5,"quarterTurns":-1,"mirrored":true})");
    EXPECT_EQ(PhotoAdjustment::fromJSON(adjustment.toJSON()), adjustment);
    // Key order does not matter and an unknown key is ignored. Apart from the two turns, the
    // values are the defaults.
    auto reordered = JSONValue::parse(
        R"({"mirrored":false,"quarterTurns":2,"centerY":0.5,"centerX":0.5,"zoom":1,"other":1})");
    EXPECT_EQ(PhotoAdjustment::fromJSON(*reordered), (PhotoAdjustment{.quarterTurns = 2}));
}

TEST(PhotoAdjustment, StoredFormNeedsAllFiveKeysOfTheirTypes) {
    const char* refused[] = {
        R"({"zoom":2,"centerX":0.5,"centerY":0.5,"quarterTurns":1})",
        R"({"zoom":2,"centerX":0.5,"centerY":0.5,"mirrored":false})",
        R"({"zoom":"2","centerX":0.5,"centerY":0.5,"quarterTurns":1,"mirrored":false})",
        R"({"zoom":2,"centerX":0.5,"centerY":0.5,"quarterTurns":1.5,"mirrored":false})",
        R"({"zoom":2,"centerX":0.5,"centerY":0.5,"quarterTurns":1,"mirrored":0})",
        R"({"zoom":2,"centerX":null,"centerY":0.5,"quarterTurns":1,"mirrored":false})",
        R"([2,0.5,0.5,1,false])",
    };
    for (const char* text : refused) {
        auto json = JSONValue::parse(text);
        // The text has to be valid JSON, so that the refusal below comes from the key and type
        // checks and not from the parser.
        ASSERT_TRUE(json) << text;
        EXPECT_FALSE(PhotoAdjustment::fromJSON(*json)) << text;
    }
}

}  // namespace
}  // namespace tarn
