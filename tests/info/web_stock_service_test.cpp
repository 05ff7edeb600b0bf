// Reading the quote service's answers, with requests held by a fake client.
#include "info/web_stock_service.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_http_client.h"
#include "support/recording_telemetry_client.h"

namespace tarn {
namespace {

using Lookup = StockService::Lookup;

TEST(WebStockService, ReadsTheServicesNumberTexts) {
    // The dollar sign, thousands commas, percent sign and surrounding white space are dropped, so
    // "$1,234.50 " gives 1234.5. One leading sign is allowed, but "+-1" is not, and the space
    // inside "12 34" is not skipped. An exponent is fine until the value overflows a double, as
    // 1e999 does. The words and hexadecimal forms that C's number parsing accepts are refused
    // here, so a quote never gets an infinite or NaN price from such text.
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"$1,234.50 ", 1234.5}, {"+0.75%", 0.75},     {"-1.5%", -1.5},   {"\t.5", 0.5},
        {"1e3", 1000},          {"12 34", std::nullopt}, {"N/A", std::nullopt},
        {"", std::nullopt},     {"+-1", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt},  {"0x10", std::nullopt}, {"1e999", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(WebStockService::readNumber(text), number) << text;
}

TEST(WebStockService, CleansCompanyNames) {
    // Legal forms and share-class words go wherever they stand, so "Acme Inc. Holdings" closes up
    // to "Acme Holdings". Commas and dashes left at the end go too, while a dash between words
    // stays. The result is cut at 24 characters, even inside a word: "International Business " has
    // 23, leaving room for the M. The accented name ends at 24 characters as well, though it takes
    // more bytes in UTF-8.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Nvidia Corp. Class A Common Stock", "Nvidia"},
        {"Acme Inc. Holdings", "Acme Holdings"},
        {"Widgets, Ltd.", "Widgets"},
        {"Alpha \u2013 Beta -", "Alpha \u2013 Beta"},
        {"SPDR S&P 500 ETF Trust", "SPDR S&P 500"},
        {"Berkshire Hathaway Incorporated Class B", "Berkshire Hathaway"},
        {"International Business Machines Corporation", "International Business M"},
        {"\u00c9l\u00e9ments \u00e9tranges et r\u00e9unis SA", "\u00c9l\u00e9ments \u00e9tranges et r\u00e9u"},
    };
    for (const auto& [name, cleaned] : cases)
        EXPECT_EQ(WebStockService::cleanCompanyName(name), cleaned) << name;
}

class WebStockServiceTest : public ::testing::Test {
protected:
    // Calls are numbered in the order they were sent. Asking for one that was never made throws
    // from at(), which fails the test without reading past the list.
    std::string path(size_t call) const {
        const std::string& url = http.calls.at(call).request.url;
        return url.substr(std::string_view("https://quotes.test").size());
    }

    ScopedTelemetry telemetry;
    FakeHttpClient http;
    // Declared after the client it uses, so it is destroyed first and never outlives it.
    WebStockService service{http, "https://quotes.test"};
};

TEST_F(WebStockServiceTest, ARefreshLooksUpEachSymbolOnce) {
    std::optional<StockService::Lookups> result;
    // Four entries make two requests: the repeated AAPL is asked for once and the empty symbol is
    // skipped. In the path, the slash of the last symbol stays, the space becomes %20, and the
    // umlaut becomes its two UTF-8 bytes, %C3%84.
    service.quotes({"AAPL", "AAPL", "", "BRK/B \u00c4"},
                   [&](StockService::Lookups found) { result = std::move(found); });
    ASSERT_EQ(http.calls.size(), 2u);
    EXPECT_EQ(path(0), "/api/quote/AAPL/info?assetclass=stocks");
    EXPECT_EQ(path(1), "/api/quote/BRK/B%20%C3%84/info?assetclass=stocks");
    EXPECT_EQ(http.calls[0].request.timeout, std::chrono::seconds(15));

    // Answers may arrive in any order. One symbol has failed here, but the callback waits until
    // the other is settled too.
    http.answer(1, fail(HttpError{"Connection refused"}));
    EXPECT_FALSE(result);
    // A readable info answer does not finish the lookup; it leads to the chart request, which is
    // the third call. The lower-case "aapl" is reported in upper case, and the company name is
    // cleaned to "Apple".
    http.answer(0, HttpResponse{200, {}, R"({"data":{"symbol":"aapl",
        "companyName":"Apple Inc. Common Stock", "primaryData":{"lastSalePrice":"$190.50",
        "percentageChange":"+1.25%","isRealTime":true}}})"});
    ASSERT_EQ(http.calls.size(), 3u);
    EXPECT_EQ(path(2), "/api/quote/AAPL/chart?assetclass=stocks");
    // The chart fails: the quote stands without one, and nothing is logged.
    http.answerLast(500, "");
    ASSERT_TRUE(result);
    // The results are keyed by the symbol as it was asked for, before any percent-encoding.
    EXPECT_EQ(*result, (StockService::Lookups{
                           {"AAPL", StockQuote{"AAPL", "Apple", 190.5, 1.25, true, {}}},
                           {"BRK/B \u00c4", StockService::Unreachable{}},
                       }));
    // The refused connection is not logged either, unlike the unreadable info bodies in the next
    // test.
    EXPECT_TRUE(telemetry.client().logs().empty());
}

