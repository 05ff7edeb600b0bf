#pragma once
// Delayed quotes from the public quote web service over the app's one HTTP
// client. A symbol is looked up as a stock, then as an ETF: for each class the
// info request, then (after any info answered with 200) the chart request,
// strictly one after another; the symbols of a refresh run side by side.
//
// Nothing fails: a symbol neither class knows is notFound; a transport error,
// a status other than 200 or an unreadable info body is unreachable, the
// latter two logged as warnings in category "stocks". A failed chart only
// leaves the chart empty. Answers come on the main thread; destroying the
// service aborts its requests and drops their answers.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_decoding.h"
#include "base/result.h"
#include "base/scheduler.h"
#include "info/stock_service.h"

namespace tarn {

class HttpClient;
struct HttpRequest;

class WebStockService : public StockService {
public:
    enum class AssetClass { stocks, etf };

    // An answer that is not HTTP (status 0) or not 200.
    struct InvalidResponse {
        int status = 0;
    };
    struct SymbolNotFound {};
    // The request never got an answer (refused, timed out, TLS...).
    struct TransportError {
        std::string message;
    };
    using ServiceError = std::variant<InvalidResponse, SymbolNotFound, TransportError, DecodingError>;

    static constexpr int chartPoints = 24;

    // The public service's https origin, fixed when the program is built.
    static const std::string& defaultOrigin();

    explicit WebStockService(HttpClient& http, std::string origin = defaultOrigin());
    ~WebStockService() override;
    WebStockService(const WebStockService&) = delete;
    WebStockService& operator=(const WebStockService&) = delete;

    void quotes(const std::vector<std::string>& symbols,
                std::function<void(Lookups)> done) override;
    void lookup(const std::string& symbol, std::function<void(Lookup)> done) override;

    // The request for an info or chart URL: its two headers and 15 seconds.
    static HttpRequest request(std::string url);
    std::string infoURL(std::string_view symbol, AssetClass assetClass) const;
    std::string chartURL(std::string_view symbol, AssetClass assetClass) const;

    // No quote when "data" is missing or null.
    static Result<std::optional<StockQuote>, DecodingError> decodeQuote(std::string_view body,
                                                                        std::vector<double> chart);
    // The "y" values, sampled to 24; empty without "data" or "chart".
    static Result<std::vector<double>, DecodingError> decodeChart(std::string_view body);
    // Exactly 24 points taken at a fixed step from the start, the last one
    // repeated when there are fewer; none from none.
    static std::vector<double> sampleChart(const std::vector<double>& points);
    // "$1,234.50 " or "+0.75%" as a number; none for anything else.
    static std::optional<double> readNumber(std::string_view text);
    // Without legal-form and share-class words or a dangling separator, at
    // most 24 characters.
    static std::string cleanCompanyName(std::string_view name);

private:
    struct Search;
    void fetchInfo(std::shared_ptr<Search> search);
    void fetchChart(std::shared_ptr<Search> search, std::string infoBody);
    void finish(const std::shared_ptr<Search>& search, Result<StockQuote, ServiceError> result);
    // Loads the URL; only a 200 answer's body is a success.
    void get(std::string url, std::function<void(Result<std::string, ServiceError>)> done);

    HttpClient& http_;
    std::string origin_;
    uint64_t nextRequest_ = 0;
    std::map<uint64_t, TaskHandle> requests_;
};

}  // namespace tarn
