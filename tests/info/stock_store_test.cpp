// Folding lookups into the watch list, and keeping it in the settings.
#include "info/stock_store.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/json_value.h"
#include "base/settings.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using Problem = StockStore::SymbolProblem;

// Every field except the price comes from the placeholder, so a whole quote can be compared with
// == against what the store holds.
StockQuote priced(const std::string& symbol, double price) {
    StockQuote quote = StockStore::placeholder(symbol);
    quote.price = price;
    return quote;
}

// An absent key gives "(none)", which is not JSON, so a test can tell "never written" from a
// stored empty list.
std::string storedQuotes(const Settings& settings) {
    auto data = settings.data(StockStore::quotesKey);
    return data.value ? std::string(data.value->begin(), data.value->end()) : "(none)";
}

TEST(StockStore, AppliesEachKindOfLookupToItsSlot) {
    MemorySettings settings;
    StockStore store(settings);
    // The store starts with the default slots AAPL, NVDA, TSLA and SPY. These quotes are
    // deliberately out of slot order, leave AAPL without one, and include OLD, which belongs to no
    // slot.
    store.quotes = {priced("TSLA", 200), priced("SPY", 500), priced("NVDA", 100), priced("OLD", 1)};
    store.problems["OLD"] = Problem::unreachable;
    store.isRefreshing = true;
    const WallTime date{std::chrono::seconds(1000)};
    int changes = 0;
    auto listening = store.onChange.connect([&] { ++changes; });

    // One call covers the outcomes side by side. AAPL had no quote and gains 190. NVDA is unknown,
    // so its 100 gives way to a placeholder. TSLA could not be reached and keeps 200. SPY was not
    // asked for and keeps 500. OLD is in no slot, so its quote and its problem both go. The result
    // stands in slot order, whatever order the quotes had before.
    store.apply({{"AAPL", priced("AAPL", 190)},
                 {"NVDA", StockService::NotFound{}},
                 {"TSLA", StockService::Unreachable{}}},
                date);
    EXPECT_EQ(store.quotes,
              (std::vector<StockQuote>{priced("AAPL", 190), StockStore::placeholder("NVDA"),
                                       priced("TSLA", 200), priced("SPY", 500)}));
    EXPECT_EQ(store.problems,
              (std::map<std::string, Problem>{{"NVDA", Problem::notFound},
                                              {"TSLA", Problem::unreachable}}));
    // A partial failure sets the message and still moves the update time, because AAPL brought a
    // fresh quote.
    EXPECT_EQ(store.errorMessage, "Some quotes could not be refreshed");
    EXPECT_EQ(store.lastUpdated, date);
    EXPECT_FALSE(store.isRefreshing);
    // Listeners hear once per apply, although this one changed the quotes, the problems, the
    // message, the time and the refreshing flag.
    EXPECT_EQ(changes, 1);
    // The quotes outside every slot are gone from storage too.
    EXPECT_EQ(StockStore::decodeQuotes(storedQuotes(settings)), store.quotes);

    // Only unknown symbols: no error, the update time stays.
    store.apply({{"AAPL", StockService::NotFound{}}}, WallTime{});
    EXPECT_EQ(store.errorMessage, std::nullopt);
    EXPECT_EQ(store.lastUpdated, date);
    // An unknown symbol loses the price it had: the 190 from the first apply is gone.
    EXPECT_EQ(store.displayedQuotes()[0], StockStore::placeholder("AAPL"));

    // Only unreachable symbols: every slot keeps its quote.
    const auto kept = store.quotes;
    store.apply({{"TSLA", StockService::Unreachable{}}, {"SPY", StockService::Unreachable{}}},
                WallTime{});
    EXPECT_EQ(store.quotes, kept);
    EXPECT_EQ(store.lastUpdated, date);
    // Two more announcements for the two applies since the count was 1. The unreachable one counts
    // even though the quotes and the update time stayed as they were.
    EXPECT_EQ(changes, 3);
    // The same outcome again announces nothing.
    store.apply({{"TSLA", StockService::Unreachable{}}}, WallTime{});
    EXPECT_EQ(changes, 3);
}

