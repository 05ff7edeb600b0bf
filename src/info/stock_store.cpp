/*
 * Holds the watch list and folds lookups into it. The constructor reads symbols and quotes from
 * the settings; after that a refresh arrives through apply and a single check through beginCheck
 * and finishCheck. Both paths end in merge, which rebuilds the quotes slot by slot, updates the
 * problems and saves the quotes. apply and finishCheck compare the published fields before and
 * after, so onChange fires at most once per call and only for a real change.
 */
#include "info/stock_store.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/json_decoding.h"
#include "base/settings.h"
#include "base/unicode.h"

namespace tarn {
namespace {

const std::vector<std::string> kDefaultSymbols{"AAPL", "NVDA", "TSLA", "SPY"};

std::vector<std::string> storedSymbols(const Settings& defaults) {
    auto stored = defaults.object(StockStore::symbolsKey);
    const auto* list = stored ? std::get_if<StoredValue::Array>(&stored->storage) : nullptr;
    if (!list || list->size() != kDefaultSymbols.size()) return kDefaultSymbols;
    std::vector<std::string> symbols;
    for (const StoredValue& entry : *list) {
        const auto* text = std::get_if<std::string>(&entry.storage);
        if (!text) return kDefaultSymbols;
        symbols.push_back(*text);
    }
    return symbols;
}

std::vector<StockQuote> storedQuotes(const Settings& defaults) {
    auto stored = defaults.data(StockStore::quotesKey);
    if (!stored.value) return {};
    const auto& bytes = *stored.value;
    auto quotes = StockStore::decodeQuotes(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return quotes ? std::move(*quotes) : std::vector<StockQuote>{};
}

// The first quote of each symbol.
std::map<std::string, StockQuote> bySymbol(const std::vector<StockQuote>& quotes) {
    std::map<std::string, StockQuote> out;
    for (const StockQuote& quote : quotes) out.emplace(quote.symbol, quote);
    return out;
}

}  // namespace

// Both readers take the parameter, because defaults_ is declared last in the class and is not yet
// bound while symbols and quotes are built.
StockStore::StockStore(Settings& defaults)
    : symbols(storedSymbols(defaults)), quotes(storedQuotes(defaults)), defaults_(defaults) {}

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

std::string StockStore::cleanSymbol(std::string_view text) {
    std::string out;
    size_t kept = 0;
    for (const std::string& character : unicode::graphemes(unicode::upperCase(text))) {
        // The limit counts characters kept, not characters read: "$ ab.c" gives "AB.C", and the
        // dropped ones use up none of the eight places.
        if (kept == maxSymbolLength) break;
        const char32_t first = unicode::codePoints(character).front();
        if (character == "." || character == "-" || unicode::isLetterOrNumber(first)) {
            out += character;
            ++kept;
        }
    }
    return out;
}

void StockStore::setSymbol(int index, std::string_view text) {
    if (index < 0 || static_cast<size_t>(index) >= symbols.size()) return;
    std::string symbol = cleanSymbol(text);
    const bool differs = symbols[static_cast<size_t>(index)] != symbol;
    symbols[static_cast<size_t>(index)] = std::move(symbol);
    // Written even when the cleaned text is the same, which also stores defaults that so far were
    // only in memory; the signal alone depends on a difference.
    defaults_.set(symbolsKey, StoredValue::Array(symbols.begin(), symbols.end()));
    if (differs) onChange();
}

std::optional<std::string> StockStore::encodeQuotes(const std::vector<StockQuote>& quotes) {
    JSONArray list;
    for (const StockQuote& quote : quotes) {
        JSONArray chart;
        for (double point : quote.chart) {
            if (!std::isfinite(point)) return std::nullopt;
            chart.emplace_back(point);
        }
        JSONObject object{{"symbol", quote.symbol}, {"companyName", quote.companyName}};
        for (auto [key, number] : {std::pair{"price", quote.price},
                                   std::pair{"percentageChange", quote.percentageChange}}) {
            // A missing number is left out of the object, and decodeQuotes reads the absent key
            // back as none. A number that is not finite gives up the whole encoding.
            if (!number) continue;
            if (!std::isfinite(*number)) return std::nullopt;
            object.setValue(key, JSONValue(*number));
        }
        object.setValue("isRealTime", JSONValue(quote.isRealTime));
        object.setValue("chart", JSONValue(std::move(chart)));
        list.emplace_back(std::move(object));
    }
    return JSONValue(std::move(list)).serialized();
}

std::optional<std::vector<StockQuote>> StockStore::decodeQuotes(std::string_view json) {
    auto parsed = JSONValue::parse(json);
    if (!parsed.ok()) return std::nullopt;
    using Node = JSONDecoder::Node;
    auto decoded = JSONDecoder::decode(*parsed, [](Node root) -> std::optional<std::vector<StockQuote>> {
        auto entries = root.elements();
        if (!entries) return std::nullopt;
        std::vector<StockQuote> out;
        for (const Node& entry : *entries) {
            StockQuote quote;
            auto symbol = entry["symbol"].string();
            auto name = entry["companyName"].string();
            auto realTime = entry["isRealTime"].boolean();
            auto chart = entry["chart"].elements();
            // One entry without these four makes the whole list unreadable. Price and change are
            // not among them, as encodeQuotes may omit them.
            if (!symbol || !name || !realTime || !chart) return std::nullopt;
            quote.symbol = *symbol;
            quote.companyName = *name;
            quote.price = entry["price"].numberIfPresent();
            quote.percentageChange = entry["percentageChange"].numberIfPresent();
            quote.isRealTime = *realTime;
            for (const Node& point : *chart) quote.chart.push_back(point.number().value_or(0));
            out.push_back(std::move(quote));
        }
        return out;
    });
    if (!decoded.ok()) return std::nullopt;
    return std::move(decoded).value();
}

void StockStore::merge(const StockService::Lookups& lookups) {
    // Lets a slot keep its last quote when its lookup was unreachable or not part of this call.
    // The match is by symbol and not by index, so it still holds after slots were edited.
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
                // A symbol known not to exist loses its old quote, whereas an unreachable one
                // falls through and keeps it.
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
    // Runs after the lookups are folded in, so an answer for a symbol that was edited away
    // meanwhile leaves no problem behind.
    std::erase_if(problems, [this](const auto& entry) {
        return std::find(symbols.begin(), symbols.end(), entry.first) == symbols.end();
    });
    // When a number has no JSON form, the quotes stored earlier stay as they are.
    if (auto json = encodeQuotes(quotes))
        defaults_.set(quotesKey, StoredValue::Data(json->begin(), json->end()));
}

// The tuple holds copies, so one taken before a change keeps the old values. The return type is
// deduced, so this definition has to stand above apply and finishCheck.
auto StockStore::published() const {
    return std::tuple(symbols, quotes, isRefreshing, errorMessage, lastUpdated, problems, checking);
}

void StockStore::apply(const StockService::Lookups& lookups, WallTime date) {
    const auto before = published();
    merge(lookups);
    isRefreshing = false;
    bool unreachable = false;
    bool found = false;
    for (const auto& [symbol, lookup] : lookups) {
        unreachable |= std::holds_alternative<StockService::Unreachable>(lookup);
        found |= std::holds_alternative<StockQuote>(lookup);
    }
    errorMessage = unreachable ? std::optional<std::string>(refreshFailedText) : std::nullopt;
    // A refresh that finds nothing keeps the earlier time. With one symbol found and another
    // unreachable, both the time and the error text are set.
    if (found) lastUpdated = date;
    if (published() != before) onChange();
}

void StockStore::beginCheck(const std::string& symbol) {
    // A second begin for the same symbol signals nothing, and a single finishCheck ends both.
    if (checking.insert(symbol).second) onChange();
}

void StockStore::finishCheck(const std::string& symbol, const StockService::Lookup& lookup) {
    const auto before = published();
    checking.erase(symbol);
    // With a map of one lookup the other slots keep their quotes and problems. errorMessage and
    // lastUpdated belong to a refresh and stay untouched.
    merge({{symbol, lookup}});
    if (published() != before) onChange();
}

}  // namespace tarn
