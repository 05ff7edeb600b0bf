/*
 * Builds the operations for a page of four stock cards and turns price series into flat bars
 * joined by upright connectors. stocksPage pads the quotes to four, lays out title, badge and
 * cards, and gives the cards equal node budgets. addCard places the texts and hands the chart to
 * addSparkline, which picks a value range and thins the points until the segments fit. Ids and
 * child indices are fixed offsets, so adding a node means adjusting them and the count in
 * sparklineBudget together.
 */
#include "pages/stocks_page.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn::ScreenBuilder {
namespace {

using namespace PropKey;

constexpr uint32_t kStocksUsbID = 602;
constexpr uint32_t kTitleID = 603;
constexpr uint32_t kBadgeID = 604;
constexpr uint32_t kBadgeTextID = 605;
constexpr uint32_t kCardBase = 610;
constexpr uint32_t kStocksDotsBase = 680;
// Each card's chart has 64 ids from here; the budget, at most 26 nodes a card, keeps them clear of
// the next card's.
constexpr uint32_t kSparklineBase = 900;
constexpr size_t kCards = 4;
constexpr size_t kMaxPoints = 24;
constexpr int kLevels = 24;
constexpr int kBottomRow = 89;
constexpr int kChartLeft = 12;
constexpr int kChartWidth = 196;
// Point counts tried in turn when a chart needs too many nodes. The last must stay at 2: two bars,
// a connector and the previous close make 4 nodes, the smallest budget addSparkline accepts.
constexpr int kResampleTargets[] = {18, 14, 11, 8, 5, 3, 2};
// Between the symbol and the price on the card's first row.
constexpr int kSymbolGap = 8;

int widthAtLeastOne(const std::string& text, int size) {
    return std::max(1, MontserratMetrics::width(text, size));
}

struct FittedSymbol {
    std::string text;
    int size;
};

// The symbol gives way to a wide price: smaller first, then cut.
FittedSymbol fittedSymbol(const std::string& symbol, int room) {
    if (MontserratMetrics::width(symbol, 18) <= room) return {symbol, 18};
    if (MontserratMetrics::width(symbol, 14) <= room) return {symbol, 14};
    return {textFit(symbol, 14, room), 14};
}

bool hasChange(const StockQuote& quote) {
    return quote.percentageChange && std::isfinite(*quote.percentageChange);
}

// The chart's value range with the previous close folded in when it lies
// near the day's prices.
struct ChartScale {
    double lo;
    double hi;
    std::optional<double> baseline;