TEST(StockStore, ACheckFoldsInOneSymbolAndPrunesTheRest) {
    MemorySettings settings;
    StockStore store(settings);
    // Assigning the slots directly bypasses the cleaning in setSymbol. The duplicate means one
    // answer has to serve two slots, and the empty slot has nothing to look up.
    store.symbols = {"AAPL", "AAPL", "", "SPY"};
    store.quotes = {priced("SPY", 5)};
    store.problems["AAPL"] = Problem::unreachable;
    store.beginCheck("AAPL");
    EXPECT_EQ(store.checking, std::set<std::string>{"AAPL"});
    // Finishing takes the symbol out of checking, and a found quote also clears the earlier
    // unreachable problem. The expectations below check both.
    store.finishCheck("AAPL", priced("AAPL", 3));
    EXPECT_TRUE(store.checking.empty());
    EXPECT_TRUE(store.problems.empty());
    const auto shown = store.displayedQuotes();
    EXPECT_EQ(shown[0].price, 3);
    EXPECT_EQ(shown[1].price, 3);  // both slots with the symbol
    EXPECT_EQ(shown[2], StockStore::placeholder(""));
    EXPECT_EQ(shown[3], priced("SPY", 5));

    // A symbol in no slot: its problem is pruned at once, the quotes stored unchanged.
    store.beginCheck("MSFT");
    store.finishCheck("MSFT", StockService::Unreachable{});
    EXPECT_TRUE(store.checking.empty());
    EXPECT_TRUE(store.problems.empty());
    // Comparing with the displayed list shows the shape kept after a check: one quote per slot, so
    // AAPL appears twice and the empty slot has a placeholder of its own.
    EXPECT_EQ(store.quotes, shown);
    EXPECT_EQ(StockStore::decodeQuotes(storedQuotes(settings)), shown);

    // An answer under another symbol is kept under it; the slot shows its placeholder.
    StockQuote other = priced("BRK.B", 400);
    store.symbols[2] = "BRKB";
    // No beginCheck comes first here: finishing a check that was never announced still files its
    // answer.
    store.finishCheck("BRKB", other);
    // The answer goes to the position of the slot that asked, under its own symbol BRK.B.
    // displayedQuotes matches on the slot's symbol, and BRK.B is not BRKB, so the price 400 is
    // held but not shown.
    EXPECT_EQ(store.quotes[2], other);
    EXPECT_EQ(store.displayedQuotes()[2], StockStore::placeholder("BRKB"));
}

TEST(StockStore, EditsSlotsToCleanSymbols) {
    struct Case {
        int index;
        std::string_view text;
        std::vector<std::string> symbols;
    };
    // Cleaning drops spaces, slashes and "!", keeps dots and hyphens, converts to upper case and
    // cuts at eight characters. "abc.de-fghij" stops after the F, the eighth. Upper-casing can
    // lengthen the text, as the sharp s becomes SS. The limit counts characters and not bytes:
    // three letters, two ideographs and 720 make eight, so the 3 is cut. Empty text is a valid
    // edit that clears the slot.
    const Case cases[] = {
        {1, " brk/b ", {"AAPL", "BRKB", "TSLA", "SPY"}},
        {0, "abc.de-fghij", {"ABC.DE-F", "NVDA", "TSLA", "SPY"}},
        {3, "stra\u00dfe", {"AAPL", "NVDA", "TSLA", "STRASSE"}},
        {3, "\u00e9t\u00e9 \u6771\u4eac 7203!", {"AAPL", "NVDA", "TSLA", "\u00c9T\u00c9\u6771\u4eac720"}},
        {2, "", {"AAPL", "NVDA", "", "SPY"}},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so the three slots not edited hold the defaults.
        MemorySettings settings;
        StockStore store(settings);
        store.setSymbol(c.index, c.text);
        EXPECT_EQ(store.symbols, c.symbols) << c.text;
        // An edit writes the whole list of four, not just the slot that changed.
        EXPECT_EQ(settings.object(StockStore::symbolsKey),
                  StoredValue(StoredValue::Array(c.symbols.begin(), c.symbols.end())))
            << c.text;
    }
    MemorySettings settings;
    StockStore store(settings);
    // The indexes just outside the four slots, one on each side, are ignored: no slot changes.
    for (int index : {-1, 4}) store.setSymbol(index, "X");
    EXPECT_EQ(store.symbols, (std::vector<std::string>{"AAPL", "NVDA", "TSLA", "SPY"}));
    // The key is still absent, so neither the ignored edits nor creating the store wrote the
    // default symbols.
    EXPECT_FALSE(settings.object(StockStore::symbolsKey));
}

