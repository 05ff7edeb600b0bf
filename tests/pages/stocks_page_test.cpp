/*
 * Checks the stocks page from quotes to the nodes a device would hold. Most tests build the page's
 * operations, apply them to an EmulatedPanel and read texts, positions and colours back from its
 * tree, with any refused operation recorded in refusals. Cards have ids 610, 620, 630 and 640,
 * with symbol, company, price and change at offsets 1 to 4. Sparkline boxes follow as further
 * children with ids from 900. Smaller tests call the sparkline, budget, blending and number
 * functions directly.
 */
#include "pages/stocks_page.h"

#include <gtest/gtest.h>

#include "emulated_panel.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using ScreenBuilder::Rect;

const PageIndicator kThreePages{.count = 3, .active = 1};

// The company name is derived from the symbol, so a test that needs a long name passes a long
// symbol.
StockQuote quote(std::string symbol, std::optional<double> price, std::optional<double> change,
                 std::vector<double> chart = {}, bool realTime = true) {
    return {symbol, symbol + " Inc.", price, change, realTime, std::move(chart)};
}

// A missing node gives a marker text with its id, so a comparison fails with a readable message
// and no null pointer is followed.
std::string textOf(const NodeTree& tree, uint32_t id) {
    return tree.find(id) ? tree.find(id)->text : "<missing " + std::to_string(id) + ">";
}

// For nodes known to exist: the id is not checked, and a missing property throws from at().
PropValue stockProp(const NodeTree& tree, uint32_t id, const char* key) {
    return tree.find(id)->props.at(key);
}

// The sparkline's boxes of card c as the device holds them, in child order.
std::vector<Rect> sparklineOf(const NodeTree& tree, size_t c) {
    // Children 0 to 3 are the card's four texts, so the sparkline starts at 4. The fifth Rect
    // field is not among the properties read here; it is set to 0, and expected boxes must carry 0
    // as well.
    std::vector<Rect> out;
    const auto& children = tree.find(static_cast<uint32_t>(610 + 10 * c))->children;
    for (size_t i = 4; i < children.size(); ++i) {
        const auto& props = tree.find(children[i])->props;
        auto v = [&](const char* key) { return std::get<int32_t>(props.at(key).value); };
        out.push_back({v("x"), v("y"), v("w"), v("h"), 0});
    }
    return out;
}

TEST(StocksPage, WithoutQuotesShowsFourPlaceholderCards) {
    EmulatedPanel panel;
    panel.apply(ScreenBuilder::stocksPage({}, "9:41 AM", kThreePages));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(panel.refusals.empty()) << panel.refusals.front();
    const NodeTree& tree = panel.tree();
    EXPECT_EQ(tree.find(100)->children,
              (std::vector<uint32_t>{601, 602, 603, 604, 610, 620, 630, 640, 680, 681, 682}));
    EXPECT_EQ(textOf(tree, 601), "9:41 AM");
    EXPECT_EQ(textOf(tree, 603), "Markets");
    EXPECT_EQ(textOf(tree, 605), "DELAYED 15M");
    const int badgeWidth = MontserratMetrics::width("DELAYED 15M", 14);
    // The badge ends at x 464 whatever its text: its width is the text's plus 24, and its left
    // edge moves to suit. With no quotes at all it says delayed, not real time.
    EXPECT_EQ(stockProp(tree, 604, "x"), PropValue::int32(464 - (badgeWidth + 24)));
    EXPECT_EQ(stockProp(tree, 605, "w"), PropValue::int32(badgeWidth));
    for (uint32_t card : {610u, 620u, 630u, 640u}) {
        EXPECT_EQ(tree.find(card)->children.size(), 4u) << card;  // no sparkline
        EXPECT_EQ(textOf(tree, card + 1), "--");
        EXPECT_EQ(textOf(tree, card + 2), "Unavailable");
        EXPECT_EQ(textOf(tree, card + 3), "--");
        EXPECT_EQ(textOf(tree, card + 4), "UNAVAILABLE");
        EXPECT_EQ(stockProp(tree, card + 4, "textColor"), PropValue::color(0x6B747E));
        EXPECT_EQ(stockProp(tree, card + 4, "fontSize"), PropValue::int32(14));
    }
    // The cards form two columns and two rows; the fourth is at the lower right.
    EXPECT_EQ(stockProp(tree, 640, "x"), PropValue::int32(244));
    EXPECT_EQ(stockProp(tree, 640, "y"), PropValue::int32(172));
}

