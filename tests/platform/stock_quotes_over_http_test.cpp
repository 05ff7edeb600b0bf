// Stock lookups through the app's client against a quote server that the test
// runs on 127.0.0.1.
#include <gtest/gtest.h>

#include "base/app_environment.h"
#include "info/web_stock_service.h"
#include "platform/linux/curl_http_client.h"
#include "support/loopback_http_server.h"
#include "support/recording_telemetry_client.h"

namespace tarn {
namespace {

using Lookup = StockService::Lookup;

// Builds the quote half of an answer. Only symbol and price vary; company name, change and the
// real-time flag are fixed, so expected quotes can be written out as constants. Both arguments go
// into the JSON unescaped and must hold no quote or backslash.
std::string info(const std::string& symbol, const std::string& price) {
    return R"({"data":{"symbol":")" + symbol + R"(","companyName":"Vanguard Total Stock ETF",)" +
           R"("primaryData":{"lastSalePrice":")" + price +
           R"(","percentageChange":"-0.42%","isRealTime":false}}})";
}

// Each point's y is its own index and x stays 1, so a value in the sampled chart tells which point
// it came from. chart(2) holds y 0 and y 1; chart(0) gives an empty list.
std::string chart(int points) {
    std::string list;
    for (int i = 0; i < points; ++i)
        list += std::string(i ? "," : "") + R"({"x":1,"y":)" + std::to_string(i) + "}";
    return R"({"data":{"chart":[)" + list + "]}}";
}

std::vector<double> range(std::initializer_list<int> values) {
    return std::vector<double>(values.begin(), values.end());
}

class StockQuotesOverHttpTest : public ::testing::Test {
protected:
    // Paths the server knows; any other is answered with data null.
    std::map<std::string, std::pair<int, std::string>> answers;

    // Turns the asynchronous lookup into a blocking call by spinning until the callback has filled
    // the result. If no answer comes, the expectation fails and NotFound is returned, so the
    // caller still has a value to compare.
    Lookup lookup(const std::string& symbol) {
        std::optional<Lookup> result;
        service.lookup(symbol, [&](Lookup found) { result = std::move(found); });
        EXPECT_TRUE(spin([&] { return result.has_value(); }));
        return result.value_or(StockService::Lookup(StockService::NotFound{}));
    }
    // Request paths with their query, in the order the server saw them, so that comparing the
    // whole list also checks the order and that nothing extra was asked.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : server.seen) out.push_back(request.path);
        return out;
    }

    // Member order matters here. QCoreApplication keeps a reference to argc, so argc comes first
    // and outlives it. The server has to exist before the service, whose base address needs the
    // port.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    ScopedTelemetry telemetry;
    CurlHttpClient client;
    LoopbackServer server{[this](QTcpSocket* socket, const SeenRequest& request) {
        // The lookup is by exact path including the query, so an answer for one asset class never
        // serves the other.
        auto known = answers.find(request.path);
        if (known == answers.end()) return LoopbackServer::reply(socket, 200, R"({"data":null})");
        LoopbackServer::reply(socket, known->second.first, known->second.second);
    }};
    WebStockService service{client, "http://127.0.0.1:" + std::to_string(server.port())};
};

TEST_F(StockQuotesOverHttpTest, AnEtfIsFoundAfterTheStockClassWithTheExactHeaders) {
    // Nothing is set for the stock class, so its answers carry data null and the search moves on.
    // The price has a dollar sign, a comma and a trailing space and must still read as 1234.5; the
    // lower-case symbol must come out as VTI.
    answers["/api/quote/VTI/info?assetclass=etf"] = {200, info("vti", "$1,234.50 ")};
    answers["/api/quote/VTI/chart?assetclass=etf"] = {200, chart(5)};

    const Lookup found = lookup("VTI");
    // Five points are fewer than the 24 a chart holds, so the last value fills the rest: 0 to 3
    // once each, then 4 twenty times.
    EXPECT_EQ(found, Lookup(StockQuote{"VTI", "Vanguard Total Stock ETF", 1234.5, -0.42, false,
                                       range({0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                              4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4})}));
    // Info and chart are both asked for a class before the next class is tried, even when that
    // class knows nothing of the symbol.
    EXPECT_EQ(paths(), (std::vector<std::string>{
                           "/api/quote/VTI/info?assetclass=stocks",
                           "/api/quote/VTI/chart?assetclass=stocks",
                           "/api/quote/VTI/info?assetclass=etf",
                           "/api/quote/VTI/chart?assetclass=etf",
                       }));
    for (const SeenRequest& request : server.seen) {
        EXPECT_EQ(request.header("user-agent"),
                  "Mozilla/5.0 (X11; Linux x86_64; " + userAgent() + ")");
        EXPECT_EQ(request.header("accept"), "application/json");
        // Accept-encoding is only searched for gzip, so other encodings may be listed beside it.
        EXPECT_NE(request.header("accept-encoding").find("gzip"), std::string::npos);
        EXPECT_NE(request.header("accept-language"), "(none)");
        EXPECT_EQ(request.header("cookie"), "(none)");
    }
    EXPECT_TRUE(telemetry.client().logs().empty());
}