TEST_F(WebStockServiceTest, UnreadableInfoBodiesAreUnreachableAndLogged) {
    // The number in the logged error tells the kinds of damage apart: 3 for text that is not JSON,
    // 0 for a value of the wrong type, 1 for a null and 2 for a missing key. In the last case the
    // numeric symbol is reported ahead of the keys missing from primaryData.
    const std::pair<std::string, std::string> cases[] = {
        {"not json", "DecodingError 3"},
        {R"([1])", "DecodingError 0"},
        {R"({"data":{"symbol":"A","companyName":"A","primaryData":{"lastSalePrice":null,
            "percentageChange":"1","isRealTime":true}}})",
         "DecodingError 1"},
        {R"({"data":{"symbol":"A","companyName":"A","primaryData":{"lastSalePrice":"1",
            "isRealTime":true}}})",
         "DecodingError 2"},
        {R"({"data":{"symbol":1,"companyName":"A","primaryData":{}}})", "DecodingError 0"},
    };
    for (const auto& [body, error] : cases) {
        std::optional<Lookup> result;
        service.lookup("A", [&](Lookup found) { result = std::move(found); });
        http.answerLast(200, body);
        // A readable chart does not rescue the lookup: without its info part the symbol stays
        // unreachable.
        http.answerLast(200, R"({"data":{"chart":[{"y":1}]}})");
        EXPECT_EQ(result, Lookup(StockService::Unreachable{})) << body;
        // Stops the test here if nothing was logged, because back() on an empty list is undefined.
        ASSERT_FALSE(telemetry.client().logs().empty());
        EXPECT_EQ(telemetry.client().logs().back(),
                  (RecordingTelemetryClient::LogLine{
                      TelemetryLevel::warning,
                      "Stock quote could not be read",
                      {{"category", "stocks"}, {"error", error}}}))
            << body;
    }
    // Exactly one warning per case, so no failure is logged twice.
    EXPECT_EQ(telemetry.client().logs().size(), std::size(cases));
}

TEST_F(WebStockServiceTest, AnUnreadableChartLeavesTheChartEmpty) {
    // A null chart, null data, a point whose y is text and a page of HTML all have the same
    // effect: the chart is empty and the quote stands.
    for (const std::string chart : {R"({"data":{"chart":null}})", R"({"data":null})",
                                    R"({"data":{"chart":[{"y":"1"}]}})", "<html>"}) {
        std::optional<Lookup> result;
        service.lookup("X", [&](Lookup found) { result = std::move(found); });
        // "n/a" and "" are present as texts but hold no number, so they become absent values. That
        // differs from the null and missing fields of the previous test, which make the whole
        // answer unreadable.
        http.answerLast(200, R"({"data":{"symbol":"X","companyName":"X","primaryData":{
            "lastSalePrice":"n/a","percentageChange":"","isRealTime":false}}})");
        http.answerLast(200, chart);
        EXPECT_EQ(result, Lookup(StockQuote{"X", "X", std::nullopt, std::nullopt, false, {}}))
            << chart;
    }
    EXPECT_TRUE(telemetry.client().logs().empty());
}

TEST_F(WebStockServiceTest, DestroyingTheServiceDropsItsAnswers) {
    bool answered = false;
    {
        WebStockService gone(http, "https://quotes.test");
        gone.lookup("A", [&](Lookup) { answered = true; });
    }
    // The client outlives the service and still delivers the answer. The callback must not run,
    // since in real use what it captured may be gone along with the service.
    http.answerLast(200, R"({"data":null})");
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tarn
