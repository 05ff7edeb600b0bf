/*
 * Formats a quote's percentage change with an explicit sign and two decimals, or as UNAVAILABLE
 * when it is missing or not finite.
 */
#include "info/stock_quote.h"

#include <cmath>
#include <cstdio>

namespace tarn {

std::string StockQuote::percentText() const {
    if (!percentageChange || !std::isfinite(*percentageChange)) return "UNAVAILABLE";
    double change = *percentageChange;
    char text[400];
    std::snprintf(text, sizeof text, "%s%.2f%%", change >= 0 ? "+" : "-", std::fabs(change));
    return text;
}

}  // namespace tarn
