#pragma once
// The stocks page: four quotes as cards in a 2 x 2 grid under the "Markets"
// title and a badge saying whether the quotes are real-time. Each card shows
// symbol, company, price, change and a sparkline of the day drawn with flat
// bars and connectors, within a node budget that leaves room for the rest of
// the page. Prices are written with a full stop whatever the locale.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/patch_op.h"
#include "pages/page_indicator.h"
#include "pages/stock_quote.h"

namespace tarn::NodeId {
inline constexpr uint32_t stocksClock = 601;
}  // namespace tarn::NodeId

namespace tarn::ScreenBuilder {

// One sparkline bar or connector in card coordinates; shade runs from 0 to 1
// along the chart.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    double shade = 0;
    bool operator==(const Rect&) const = default;
};

// Colour a moved towards b by fraction f (clamped to 0...1), each byte rounded
// half away from zero.
uint32_t blend(uint32_t a, uint32_t b, double f);

// The bars (one per run of points on the same row, rows 65 to 89 from hi down
// to lo) and the connectors between them.
std::vector<Rect> sparklineSegments(std::span<const double> points, double lo, double hi);

// Sparkline nodes a card may use with this many page dots: what is left of
// 128 nodes after the page's own, shared by the four cards.
int sparklineBudget(size_t dotCount, bool chromeOn);

// The whole page as one operation list; the caller cuts it into batches.
// Missing quotes become placeholders and quotes past the fourth are not shown.
std::vector<PatchOp> stocksPage(std::span<const StockQuote> quotes, const std::string& clockText,
                                const PageIndicator& indicator);

}  // namespace tarn::ScreenBuilder
