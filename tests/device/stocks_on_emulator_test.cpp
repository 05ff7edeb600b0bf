// The stocks page on the emulated device with quotes fetched by the real
// quote service and HTTP client from a server on 127.0.0.1.
#include <QGuiApplication>

#include "emulator_link_fixture.h"
#include "info/web_stock_service.h"
#include "platform/linux/curl_http_client.h"
#include "support/loopback_http_server.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

class StocksOnEmulatorTest : public EmulatorLinkTest {
protected:
    // The manager's service uses the client below.
    ~StocksOnEmulatorTest() override { manager_.reset(); }

    void prepare(DeviceServices& made) override {
        made.stockService = std::make_unique<WebStockService>(
            http, "http://127.0.0.1:" + std::to_string(server.port()));
    }

    std::string textOf(uint32_t id) const {
        const NodeTree::Node* node = device->tree(PageSlot::current).find(id);
        return node ? node->text : "(no node)";
    }

    int argc = 1;
    char name[16] = "device_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
    CurlHttpClient http;
    // Knows one fund, and only as an ETF.
    LoopbackServer server{[](QTcpSocket* socket, const SeenRequest& request) {
        if (request.path == "/api/quote/VTI/info?assetclass=etf")
            return LoopbackServer::reply(
                socket, 200,
                R"({"data":{"symbol":"VTI","companyName":"Vanguard Total Stock Market ETF",)"
                R"("primaryData":{"lastSalePrice":"$287.14","percentageChange":"-0.42%",)"
                R"("isRealTime":false}}})");
        if (request.path == "/api/quote/VTI/chart?assetclass=etf")
            return LoopbackServer::reply(socket, 200,
                                         R"({"data":{"chart":[{"y":290},{"y":288},{"y":287.14}]}})");
        LoopbackServer::reply(socket, 200, R"({"data":null})");
    }};
};

TEST_F(StocksOnEmulatorTest, ShowsTheServedQuoteOfAFundFoundAsAnEtf) {
    services.stocks.setSymbol(0, "vti");
    for (int slot : {1, 2, 3}) services.stocks.setSymbol(slot, "");
    link();
    services.scheduler.advance(10ms);
    manager().navigator().show(DeviceScreen::stocks());
    services.scheduler.advance(10ms);  // the page, then the refresh it starts
    ASSERT_TRUE(services.stocks.isRefreshing);

    ASSERT_TRUE(spin([&] { return !services.stocks.isRefreshing; }));
    services.scheduler.advance(10ms);
    EXPECT_EQ(server.seen.size(), 4u);  // info and chart as a stock, then as an ETF
    EXPECT_EQ(services.stocks.quotes[0].chart.size(), 24u);
    ASSERT_TRUE(device->sent(MessageType::rejected).empty());
    EXPECT_EQ(textOf(611), "VTI");
    EXPECT_EQ(textOf(613), "287.14");
    EXPECT_EQ(textOf(614), "-0.42%");
}

}  // namespace
}  // namespace tarn