TEST(StocksPage, ShowsTheFirstFourQuotesWithTheirTexts) {
    const std::vector<StockQuote> quotes = {
        quote("AAPL", 187.5, 1.234),    quote("LONGSYMBOLNAME", 1234.567, -0.5),
        quote("MSFT", std::nullopt, 0), quote("NVDA", 0.004, std::nullopt, {}, false),
        quote("FIFTH", 1, 1),
    };
    auto ops = ScreenBuilder::stocksPage(quotes, "9:41 AM",
                                         {.count = 3, .active = 0, .drawnByDevice = true});
    // The title moves up to child 0, because the status bar nodes are left out when the device
    // draws them. The dots are missing from the children below for the same reason.
    EXPECT_EQ(ops[3], PatchOp::create(603, "label", 100, 0));  // no status bar with the chrome
    EmulatedPanel panel;
    panel.apply(ops);
    EXPECT_TRUE(panel.refusals.empty());
    const NodeTree& tree = panel.tree();
    EXPECT_EQ(tree.find(100)->children, (std::vector<uint32_t>{603, 604, 610, 620, 630, 640}));
    EXPECT_EQ(textOf(tree, 605), "DELAYED 15M");  // one quote is delayed
    struct Row {
        uint32_t card;
        const char* symbol;
        const char* price;
        const char* change;
        uint32_t color;
        int size;
    };
    // A symbol is cut to eight characters. A change of zero counts as a gain, with a plus sign and
    // the gain colour, while a missing change gets the grey text in the smaller size. A missing
    // price does not hide the change, nor the other way round.
    const Row kRows[] = {
        {610, "AAPL", "187.50", "+1.23%", 0x3FBF6F, 18},
        {620, "LONGSYMB", "1234.57", "-0.50%", 0xE5484D, 18},
        {630, "MSFT", "--", "+0.00%", 0x3FBF6F, 18},
        {640, "NVDA", "0.00", "UNAVAILABLE", 0x6B747E, 14},
    };
    for (const auto& r : kRows) {
        EXPECT_EQ(textOf(tree, r.card + 1), r.symbol);
        EXPECT_EQ(textOf(tree, r.card + 3), r.price);
        EXPECT_EQ(textOf(tree, r.card + 4), r.change);
        EXPECT_EQ(stockProp(tree, r.card + 4, "textColor"), PropValue::color(r.color)) << r.symbol;
        EXPECT_EQ(stockProp(tree, r.card + 4, "fontSize"), PropValue::int32(r.size)) << r.symbol;
        const int priceWidth = MontserratMetrics::width(r.price, 24);
        // Prices are right aligned: x plus the text width is 208, the right end of the 196 px
        // content area that starts at 12.
        EXPECT_EQ(stockProp(tree, r.card + 3, "x"), PropValue::int32(208 - priceWidth));
    }
    // The company gives way to the wider of price and change.
    const int room = 188 - MontserratMetrics::width("1234.57", 24);
    // The room is the 196 px content width less the price and a gap of 8, which is where 188 comes
    // from.
    EXPECT_EQ(textOf(tree, 622), ScreenBuilder::textFit("LONGSYMBOLNAME Inc.", 14, room));
    // Without this, the check above would also pass if the name had fitted and nothing had been
    // cut.
    EXPECT_NE(textOf(tree, 622), "LONGSYMBOLNAME Inc.");

    // One delayed quote is enough for the delayed badge, so all four must be real time here.
    std::vector<StockQuote> realTime(4, quote("A", 1, 1));
    auto badgeOps = ScreenBuilder::stocksPage(realTime, "", kThreePages);
    EmulatedPanel second;
    second.apply(badgeOps);
    EXPECT_EQ(textOf(second.tree(), 605), "REAL TIME");
}

