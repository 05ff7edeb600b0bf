#include "pages/stock_quote.h"

#include <charconv>
#include <cmath>

namespace tarn {

StockQuote StockQuote::placeholder() {
    StockQuote quote;
    quote.symbol = "--";
    quote.companyName = "Unavailable";
    return quote;
}

std::string twoDecimals(double value) {
    // to_chars ignores the C locale, which a Qt application sets from the user's.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, end.ptr);
}

std::string StockQuote::percentText() const {
    if (!percentageChange || !std::isfinite(*percentageChange)) return "UNAVAILABLE";
    const double change = *percentageChange;
    return (change >= 0 ? "+" : "-") + twoDecimals(std::fabs(change)) + "%";
}

}  // namespace tarn
