// Folding lookups into the watch list.
#include "info/stock_store.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

StockQuote priced(const std::string& symbol, double price) {
    StockQuote quote = StockStore::placeholder(symbol);
    quote.price = price;
    return quote;
}

TEST(StockStore, AppliesEachKindOfLookupToItsSlot) {
    StockStore store;
    store.quotes = {priced("TSLA", 200), priced("SPY", 500), priced("NVDA", 100), priced("OLD", 1)};
    store.problems["OLD"] = StockStore::SymbolProblem::unreachable;
    store.isRefreshing = true;
    const WallTime date{std::chrono::seconds(1000)};

    store.apply({{"AAPL", priced("AAPL", 190)},
                 {"NVDA", StockService::NotFound{}},
                 {"TSLA", StockService::Unreachable{}}},
                date);
    EXPECT_EQ(store.quotes,
              (std::vector<StockQuote>{priced("AAPL", 190), StockStore::placeholder("NVDA"),
                                       priced("TSLA", 200), priced("SPY", 500)}));
    EXPECT_EQ(store.problems, (std::map<std::string, StockStore::SymbolProblem>{
                                  {"NVDA", StockStore::SymbolProblem::notFound},
                                  {"TSLA", StockStore::SymbolProblem::unreachable}}));
    EXPECT_EQ(store.errorMessage, "Some quotes could not be refreshed");
    EXPECT_EQ(store.lastUpdated, date);
    EXPECT_FALSE(store.isRefreshing);

    // Nothing found: no error for unknown symbols, the update time stays.
    store.apply({{"AAPL", StockService::NotFound{}}}, WallTime{});
    EXPECT_EQ(store.errorMessage, std::nullopt);
    EXPECT_EQ(store.lastUpdated, date);
    EXPECT_EQ(store.displayedQuotes()[0], StockStore::placeholder("AAPL"));
}

TEST(StockStore, ACheckFoldsInOneSymbol) {
    StockStore store;
    store.symbols = {"AAPL", "AAPL", "", "SPY"};
    store.beginCheck("AAPL");
    store.finishCheck("AAPL", priced("AAPL", 3));
    EXPECT_TRUE(store.checking.empty());
    const auto shown = store.displayedQuotes();
    EXPECT_EQ(shown[1].price, 3);  // both slots with the symbol
    EXPECT_EQ(shown[2], StockStore::placeholder(""));
}

}  // namespace
}  // namespace tarn