TEST(StockStore, ReadsOnlyWellFormedStoredValues) {
    const std::vector<std::string> defaults{"AAPL", "NVDA", "TSLA", "SPY"};
    // A stored list counts only as a whole: it must be an array of exactly four strings. Two
    // entries, a number among the four, or one comma-separated string each bring back all the
    // defaults, not a mix. An empty string is accepted, since it stands for a cleared slot.
    const std::pair<StoredValue, std::vector<std::string>> symbolCases[] = {
        {StoredValue::Array{"A", "B"}, defaults},
        {StoredValue::Array{"A", "B", "C", 4}, defaults},
        {"A,B,C,D", defaults},
        {StoredValue::Array{"A", "", "C", "D"}, {"A", "", "C", "D"}},
    };
    for (const auto& [stored, symbols] : symbolCases) {
        MemorySettings settings;
        settings.set(StockStore::symbolsKey, stored);
        StockStore store(settings);
        EXPECT_EQ(store.symbols, symbols);
        EXPECT_EQ(settings.object(StockStore::symbolsKey), stored);  // not written back
    }

    // Unknown fields are ignored, and a price or percentage may be missing or null. The chart is
    // required, and isRealTime must be a real boolean, so the number 1 is refused. Text that is
    // not JSON leaves the list empty and raises no error.
    const std::pair<std::string, size_t> quoteCases[] = {
        {R"([{"symbol":"A","companyName":"A Co","isRealTime":true,"chart":[1,2],"extra":1},
            {"symbol":"B","companyName":"B","price":null,"isRealTime":false,"chart":[]}])",
         2},
        {R"([{"symbol":"A","companyName":"A","isRealTime":true}])", 0},
        {R"([{"symbol":"A","companyName":"A","isRealTime":1,"chart":[]}])", 0},
        {"[{", 0},
    };
    for (const auto& [json, count] : quoteCases) {
        MemorySettings settings;
        settings.set(StockStore::quotesKey, StoredValue::Data(json.begin(), json.end()));
        StockStore store(settings);
        // Two stored quotes stay two after loading: reading does not fill the list up to the four
        // slots.
        EXPECT_EQ(store.quotes.size(), count) << json;
    }
}

TEST(StockStore, QuotesThatHaveNoJsonFormAreNotWritten) {
    MemorySettings settings;
    StockStore store(settings);
    // JSON has no way to write NaN, so this quote cannot be encoded.
    StockQuote odd = priced("AAPL", NAN);
    store.apply({{"AAPL", odd}}, WallTime{});
    // NaN is unequal to itself, so comparing the quote with == would fail even though it was kept.
    // In memory the quote stands; the settings key is left unwritten.
    EXPECT_TRUE(std::isnan(*store.quotes[0].price));
    EXPECT_EQ(storedQuotes(settings), "(none)");
}

TEST(StockStore, SymbolsAndQuotesSurviveARestart) {
    TempDir home;
    const auto file = home.path() / "settings.json";
    // The numbers are exact in binary, so they come back equal after being written as text and
    // read again.
    StockQuote apple{"AAPL", "Apple", 190.25, -0.5, true, {1.5, 2, 3}};
    StockQuote bare = StockStore::placeholder("MSFT");
    {
        // The inner scope destroys this store and its settings before the second pair opens the
        // same file, as a restart would.
        FileSettings settings(file);
        StockStore store(settings);
        store.setSymbol(1, "msft");
        // The slot was edited with "msft" but holds "MSFT", which is why this lookup reaches it.
        store.apply({{"AAPL", apple}, {"MSFT", StockService::NotFound{}}}, WallTime{});
    }
    FileSettings settings(file);
    StockStore store(settings);
    EXPECT_EQ(store.symbols, (std::vector<std::string>{"AAPL", "MSFT", "TSLA", "SPY"}));
    EXPECT_EQ(store.displayedQuotes(),
              (std::vector<StockQuote>{apple, bare, StockStore::placeholder("TSLA"),
                                       StockStore::placeholder("SPY")}));
    // Problems and the update time live in memory only. After the restart MSFT shows a plain
    // placeholder, with no trace that it was not found.
    EXPECT_TRUE(store.problems.empty());
    EXPECT_FALSE(store.lastUpdated);
    // The stored form leaves absent numbers out.
    auto stored = JSONValue::parse(storedQuotes(settings));
    ASSERT_TRUE(stored.ok());
    // Four quotes are stored though two symbols were looked up: TSLA and SPY are written as
    // placeholders.
    ASSERT_EQ(stored->arrayValue()->size(), 4u);
    // Both sides are parsed before comparing, so the spacing of the stored text does not matter.
    EXPECT_EQ(stored->arrayValue()->at(0),
              JSONValue::parse(R"({"symbol":"AAPL","companyName":"Apple","price":190.25,
                  "percentageChange":-0.5,"isRealTime":true,"chart":[1.5,2,3]})")
                  .value());
    EXPECT_EQ(stored->arrayValue()->at(1),
              JSONValue::parse(
                  R"({"symbol":"MSFT","companyName":"MSFT","isRealTime":false,"chart":[]})")
                  .value());
}

}  // namespace
}  // namespace tarn
