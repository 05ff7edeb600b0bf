// The Stocks pane with the real quote service and Qt's HTTP client against a
// quote server that the test runs on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "info/web_stock_service.h"
#include "platform/linux/curl_http_client.h"
#include "support/loopback_http_server.h"
#include "support/pane_fixture.h"
#include "views/pane_kit.h"
#include "views/stocks_view.h"

namespace tarn {
namespace {

// The handler reads serverDown through this, so the flag is declared before the server. The view
// is declared last and so destroyed first, ahead of the manager it refers to.
class StocksViewOverHttpTest : public ::testing::Test {
protected:
    StocksViewOverHttpTest() {
        // Starts from the fake services and swaps in the real quote service alone. The members are
        // already initialised when this body runs, so the server's port is known.
        DeviceServices made = services.make();
        made.stockService = std::make_unique<WebStockService>(
            client, "http://127.0.0.1:" + std::to_string(server.port()));
        manager = std::make_unique<DeviceManager>(std::move(made), false);
        // Empties the four slots before the view is built, so each test starts with just the
        // symbols it types.
        for (int i = 0; i < 4; ++i) services.stocks.setSymbol(i, "");
        view = std::make_unique<StocksView>(*manager);
        view->show();
        QApplication::setActiveWindow(view.get());
    }

    // Typed into the slot's field, then the focus moves on to the button.
    void enterAndLeave(int slot, const char* text) {
        view->symbolField(slot).setFocus();
        QTest::keyClicks(&view->symbolField(slot), text);
        // Losing the focus is what starts the check.
        view->refreshButton().setFocus();
    }

    QApplication& app = paneApplication();
    bool serverDown = false;
    LoopbackServer server{[this](QTcpSocket* socket, const SeenRequest& request) {
        // Dropping the connection without a response makes the lookup fail as unreachable, which
        // is a different outcome from an answer that has no data.
        if (serverDown) return socket->abort();
        // The path is matched exactly, in capitals, so typing "acme" succeeds only if the cleaned
        // symbol is what gets requested.
        if (request.path == "/api/quote/ACME/info?assetclass=stocks")
            return LoopbackServer::reply(
                socket, 200,
                R"({"data":{"symbol":"ACME","companyName":"Acme Widgets",)"
                R"("primaryData":{"lastSalePrice":"$12.50","percentageChange":"+1.00%",)"
                R"("isRealTime":false}}})");
        if (request.path == "/api/quote/ACME/chart?assetclass=stocks")
            return LoopbackServer::reply(socket, 200, R"({"data":{"chart":[{"x":1,"y":12.5}]}})");
        // Any other symbol gets a successful response with null data, which the pane reports as
        // "Not found".
        LoopbackServer::reply(socket, 200, R"({"data":null})");
    }};
    CurlHttpClient client;
    FakeDeviceServices services;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<StocksView> view;
};

TEST_F(StocksViewOverHttpTest, ChecksShowWhatTheServerKnows) {
    enterAndLeave(0, "acme");
    // Checked before events run, so the spinner must appear as soon as the field is left.
    EXPECT_TRUE(view->slotSpinner(0).isVisible());
    ASSERT_TRUE(spin([&] { return view->statusLabel(0).text() == "Acme Widgets"; }));
    EXPECT_FALSE(view->slotSpinner(0).isVisible());

    enterAndLeave(1, "zzzz");
    ASSERT_TRUE(spin([&] { return view->notFoundLine(1).isVisible(); }));
    EXPECT_EQ(view->notFoundLine(1).message(), "Not found");
    EXPECT_EQ(view->notFoundLine(1).toolTip(), "Nasdaq has no stock or ETF called ZZZZ");
    // Checking single slots, found or not, leaves the refresh time alone.
    EXPECT_EQ(view->lastUpdatedLabel().text(), "Never");
}

TEST_F(StocksViewOverHttpTest, AnUnreachableRefreshWarnsUntilTheNextStarts) {
    QTest::keyClicks(&view->symbolField(0), "ACME");
    serverDown = true;
    QTest::mouseClick(&view->refreshButton(), Qt::LeftButton);
    // The button is disabled during a refresh, so its return marks the end.
    ASSERT_TRUE(spin([&] { return view->refreshButton().isEnabled(); }));
    EXPECT_EQ(view->errorLine().message(), "Some quotes could not be refreshed");
    EXPECT_TRUE(view->errorLine().isVisible());
    EXPECT_EQ(view->lastUpdatedLabel().text(), "Never");

    serverDown = false;
    QTest::mouseClick(&view->refreshButton(), Qt::LeftButton);
    // No reply can have been handled yet, so it is the start of the refresh that clears the
    // warning. The same check after the wait shows that success does not bring it back.
    EXPECT_FALSE(view->errorLine().isVisible());
    ASSERT_TRUE(spin([&] { return view->refreshButton().isEnabled(); }));
    EXPECT_FALSE(view->errorLine().isVisible());
    EXPECT_NE(view->lastUpdatedLabel().text(), "Never");
    EXPECT_EQ(view->statusLabel(0).text(), "Acme Widgets");
}

}  // namespace
}  // namespace tarn
