#pragma once
// The watch list's four symbols and their last quotes: what a refresh and a
// symbol check fold in, and what the stocks page shows. The symbols and the
// quotes are kept in the settings: stored symbols that are not exactly four
// texts give the four defaults (not written back); stored quotes that do not
// read give none. Main thread only.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "base/signal.h"
#include "info/stock_service.h"

namespace tarn {

class Settings;

class StockStore {
public:
    enum class SymbolProblem { notFound, unreachable };

    static constexpr std::string_view refreshFailedText = "Some quotes could not be refreshed";
    static constexpr std::string_view symbolsKey = "stockSymbols.v1";
    static constexpr std::string_view quotesKey = "stockQuotes.v1";
    static constexpr size_t maxSymbolLength = 8;

    explicit StockStore(Settings& defaults);
    StockStore(const StockStore&) = delete;
    StockStore& operator=(const StockStore&) = delete;

    // For views: after a change of any field.
    Signal<> onChange;

    std::vector<std::string> symbols{"AAPL", "NVDA", "TSLA", "SPY"};
    std::vector<StockQuote> quotes;
    bool isRefreshing = false;
    std::optional<std::string> errorMessage;
    std::optional<WallTime> lastUpdated;
    std::map<std::string, SymbolProblem> problems;
    std::set<std::string> checking;

    // What a slot shows without a quote: its own text as symbol and name.
    static StockQuote placeholder(const std::string& symbol);

    // Upper-cased, letters, numbers, "." and "-" only, at most 8 characters;
    // stores every slot. The slot's quote and problem wait for the next merge.
    void setSymbol(int index, std::string_view text);
    static std::string cleanSymbol(std::string_view text);

    // One per slot: the first quote with the slot's symbol, else its placeholder.
    std::vector<StockQuote> displayedQuotes() const;
    // Ends a refresh: merges the lookups, clears isRefreshing, sets the
    // error text when a symbol was unreachable and the update time when one
    // was found.
    void apply(const StockService::Lookups& lookups, WallTime date);
    void beginCheck(const std::string& symbol);
    void finishCheck(const std::string& symbol, const StockService::Lookup& lookup);

    // The stored form of the quotes: a JSON array; none when a number has
    // no JSON form.
    static std::optional<std::string> encodeQuotes(const std::vector<StockQuote>& quotes);
    static std::optional<std::vector<StockQuote>> decodeQuotes(std::string_view json);

private:
    void merge(const StockService::Lookups& lookups);
    // The announced fields, to tell whether an operation changed any.
    auto published() const;

    Settings& defaults_;
};

}  // namespace tarn
