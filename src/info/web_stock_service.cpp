/*
 * Looks up quotes over HTTP. A search asks for a symbol's info and then its chart in one asset
 * class, decodes both, and moves to the next class when the info has no data; finish then hands
 * over the result, which lookupOf reduces to a quote, not found or unreachable. quotes runs one
 * such search per distinct symbol and answers when the last has ended. The callbacks share the
 * Search and keep it alive, while requests_ holds the running requests.
 */
#include "info/web_stock_service.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "base/app_environment.h"
#include "base/telemetry.h"
#include "base/unicode.h"
#include "base/url.h"
#include "platform/http_client.h"

namespace tarn {
namespace {

constexpr std::string_view kCategory = "stocks";
// The order of the search: stocks first, and etf only when stocks had no data. classIndex points
// into this array.
constexpr WebStockService::AssetClass kClasses[] = {WebStockService::AssetClass::stocks,
                                                     WebStockService::AssetClass::etf};

std::string_view className(WebStockService::AssetClass assetClass) {
    return assetClass == WebStockService::AssetClass::stocks ? "stocks" : "etf";
}

// Spaces, tabs and the other horizontal white space, plus any of `extra`.
std::string trimmed(std::string_view text, std::u32string_view extra = {}) {
    auto trims = [&](char32_t c) {
        return u_isblank(static_cast<UChar32>(c)) || extra.find(c) != std::u32string_view::npos;
    };
    std::vector<char32_t> points = unicode::codePoints(text);
    auto first = std::find_if_not(points.begin(), points.end(), trims);
    // The backward search stops at first, so a text of nothing but trimmed characters gives an
    // empty range and not a reversed one.
    auto last = std::find_if_not(points.rbegin(), std::make_reverse_iterator(first), trims).base();
    return unicode::toUtf8(std::vector<char32_t>(first, last));
}

void removeAll(std::string& text, std::string_view piece) {
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
}

DecodingError unreadable(const JSONValue::ParseError& error) {
    return DecodingError{DecodingError::Kind::dataCorrupted, "", error.description()};
}

// The decoding error as a domain and a code: the kinds in their declared order.
PlatformError platformError(const DecodingError& error) {
    return PlatformError{"DecodingError", static_cast<int64_t>(error.kind)};
}

// The detailed errors end here as one of two outcomes. A bad status or an unreadable answer is
// logged before it turns into unreachable; a transport error is not logged here.
StockService::Lookup lookupOf(Result<StockQuote, WebStockService::ServiceError> result) {
    if (result.ok()) return std::move(result).value();
    const auto& error = result.error();
    if (std::holds_alternative<WebStockService::SymbolNotFound>(error))
        return StockService::NotFound{};
    if (const auto* invalid = std::get_if<WebStockService::InvalidResponse>(&error)) {
        Telemetry::log(TelemetryLevel::warning, kCategory, "Stock quote request failed",
                       {{"http.status", invalid->status}});
    } else if (const auto* decoding = std::get_if<DecodingError>(&error)) {
        Telemetry::log(TelemetryLevel::warning, kCategory, "Stock quote could not be read",
                       {{"error", Telemetry::errorCodeText(platformError(*decoding))}});
    }
    return StockService::Unreachable{};
}

}  // namespace

// encoded holds the symbol as asked; infoURL and chartURL do the percent-encoding. classIndex only
// grows, so a search ends after two classes at the latest.
struct WebStockService::Search {
    std::string encoded;
    size_t classIndex = 0;
    std::function<void(Result<StockQuote, ServiceError>)> done;
};

const std::string& WebStockService::defaultOrigin() {
    static const std::string origin = TARN_STOCK_QUOTE_ORIGIN;
    return origin;
}

WebStockService::WebStockService(HttpClient& http, std::string origin)
    : http_(http), origin_(std::move(origin)) {}

WebStockService::~WebStockService() = default;

HttpRequest WebStockService::request(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64; " + userAgent() + ")"},
                       {"Accept", "application/json"}};
    request.timeout = std::chrono::seconds(15);
    return request;
}

std::string WebStockService::infoURL(std::string_view symbol, AssetClass assetClass) const {
    return origin_ + "/api/quote/" + percentEncoded(symbol, "!$&'()*+,;=:@/") +
           "/info?assetclass=" + std::string(className(assetClass));
}

