/*
 * Checks the texts that the page inspector shows and the header it proposes for a page. Track
 * counts, the grid's footer and the rows for a page's sources are compared as exact strings. The
 * header is built from a document's title and its file path.
 */
#include "editor/page_inspector_texts.h"

#include <gtest/gtest.h>

#include "screens/screen_grid.h"

namespace tarn {
namespace {

using Tracks = ScreenDocument::GridSpec::Tracks;
using namespace PageInspectorTexts;

TEST(PageInspectorTexts, TrackTextsNameOnlyUnequalWeights) {
    struct Case {
        Tracks tracks;
        std::string text;
    };
    // Weights count as custom when they differ from each other, so {1, 1, 1} reads like a plain
    // count and a single weight of 4 reads as one track.
    const Case cases[] = {
        {Tracks::ofCount(3), "3"},
        {Tracks::ofWeights({1, 1, 1}), "3"},
        {Tracks::ofWeights({2, 1, 1}), "3, custom widths"},
        {Tracks::ofWeights({1, 2}), "2, custom widths"},
        {Tracks::ofWeights({4}), "1"},
        {Tracks::ofWeights({}), "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackValueText(c.tracks, kCustomWidths), c.text) << c.text;
    EXPECT_EQ(trackValueText(Tracks::ofWeights({1, 3}), kCustomHeights), "2, custom heights");
}

TEST(PageInspectorTexts, FooterPutsEachPartOnItsOwnLine) {
    EXPECT_EQ(gridFooter(std::nullopt), "");
    // Two gaps of 8 leave 480 - 16 = 464 for three columns: 154 each, with the 2 left over going
    // to the first two. The rows share 284 - 16 = 268, which is 89 each and 1 over.
    ScreenGrid grid{{1, 1, 1}, {1, 1, 1}, {8, 8}, {0, 36, 480, 284}};
    const std::string footer = gridFooter(grid);
    EXPECT_EQ(footer.find("\u00B7"), std::string::npos) << footer;
    EXPECT_EQ(footer, "3\u00D73: columns 155, 155, 154\nrows 90, 89, 89\ngap 8")
        << grid.description();
}

TEST(PageInspectorTexts, NewHeaderTakesTheTitleElseTheFileStem) {
    ScreenDocument document;
    EXPECT_EQ(newHeader(document, "/s/system.json").title, "system");
    // The stem loses the last extension alone.
    EXPECT_EQ(newHeader(document, "/s/my.screen.json").title, "my.screen");
    document.title = "Desk";
    const auto header = newHeader(document, "/s/system.json");
    EXPECT_EQ(header.title, "Desk");
    EXPECT_FALSE(header.detail);
    EXPECT_TRUE(header.extra.entries().empty());
}

TEST(PageInspectorTexts, ValueRowsFollowFileOrder) {
    const JSONObject sources{{"zeta", JSONObject{{"builtin", "cpu"}}},
                             {"alpha", JSONObject{{"push", "alpha"}}},
                             {"odd", JSONValue(3)}};
    const auto rows = valueRows(sources);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (ValueRow{"{{zeta}}", "Built-in cpu"}));
    EXPECT_EQ(rows[1], (ValueRow{"{{alpha}}", "Pushed as alpha"}));
    // A source that is not an object keeps its row, with an empty description.
    EXPECT_EQ(rows[2], (ValueRow{"{{odd}}", ""}));
    EXPECT_TRUE(valueRows({}).empty());
}

}  // namespace
}  // namespace tarn
