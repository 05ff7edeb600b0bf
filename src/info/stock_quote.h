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

    // "+1.25%", "-0.50%", or "UNAVAILABLE" without a (finite) change.
    std::string percentText() const;
};

}  // namespace tarn