TEST(StocksPage, AWidePriceLeavesAGapAfterTheSymbol) {
    struct Case {
        std::string symbol;
        double price;
        int symbolSize;
        // The symbol gives way in two steps: first from size 18 to 14, and only if that is still
        // too wide is it cut with an ellipsis. LONGSYMB stays at 18 beside 187.50, drops to 14
        // beside 1234.56 and is still whole, whereas eight wide letters at the same price are cut.
        bool cut;
    } cases[] = {
        {"AAPL", 187.5, 18, false},       {"LONGSYMB", 187.5, 18, false},
        {"LONGSYMB", 1234.56, 14, false}, {"BRK.B", 1234567.89, 14, false},
        {"WWWWWWWW", 1234.56, 14, true},  {"BRK.A", 987654321.5, 14, true},
    };
    for (const auto& c : cases) {
        EmulatedPanel panel;
        const std::vector<StockQuote> quotes = {quote(c.symbol, c.price, 1)};
        panel.apply(ScreenBuilder::stocksPage(quotes, "", kThreePages));
        const NodeTree& tree = panel.tree();
        auto number = [&](uint32_t id, const char* key) {
            return std::get<int32_t>(stockProp(tree, id, key).value);
        };
        const std::string symbol = textOf(tree, 611);
        EXPECT_EQ(number(611, "fontSize"), c.symbolSize) << c.symbol << " " << c.price;
        EXPECT_EQ(symbol != c.symbol, c.cut) << symbol;
        if (c.cut) {
            EXPECT_TRUE(symbol.ends_with("...")) << symbol;
        }
        // As drawn: the symbol's text ends at least 8 pixels before the price's begins.
        const int symbolEnds = 12 + MontserratMetrics::width(symbol, number(611, "fontSize"));
        EXPECT_LE(symbolEnds + 8, number(613, "x")) << c.symbol << " " << c.price;
        // The symbol's box is exactly as wide as its drawn text, so it does not reach into the
        // gap.
        EXPECT_EQ(number(611, "x") + number(611, "w"), symbolEnds);
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", c.price);
        EXPECT_EQ(textOf(tree, 613), price);  // the price itself is never cut
    }
}

TEST(StocksPage, DrawsTheSparklineWithThePreviousClose) {
    // Up 5 % at 105: the previous close 100 lies below the day's range and widens it.
    std::vector<StockQuote> quotes = {quote("UP", 105, 5, {101, 103, 102, 104})};
    // The previous close is 105 / 1.05 = 100, so the scale runs from 100 to 104 over 24 rows, 6
    // per unit: 101 is at y 83, 103 at 71 and 104 at 65. Four points share 196 px, 49 each. Where
    // the value changes, a 2 px wide riser joins the bars and covers both: from 71 to 83 + 2 it is
    // 14 high.
    EmulatedPanel panel;
    panel.apply(ScreenBuilder::stocksPage(quotes, "", kThreePages));
    ASSERT_TRUE(panel.refusals.empty());
    const NodeTree& tree = panel.tree();
    EXPECT_EQ(tree.find(610)->children,
              (std::vector<uint32_t>{611, 612, 613, 614, 900, 901, 902, 903, 904, 905, 906, 907}));
    EXPECT_EQ(sparklineOf(tree, 0), (std::vector<Rect>{
                                        {12, 90, 196, 1, 0},  // the previous close
                                        {12, 83, 49, 2, 0},
                                        {59, 71, 2, 14, 0},
                                        {61, 71, 49, 2, 0},
                                        {108, 71, 2, 8, 0},
                                        {110, 77, 49, 2, 0},
                                        {157, 65, 2, 14, 0},
                                        {159, 65, 49, 2, 0},
                                    }));
    EXPECT_EQ(stockProp(tree, 900, "bg"), PropValue::color(0x2A2E34));
    EXPECT_EQ(stockProp(tree, 901, "bg"), PropValue::color(0x286340));  // 45 % of the line colour
    // The newest bar has the full line colour; the earlier one checked above is dimmed.
    EXPECT_EQ(stockProp(tree, 907, "bg"), PropValue::color(0x3FBF6F));

    // Down 100 %: no previous close, a falling line from id 900 at child 4.
    quotes = {quote("GONE", 0.5, -100, {2, 1})};
    // A fall of 100 % would make the divisor 1 - 1 = 0, so no previous close can be worked out and
    // no line is drawn for it. Ids still start at 900, and the two points take 98 px each.
    EmulatedPanel down;
    down.apply(ScreenBuilder::stocksPage(quotes, "", kThreePages));
    EXPECT_EQ(sparklineOf(down.tree(), 0),
              (std::vector<Rect>{{12, 65, 98, 2, 0}, {108, 65, 2, 26, 0}, {110, 89, 98, 2, 0}}));
    EXPECT_EQ(stockProp(down.tree(), 902, "bg"), PropValue::color(0xE5484D));
}

