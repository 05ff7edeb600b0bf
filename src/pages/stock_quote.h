#pragma once
// One watched symbol's last quote.
#include <optional>
#include <string>
#include <vector>

namespace tarn {

struct StockQuote {
    std::string symbol;
    std::string companyName;
    std::optional<double> price;
    std::optional<double> percentageChange;  // in percent
    bool isRealTime = false;
    std::vector<double> chart;  // prices, drawn from left to right

    bool operator==(const StockQuote&) const = default;

    // What fills a card without a quote: "--", "Unavailable", nothing else.
    static StockQuote placeholder();

    // "+1.25%", "-0.50%", or "UNAVAILABLE" without a (finite) change. The
    // decimal point is a full stop whatever the user's locale.
    std::string percentText() const;
};

// The value with exactly two decimals and a full stop, whatever the locale.
std::string twoDecimals(double value);

}  // namespace tarn