    // Maps lo to 0 and hi to 24; a flat range has no span to divide by and takes the middle, 12.
    int level(double v) const {
        if (hi == lo) return kLevels / 2;
        return static_cast<int>(std::lround((v - lo) / (hi - lo) * kLevels));
    }
};

// points must not be empty, as both extremes are dereferenced. The previous close is worked back
// from price and change: 102 at +2% gives 102 / 1.02 = 100. With points from 101 to 103 the margin
// is the larger of 2 and 2.06, so 100 is near enough and lo drops to 100. A fall of 100% or more
// yields no baseline.
ChartScale chartScale(const StockQuote& quote, std::span<const double> points) {
    const auto [low, high] = std::minmax_element(points.begin(), points.end());
    ChartScale scale{*low, *high, std::nullopt};
    if (quote.price && hasChange(quote)) {
        const double u = *quote.percentageChange / 100 + 1;
        if (u > 0) {
            const double base = *quote.price / u;
            const double t = std::max(scale.hi - scale.lo, 0.02 * std::fabs(scale.hi));
            if (scale.lo - t <= base && base <= scale.hi + t) {
                scale.baseline = base;
                scale.lo = std::min(scale.lo, base);
                scale.hi = std::max(scale.hi, base);
            }
        }
    }
    return scale;
}

// Picks evenly spaced points and keeps both ends: 24 points cut to 5 take indices 0, 5, 11, 17 and
// 23. target must be at least 2, since the step divides by target - 1.
std::vector<double> resampled(std::span<const double> points, int target) {
    const size_t n = points.size();
    if (static_cast<size_t>(target) >= n) return {points.begin(), points.end()};
    std::vector<double> out;
    for (size_t j = 0; j < static_cast<size_t>(target); ++j)
        out.push_back(points[(n - 1) * j / static_cast<size_t>(target - 1)]);
    return out;
}

void addBox(std::vector<PatchOp>& ops, uint32_t id, uint32_t parent, uint16_t index, int bx, int by,
            int bw, int bh, uint32_t color) {
    ops.push_back(PatchOp::create(id, std::string(NodeKind::cont), parent, index));
    ops.push_back(
        PatchOp::setProps(id, {intProp(x, bx), intProp(y, by), intProp(w, bw), intProp(h, bh),
                               colorProp(bg, color), intProp(borderWidth, 0), intProp(radius, 0)}));
}

void addSparkline(std::vector<PatchOp>& ops, const StockQuote& quote, size_t card, uint32_t cardID,
                  int budget) {
    const std::span<const double> chart(quote.chart.data(),
                                        std::min(quote.chart.size(), kMaxPoints));
    if (chart.size() < 2 || budget < 4) return;
    // A chart that cannot be scaled is not drawn.
    if (!std::all_of(chart.begin(), chart.end(), [](double v) { return std::isfinite(v); })) return;
    const ChartScale scale = chartScale(quote, chart);
    // Two finite values can still lie so far apart that their difference overflows.
    if (!std::isfinite(scale.hi - scale.lo)) return;

    const int fixedNodes = scale.baseline ? 1 : 0;
    auto segmentsOf = [&](std::span<const double> points) {
        return sparklineSegments(points, scale.lo, scale.hi);
    };
    std::vector<Rect> segments = segmentsOf(chart);
    if (static_cast<int>(segments.size()) + fixedNodes > budget) {
        for (int target : kResampleTargets) {
            // The range stays that of the whole chart, so thinning leaves the kept points at their
            // heights.
            segments = segmentsOf(resampled(chart, target));
            if (static_cast<int>(segments.size()) + fixedNodes <= budget) break;
        }
    }

    const uint32_t lineColor =
        !hasChange(quote) || *quote.percentageChange >= 0 ? Palette::up : Palette::down;
    auto id = static_cast<uint32_t>(kSparklineBase + 64 * card);
    uint16_t index = 4;
    if (scale.baseline) {
        // Bars are two rows high, so the extra 1 puts this line on the lower row of a bar at the
        // same level.
        addBox(ops, id++, cardID, index++, kChartLeft,
               kBottomRow + 1 - scale.level(*scale.baseline), kChartWidth, 1, Palette::border);
    }
    for (const Rect& r : segments)
        addBox(ops, id++, cardID, index++, r.x, r.y, r.w, r.h,
               blend(Palette::surface, lineColor, 0.45 + 0.55 * r.shade));
}

void addCard(std::vector<PatchOp>& ops, const StockQuote& quote, size_t card, uint16_t childIndex,
             int budget) {
    const auto id = static_cast<uint32_t>(kCardBase + 10 * card);
    ops.push_back(PatchOp::create(id, std::string(NodeKind::cont), NodeId::pageRoot, childIndex));
    // Even cards go left and odd ones right, the first two on top, with 8 pixels between
    // neighbours both ways.
    ops.push_back(PatchOp::setProps(
        id,
        {intProp(x, card % 2 == 0 ? 16 : 244), intProp(y, card < 2 ? 62 : 172), intProp(w, 220),
         intProp(h, 102), colorProp(bg, Palette::surface), colorProp(borderColor, Palette::border),
         intProp(borderWidth, 1), intProp(radius, 8)}));

    const std::string symbol = foldedPrefix(quote.symbol, 8);
    const std::string price =
        quote.price && std::isfinite(*quote.price) ? twoDecimals(*quote.price) : "--";
    const std::string change = quote.percentText();
    const bool changed = hasChange(quote);
    const int changeSize = changed ? 18 : 14;
    const uint32_t changeColor = !changed                       ? Palette::textMute
                                 : *quote.percentageChange >= 0 ? Palette::up
                                                                : Palette::down;
    const int priceWidth = widthAtLeastOne(price, 24);
    const int changeWidth = MontserratMetrics::width(change, changeSize);
    // The texts share x 12 to 208, which is 196 pixels, less a gap of 8. Taking off the wider of
    // price and change keeps the company clear of both.
    const std::string company =
        textFit(quote.companyName, 14, 188 - std::max(priceWidth, changeWidth));

    const FittedSymbol shownSymbol = fittedSymbol(symbol, 208 - priceWidth - kSymbolGap - 12);
    // A smaller symbol keeps the middle of the row.
    const int symbolHeight = shownSymbol.size == 18 ? 22 : 18;
    ScreenBuilder::addLabel(ops,
                            {id + 1, id, 0, 12, 8 + (22 - symbolHeight) / 2,
                             widthAtLeastOne(shownSymbol.text, shownSymbol.size), symbolHeight,
                             Palette::text, shownSymbol.size},
                            shownSymbol.text);
    ScreenBuilder::addLabel(
        ops, {id + 2, id, 1, 12, 34, widthAtLeastOne(company, 14), 18, Palette::textMute, 14},
        company);
    ScreenBuilder::addLabel(
        ops, {id + 3, id, 2, 208 - priceWidth, 6, priceWidth, 28, Palette::text, 24}, price);
    const int shownChangeWidth = std::max(1, changeWidth);
    ScreenBuilder::addLabel(
        ops,
        {id + 4, id, 3, 208 - shownChangeWidth, 36, shownChangeWidth, 22, changeColor, changeSize},
        change);
    addSparkline(ops, quote, card, id, budget);
}

}  // namespace

uint32_t blend(uint32_t a, uint32_t b, double f) {
    f = std::clamp(f, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double from = (a >> shift) & 0xFF;
        const double to = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::lround(from + (to - from) * f)) << shift;
    }
    return out;
}

