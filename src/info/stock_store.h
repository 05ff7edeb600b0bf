#pragma once
// The watch list's four symbols and their last quotes, as far as the device
// manager needs them so far: what a refresh and a symbol check fold in, and
// what the stocks page shows. Kept in memory only for now. Main thread only.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "base/signal.h"
#include "info/stock_service.h"

namespace tarn {

class StockStore {
public:
    enum class SymbolProblem { notFound, unreachable };

    static constexpr std::string_view refreshFailedText = "Some quotes could not be refreshed";

    // For views: after a change of any field.
    Signal<> changed;

    std::vector<std::string> symbols{"AAPL", "NVDA", "TSLA", "SPY"};
    std::vector<StockQuote> quotes;
    bool isRefreshing = false;
    std::optional<std::string> errorMessage;
    std::optional<WallTime> lastUpdated;
    std::map<std::string, SymbolProblem> problems;
    std::set<std::string> checking;

    // What a slot shows without a quote: its own text as symbol and name.
    static StockQuote placeholder(const std::string& symbol);

    // One per slot: the first quote with the slot's symbol, else its placeholder.
    std::vector<StockQuote> displayedQuotes() const;
    // Ends a refresh: merges the lookups, clears isRefreshing, sets the
    // error text when a symbol was unreachable and the update time when one
    // was found.
    void apply(const StockService::Lookups& lookups, WallTime date);
    void beginCheck(const std::string& symbol);
    void finishCheck(const std::string& symbol, const StockService::Lookup& lookup);

private:
    void merge(const StockService::Lookups& lookups);
};

}  // namespace tarn