TEST(StocksPage, ShapesSparklinesToTheirBudget) {
    using ScreenBuilder::sparklineSegments;
    // A flat chart is one bar across the card at the middle row.
    const std::vector<double> flat(24, 7.0);
    EXPECT_EQ(sparklineSegments(flat, 7, 7), (std::vector<Rect>{{12, 77, 196, 2, 1}}));
    // Only the first 24 points count: the rise after them is never drawn.
    std::vector<double> forty(24, 3.0);
    // resize keeps the 24 equal values and appends sixteen of 50. If any of those were read, the
    // chart would no longer be a single flat bar.
    forty.resize(40, 50.0);
    EmulatedPanel panel;
    panel.apply(ScreenBuilder::stocksPage(std::vector{quote("X", std::nullopt, 1, forty)}, "",
                                          kThreePages));
    EXPECT_EQ(sparklineOf(panel.tree(), 0), (std::vector<Rect>{{12, 77, 196, 2, 0}}));
    // Runs narrower than 3 pixels are drawn 2 wide.
    std::vector<double> dense;
    // With 196 points each has one pixel of the width. The limit of 24 points is the page's, not
    // this function's; cut to 24, the bars would be about 8 px wide and the check would fail.
    for (int i = 0; i < 196; ++i) dense.push_back(i % 2);
    for (const Rect& r : sparklineSegments(dense, 0, 1)) EXPECT_EQ(r.w, 2);

    EXPECT_EQ(ScreenBuilder::sparklineBudget(12, false), 22);
    EXPECT_EQ(ScreenBuilder::sparklineBudget(0, true), 26);
    // The budget stops at zero and does not go negative when the dots use up the space.
    EXPECT_EQ(ScreenBuilder::sparklineBudget(200, false), 0);

    // A zigzag of 24 points needs 47 nodes; with 12 dots each card keeps to 22.
    std::vector<double> zigzag;
    // Odd points are 10 and even ones 20 + i, so neighbours differ and no bars merge: 24 bars and
    // 23 risers, the worst case for this number of points.
    for (int i = 0; i < 24; ++i) zigzag.push_back(i % 2 ? 10 : 20 + i);
    // Four equal cards, so that all of them press against the limit at once and the whole page
    // must still be accepted by the panel.
    const std::vector<StockQuote> quotes(4, quote("Z", std::nullopt, 1, zigzag));
    EmulatedPanel crowded;
    crowded.apply(ScreenBuilder::stocksPage(quotes, "", {.count = 12, .active = 5}));
    EXPECT_TRUE(crowded.refusals.empty());
    for (size_t c = 0; c < 4; ++c) {
        const auto boxes = sparklineOf(crowded.tree(), c);
        // The line has to be simplified to fit, not dropped or flattened to a single bar.
        EXPECT_GT(boxes.size(), 3u);
        EXPECT_LE(boxes.size(), 22u);
    }
}

TEST(StocksPage, BlendsColoursAndWritesPricesWithAFullStop) {
    // Channels are rounded to the nearest value: 127.5 becomes 128, or 0x80. Fractions outside 0
    // to 1 are clamped, so 2 gives the second colour and -1 the first.
    EXPECT_EQ(ScreenBuilder::blend(0x000000, 0xFFFFFF, 0.5), 0x808080u);
    EXPECT_EQ(ScreenBuilder::blend(0x15171A, 0x3FBF6F, 2), 0x3FBF6Fu);
    EXPECT_EQ(ScreenBuilder::blend(0x15171A, 0x3FBF6F, -1), 0x15171Au);
    EXPECT_EQ(twoDecimals(1234.5), "1234.50");
    EXPECT_EQ(twoDecimals(2.675), "2.67");  // the double just below 2.675
    EXPECT_EQ(twoDecimals(-3), "-3.00");
    // The double nearest 12.345 lies just above it, so this one rounds away from zero, unlike
    // 2.675.
    EXPECT_EQ(quote("A", 1, -12.345).percentText(), "-12.35%");
}

}  // namespace
}  // namespace tarn