TEST_F(StockQuotesOverHttpTest, ChartsAreSampledToTwentyFourPoints) {
    std::vector<double> everyFourth;
    // With 100 points the step is 100 / 24 = 4 in whole numbers, which keeps 0, 4, 8 up to 92.
    // With 30 points it is 30 / 24 = 1, so the first 24 points are kept and the last six dropped.
    for (int i = 0; i < 24; ++i) everyFourth.push_back(4 * i);
    std::vector<double> firstTwentyFour;
    for (int i = 0; i < 24; ++i) firstTwentyFour.push_back(i);
    for (const auto& [points, expected] :
         {std::pair{30, firstTwentyFour}, std::pair{100, everyFourth}}) {
        answers["/api/quote/QQQ/info?assetclass=stocks"] = {200, info("QQQ", "1")};
        answers["/api/quote/QQQ/chart?assetclass=stocks"] = {200, chart(points)};
        const Lookup found = lookup("QQQ");
        // The assertion must stop the test here, since std::get throws when the lookup holds
        // another alternative.
        ASSERT_TRUE(std::holds_alternative<StockQuote>(found)) << points;
        EXPECT_EQ(std::get<StockQuote>(found).chart, expected) << points;
    }
}

TEST_F(StockQuotesOverHttpTest, FailuresEndTheSearch) {
    // A status other than 200 is logged and no further class is asked.
    answers["/api/quote/GONE/info?assetclass=stocks"] = {404, "missing"};
    EXPECT_EQ(lookup("GONE"), Lookup(StockService::Unreachable{}));
    // The failed info request also keeps the chart of the same class from being asked.
    EXPECT_EQ(paths(), std::vector<std::string>{"/api/quote/GONE/info?assetclass=stocks"});
    EXPECT_EQ(telemetry.client().logs(),
              (std::vector<RecordingTelemetryClient::LogLine>{
                  {TelemetryLevel::warning, "Stock quote request failed",
                   {{"category", "stocks"}, {"http.status", 404}}}}));

    // Data null in both classes: not found, and nothing logged.
    server.seen.clear();
    EXPECT_EQ(lookup("NOPE"), Lookup(StockService::NotFound{}));
    // Info and chart for each of the two classes make four requests.
    EXPECT_EQ(server.seen.size(), 4u);
    // The recorded logs were not cleared, so the one line left is the 404 from above.
    EXPECT_EQ(telemetry.client().logs().size(), 1u);
}

TEST_F(StockQuotesOverHttpTest, ARefusedConnectionIsUnreachableWithoutALog) {
    quint16 closedPort = 0;
    {
        // Listening without a port lets the system pick a free one. The server closes at the end
        // of this block, so the port is known but nobody listens on it and a connection is
        // refused.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    WebStockService nowhere(client, "http://127.0.0.1:" + std::to_string(closedPort));
    std::optional<StockService::Lookups> result;
    nowhere.quotes({"AAPL", "SPY"}, [&](StockService::Lookups found) { result = std::move(found); });
    ASSERT_TRUE(spin([&] { return result.has_value(); }));
    // Each symbol gets its own entry even though every request failed.
    EXPECT_EQ(*result, (StockService::Lookups{{"AAPL", StockService::Unreachable{}},
                                              {"SPY", StockService::Unreachable{}}}));
    EXPECT_TRUE(telemetry.client().logs().empty());
}

}  // namespace
}  // namespace tarn