// Each run of equal rows becomes a bar, and a connector spans the step to the next run. With lo 0
// and hi 1, the points 0, 0, 1 lie on rows 89, 89, 65: a bar from x 12 to 142 with shade 0.5, a
// connector at x 140 from row 65, 26 high to cover both bars' thickness, then a bar from 142 to
// 208 with shade 1. No points give no segments.
std::vector<Rect> sparklineSegments(std::span<const double> points, double lo, double hi) {
    const ChartScale scale{lo, hi, std::nullopt};
    const size_t n = points.size();
    std::vector<int> rows;
    for (double v : points) rows.push_back(kBottomRow - scale.level(v));
    const int count = static_cast<int>(n);
    // At least 1, so that a single point's shade is 0 / 1 and not 0 / 0.
    const double last = static_cast<double>(std::max<size_t>(n - 1, 1));
    std::vector<Rect> out;
    for (size_t a = 0; a < n;) {
        size_t e = a;
        while (e + 1 < n && rows[e + 1] == rows[a]) ++e;
        const int start = kChartLeft + kChartWidth * static_cast<int>(a) / count;
        const int end = e == n - 1 ? kChartLeft + kChartWidth
                                   : kChartLeft + kChartWidth * static_cast<int>(e + 1) / count;
        const int width = end - start < 3 ? 2 : end - start;
        const double shade = static_cast<double>(e) / last;
        out.push_back({start, rows[a], width, 2, shade});
        if (e != n - 1)
            out.push_back({end - 2, std::min(rows[e], rows[e + 1]), 2,
                           std::abs(rows[e] - rows[e + 1]) + 2, shade});
        a = e + 1;
    }
    return out;
}

// The 24 are the page root, the title, the badge with its text, and four cards of one box and four
// labels. The 2 are the clock and USB glyph the page draws itself when the chrome is off. With 3
// dots and no chrome, (128 - 29) / 4 gives 24 nodes a card.
int sparklineBudget(size_t dotCount, bool chromeOn) {
    const int fixedNodes = static_cast<int>(dotCount) + (chromeOn ? 0 : 2) + 24;
    return std::max(0, (128 - fixedNodes) / 4);
}

std::vector<PatchOp> stocksPage(std::span<const StockQuote> quotes, const std::string& clockText,
                                const PageIndicator& indicator) {
    std::vector<StockQuote> shown(
        quotes.begin(), quotes.begin() + static_cast<ptrdiff_t>(std::min(quotes.size(), kCards)));
    while (shown.size() < kCards) shown.push_back(StockQuote::placeholder());
    // Placeholders are not real-time, so fewer than four quotes always show the delayed badge.
    const bool realTime =
        std::all_of(shown.begin(), shown.end(), [](const StockQuote& q) { return q.isRealTime; });
    const std::string badge = realTime ? "REAL TIME" : "DELAYED 15M";

    const bool chromeOn = indicator.drawnByDevice;
    // The page's own status bar takes child indices 0 and 1 and shifts the rest: title at m, badge
    // at m + 1, cards from m + 2, dots from m + 6.
    const uint16_t m = chromeOn ? 0 : 2;
    std::vector<PatchOp> ops = pageFrameOps();
    if (!chromeOn) {
        auto bar = statusBarOps(NodeId::stocksClock, kStocksUsbID, 0, clockText);
        ops.insert(ops.end(), bar.begin(), bar.end());
    }
    ScreenBuilder::addLabel(
        ops, {kTitleID, NodeId::pageRoot, m, 16, 34, 120, 22, Palette::text, 18}, "Markets");
    const int badgeWidth = widthAtLeastOne(badge, 14);
    ops.push_back(PatchOp::create(kBadgeID, std::string(NodeKind::cont), NodeId::pageRoot,
                                  static_cast<uint16_t>(m + 1)));
    // The text gets 12 pixels of padding each side, and the right edge lands on 464, in line with
    // the right-hand cards.
    ops.push_back(PatchOp::setProps(
        kBadgeID,
        {intProp(x, 464 - (badgeWidth + 24)), intProp(y, 34), intProp(w, badgeWidth + 24),
         intProp(h, 22), colorProp(bg, Palette::bg), colorProp(borderColor, Palette::border),
         intProp(borderWidth, 1), intProp(radius, 11)}));
    ScreenBuilder::addLabel(
        ops, {kBadgeTextID, kBadgeID, 0, 12, 2, badgeWidth, 18, Palette::textMute, 14}, badge);

    const auto dots = pageDots(indicator, kStocksDotsBase, static_cast<uint16_t>(m + 6));
    const int budget = sparklineBudget(indicator.dots().size(), chromeOn);
    for (size_t c = 0; c < kCards; ++c)
        addCard(ops, shown[c], c, static_cast<uint16_t>(m + 2 + c), budget);
    ops.insert(ops.end(), dots.begin(), dots.end());
    return ops;
}

}  // namespace tarn::ScreenBuilder
