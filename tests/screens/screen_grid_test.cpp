/*
 * Checks the integer arithmetic that lays a screen grid out in pixels, and the one-line texts that
 * describe a grid and the entries placed on it. The tables pair inputs with exact results; the
 * tests share no state and need no order.
 */
#include "screens/screen_grid.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unordered_set>

namespace tarn {
namespace {

using ::testing::ElementsAre;
using Track = ScreenGrid::Track;

struct TrackCase {
    int length;
    int gap;
    std::vector<int> weights;
    std::vector<Track> expected;
};

// A track is its start and its size. For 464 with two gaps of 8, 448 are left: 149 each and 1
// over, which goes to the first, so the tracks start at 0, 158 and 315. When gaps use up the
// length, sizes stop at 0 but the starts still step by the gap.
TEST(ScreenGrid, DividesLengthByWeight) {
    const TrackCase cases[] = {
        {464, 8, {1, 1, 1}, {{0, 150}, {158, 149}, {315, 149}}},
        {250, 8, {1, 1, 1}, {{0, 78}, {86, 78}, {172, 78}}},
        {100, 10, {2, 1}, {{0, 60}, {70, 30}}},
        {224, 8, {96, 56, 56}, {{0, 96}, {104, 56}, {168, 56}}},
        {50, 32, {1, 1, 1}, {{0, 0}, {32, 0}, {64, 0}}},  // gaps eat everything
        {10, 0, {1, 1, 1}, {{0, 4}, {4, 3}, {7, 3}}},
        {100, 0, {99999, 99999, 1}, {{0, 50}, {50, 50}, {100, 0}}},
        {480, 0, {7}, {{0, 480}}},
        {100, 8, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenGrid::tracks(c.length, c.gap, c.weights), c.expected)
            << "length " << c.length << " gap " << c.gap;
    }
}

TEST(ScreenGrid, ListsTheCellsOfABlockRowByRow) {
    EXPECT_EQ(ScreenGrid::cells(1, 0, 2, 2),
              (std::vector<GridCell>{{1, 0, 1, 1}, {2, 0, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}}));
    EXPECT_EQ(ScreenGrid::cells(4, 5, 1, 1), (std::vector<GridCell>{{4, 5, 1, 1}}));
    EXPECT_TRUE(ScreenGrid::cells(0, 0, 0, 2).empty());
    EXPECT_TRUE(ScreenGrid::cells(0, 0, 2, 0).empty());
}

// Both spans are written as soon as one is not 1, since a reader tells them apart only by
// position.
TEST(GridCell, WritesSpansOnlyWhenNotOne) {
    EXPECT_THAT((GridCell{2, 1, 1, 1}.atList()), ElementsAre(2, 1));
    EXPECT_THAT((GridCell{2, 1, 2, 1}.atList()), ElementsAre(2, 1, 2, 1));
    EXPECT_THAT((GridCell{0, 3, 1, 2}.atList()), ElementsAre(0, 3, 1, 2));

    std::unordered_set<GridCell> owned{{0, 0, 1, 1}, {1, 0, 1, 1}};
    EXPECT_TRUE(owned.contains({1, 0, 1, 1}));
    EXPECT_FALSE(owned.contains({0, 1, 1, 1}));
}

TEST(ScreenGrid, DescribesItsTracks) {
    struct Case {
        ScreenGrid grid;
        std::string expected;
    };
    // Rows 96, 56, 56 share 224 - 24 = 200 pixels as 92, 53 and 53 with 2 over. The spares go to
    // the first tracks in turn, not to those with the largest remainder, giving 93, 54, 53.
    const Case cases[] = {
        {{{1, 1, 1}, {1, 1, 1}, {8, 8}, {8, 36, 464, 250}},
         "3\u00D73: columns 150, 149, 149 \u00B7 rows 78, 78, 78 \u00B7 gap 8"},
        {{{2, 1}, {96, 56, 56}, {4, 12}, {8, 62, 464, 224}},
         "2\u00D73: columns 307, 153 \u00B7 rows 93, 54, 53 \u00B7 gap 4 \u00D7 12"},
        {{{1}, {1}, {0, 0}, {0, 28, 480, 264}},
         "1\u00D71: columns 480 \u00B7 rows 264 \u00B7 gap 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.grid.description(), c.expected);
}

TEST(ScreenPlacement, DescribesWhereAnEntrySits) {
    EXPECT_EQ((ScreenPlacement{"widgets[2]", "box", GridCell{0, 1, 2, 1}, {8, 122, 307, 78}}
                   .description()),
              "widgets[2] box at [0,1,2,1] \u2192 x 8 y 122 w 307 h 78");
    EXPECT_EQ((ScreenPlacement{"widgets[0]", "text", GridCell{1, 0, 1, 1}, {166, 36, 149, 16}}
                   .description()),
              "widgets[0] text at [1,0] \u2192 x 166 y 36 w 149 h 16");
    // Without a cell the at part is left out.
    EXPECT_EQ((ScreenPlacement{"header.title", "?", std::nullopt, {8, 28, 464, 21}}.description()),
              "header.title ? \u2192 x 8 y 28 w 464 h 21");
}

}  // namespace
}  // namespace tarn
