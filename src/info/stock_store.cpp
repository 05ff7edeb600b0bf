#include "info/stock_store.h"

#include <algorithm>

namespace tarn {
namespace {

// The first quote of each symbol.
std::map<std::string, StockQuote> bySymbol(const std::vector<StockQuote>& quotes) {
    std::map<std::string, StockQuote> out;
    for (const StockQuote& quote : quotes) out.emplace(quote.symbol, quote);
    return out;
}

}  // namespace

StockQuote StockStore::placeholder(const std::string& symbol) {
    StockQuote quote;
    quote.symbol = symbol;
    quote.companyName = symbol;
    return quote;
}

std::vector<StockQuote> StockStore::displayedQuotes() const {
    const auto known = bySymbol(quotes);
    std::vector<StockQuote> out;
    for (const std::string& symbol : symbols) {
        auto it = known.find(symbol);
        out.push_back(it != known.end() ? it->second : placeholder(symbol));
    }
    return out;
}

void StockStore::merge(const StockService::Lookups& lookups) {
    const auto previous = bySymbol(quotes);
    std::vector<StockQuote> next;
    for (const std::string& symbol : symbols) {
        auto result = lookups.find(symbol);
        if (result != lookups.end()) {
            if (auto* found = std::get_if<StockQuote>(&result->second)) {
                next.push_back(*found);
                continue;
            }
            if (std::holds_alternative<StockService::NotFound>(result->second)) {
                next.push_back(placeholder(symbol));
                continue;
            }
        }
        auto kept = previous.find(symbol);
        next.push_back(kept != previous.end() ? kept->second : placeholder(symbol));
    }
    quotes = std::move(next);
    for (const auto& [symbol, lookup] : lookups) {
        if (std::holds_alternative<StockQuote>(lookup))
            problems.erase(symbol);
        else if (std::holds_alternative<StockService::NotFound>(lookup))
            problems[symbol] = SymbolProblem::notFound;
        else
            problems[symbol] = SymbolProblem::unreachable;
    }
    std::erase_if(problems, [this](const auto& entry) {
        return std::find(symbols.begin(), symbols.end(), entry.first) == symbols.end();
    });
}

void StockStore::apply(const StockService::Lookups& lookups, WallTime date) {
    merge(lookups);
    isRefreshing = false;
    bool unreachable = false;
    bool found = false;
    for (const auto& [symbol, lookup] : lookups) {
        unreachable |= std::holds_alternative<StockService::Unreachable>(lookup);
        found |= std::holds_alternative<StockQuote>(lookup);
    }
    errorMessage = unreachable ? std::optional<std::string>(refreshFailedText) : std::nullopt;
    if (found) lastUpdated = date;
    changed();
}

void StockStore::beginCheck(const std::string& symbol) {
    checking.insert(symbol);
    changed();
}

void StockStore::finishCheck(const std::string& symbol, const StockService::Lookup& lookup) {
    checking.erase(symbol);
    merge({{symbol, lookup}});
    changed();
}

}  // namespace tarn