std::string WebStockService::chartURL(std::string_view symbol, AssetClass assetClass) const {
    return origin_ + "/api/quote/" + percentEncoded(symbol, "!$&'()*+,;=:@/") +
           "/chart?assetclass=" + std::string(className(assetClass));
}

void WebStockService::quotes(const std::vector<std::string>& symbols,
                             std::function<void(Lookups)> done) {
    std::set<std::string> distinct(symbols.begin(), symbols.end());
    distinct.erase("");
    // Without this no answer would come for an empty list, since done is otherwise called by the
    // last lookup to end. Here it runs before quotes returns.
    if (distinct.empty()) return done({});
    struct Gather {
        Lookups results;
        size_t pending = 0;
        std::function<void(Lookups)> done;
    };
    // pending holds the full count before the first lookup starts, so an early answer cannot bring
    // it to 0 while others are still to be sent. Asked for B, an empty text, B and A, it starts at
    // 2.
    auto gather = std::make_shared<Gather>(Gather{{}, distinct.size(), std::move(done)});
    for (const std::string& symbol : distinct) {
        lookup(symbol, [gather, symbol](Lookup result) {
            gather->results.insert_or_assign(symbol, std::move(result));
            if (--gather->pending == 0) gather->done(std::move(gather->results));
        });
    }
}

void WebStockService::lookup(const std::string& symbol, std::function<void(Lookup)> done) {
    auto search = std::make_shared<Search>();
    search->encoded = symbol;
    search->done = [done = std::move(done)](Result<StockQuote, ServiceError> result) {
        done(lookupOf(std::move(result)));
    };
    fetchInfo(std::move(search));
}

void WebStockService::fetchInfo(std::shared_ptr<Search> search) {
    const AssetClass assetClass = kClasses[search->classIndex];
    get(infoURL(search->encoded, assetClass),
        [this, search](Result<std::string, ServiceError> body) {
            // A failed info request ends the search with its error. The next class is not tried,
            // since only an answer without data says that the symbol is unknown in this one.
            if (!body.ok()) return finish(search, fail(body.error()));
            fetchChart(search, std::move(body).value());
        });
}

void WebStockService::fetchChart(std::shared_ptr<Search> search, std::string infoBody) {
    const AssetClass assetClass = kClasses[search->classIndex];
    get(chartURL(search->encoded, assetClass),
        [this, search, infoBody = std::move(infoBody)](Result<std::string, ServiceError> body) {
            std::vector<double> chart;
            if (body.ok()) {
                // A chart that fails to arrive or to decode leaves the list empty, and the quote
                // is still delivered.
                if (auto points = decodeChart(*body)) chart = std::move(points).value();
            }
            auto quote = decodeQuote(infoBody, std::move(chart));
            if (!quote.ok()) return finish(search, fail(ServiceError(quote.error())));
            if (*quote) return finish(search, std::move(**quote));
            // Index 0 becomes 1 and etf is tried; 1 becomes 2, the array's size, and the symbol
            // counts as not found.
            if (++search->classIndex < std::size(kClasses)) return fetchInfo(search);
            finish(search, fail(ServiceError(SymbolNotFound{})));
        });
}

void WebStockService::finish(const std::shared_ptr<Search>& search,
                             Result<StockQuote, ServiceError> result) {
    search->done(std::move(result));
}

void WebStockService::get(std::string url,
                          std::function<void(Result<std::string, ServiceError>)> done) {
    std::erase_if(requests_, [](const auto& entry) { return !entry.second.active(); });
    const uint64_t id = nextRequest_++;
    requests_[id] = http_.get(
        request(std::move(url)),
        [this, id, done = std::move(done)](Result<HttpResponse, HttpError> answer) {
            requests_.erase(id);
            if (!answer.ok()) return done(fail(ServiceError(TransportError{answer.error().message})));
            if (answer->status != 200)
                return done(fail(ServiceError(InvalidResponse{answer->status})));
            done(std::move(answer->body));
        });
}

Result<std::optional<StockQuote>, DecodingError> WebStockService::decodeQuote(
    std::string_view body, std::vector<double> chart) {
    auto json = JSONValue::parse(body);
    if (!json.ok()) return fail(unreadable(json.error()));
    using Node = JSONDecoder::Node;
    // The outer optional tells whether the body could be decoded, the inner one whether it held a
    // quote. Absent data gives an empty inner value, which fetchChart takes as the sign to try the
    // next class.
    return JSONDecoder::decode(
        *json, [&](Node root) -> std::optional<std::optional<StockQuote>> {
            if (!root.expectObject()) return std::nullopt;
            const Node data = root["data"];
            if (data.isAbsent()) return std::optional<StockQuote>();
            if (!data.expectObject()) return std::nullopt;
            const Node primary = data["primaryData"];
            auto symbol = data["symbol"].string();
            auto name = data["companyName"].string();
            if (!primary.expectObject()) return std::nullopt;
            auto price = primary["lastSalePrice"].string();
            auto change = primary["percentageChange"].string();
            auto realTime = primary["isRealTime"].boolean();
            if (!symbol || !name || !price || !change || !realTime) return std::nullopt;
            // readNumber gives none for a text such as "N/A", so a quote without a price is still
            // a quote and not a decoding error.
            return StockQuote{unicode::upperCase(*symbol), cleanCompanyName(*name),
                              readNumber(*price),          readNumber(*change),
                              *realTime,                   std::move(chart)};
        });
}

Result<std::vector<double>, DecodingError> WebStockService::decodeChart(std::string_view body) {
    auto json = JSONValue::parse(body);
    if (!json.ok()) return fail(unreadable(json.error()));
    using Node = JSONDecoder::Node;
    return JSONDecoder::decode(*json, [](Node root) -> std::optional<std::vector<double>> {
        if (!root.expectObject()) return std::nullopt;
        // A chart without elements gives an empty list and not an error, while a single point
        // without a number fails the whole chart.
        auto elements = root["data"]["chart"].elementsIfPresent();
        std::vector<double> points;
        for (const Node& element : elements.value_or(std::vector<Node>{})) {
            auto y = element["y"].number();
            if (!y) return std::nullopt;
            points.push_back(*y);
        }
        return sampleChart(points);
    });
}

std::vector<double> WebStockService::sampleChart(const std::vector<double>& points) {
    if (points.empty()) return {};
    const size_t n = points.size();
    // With fewer points than chartPoints the step is 1 and min repeats the last point to fill up:
    // three points give p0, p1, p2, p2 and so on. Otherwise the last index times step stays below
    // n; two and a half times as many points give step 2.
    const size_t step = n < chartPoints ? 1 : n / chartPoints;
    std::vector<double> out;
    for (size_t i = 0; i < chartPoints; ++i) out.push_back(points[std::min(n - 1, i * step)]);
    return out;
}

std::optional<double> WebStockService::readNumber(std::string_view text) {
    std::string rest(text);
    for (std::string_view piece : {"$", "%", ","}) removeAll(rest, piece);
    rest = trimmed(rest);
    std::string_view digits = rest;
    // from_chars takes no plus sign, and would read "inf" and "nan".
    const bool plus = digits.starts_with('+');
    if (plus) digits.remove_prefix(1);
    const std::string_view magnitude = !plus && digits.starts_with('-') ? digits.substr(1) : digits;
    // Once a plus is gone a second sign is refused, so "+-1" ends here. "$1,234.50" goes on and
    // gives 1234.5, "-0.5%" gives -0.5, and "." passes here but fails in from_chars.
    if (magnitude.empty() ||
        !(std::isdigit(static_cast<unsigned char>(magnitude.front())) || magnitude.front() == '.'))
        return std::nullopt;
    double value = 0;
    // from_chars stops at the first character it cannot use, so end is compared with the end of
    // the text; otherwise "12abc" would read as 12.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string WebStockService::cleanCompanyName(std::string_view name) {
    static constexpr std::string_view kWords[] = {
        " Common Stock", " Common Shares", " Class A",   " Class B",   " Incorporated",
        " Inc.",         " Corporation",   " Corp.",     " ETF Trust", " Ltd.",
    };
    std::string text(name);
    // The words go wherever they stand, and before the trimming, so that punctuation left behind
    // goes too: "Example, Inc. Common Stock" becomes "Example, Inc.", then "Example,", then
    // "Example".
    for (std::string_view word : kWords) removeAll(text, word);
    text = trimmed(text, U" ,.;:-\u2013\u2014&/");
    const auto characters = unicode::graphemes(text);
    if (characters.size() <= 24) return text;
    std::string out;
    for (size_t i = 0; i < 24; ++i) out += characters[i];
    return out;
}

}  // namespace tarn
