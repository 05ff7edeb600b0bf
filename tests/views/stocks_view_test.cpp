// The Stocks pane over the device manager's stock store, offscreen, its
// lookups held by the fake quote service until the test answers them.
#include "views/stocks_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "support/pane_fixture.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

using Lookup = StockService::Lookup;

// The tests look at the symbol and the name; the other values are fixed fillers.
StockQuote quote(const std::string& symbol, const std::string& name) {
    return {symbol, name, 100.0, 1.5, false, {}};
}

// The fixture is declared before the view, which takes its manager from it and must be destroyed
// first.
class StocksViewTest : public ::testing::Test {
protected:
    StocksViewTest() {
        // The view already exists when this body runs, so the slots are emptied beneath it, before
        // it is shown.
        for (int i = 0; i < 4; ++i) store().setSymbol(i, "");
        view.show();
        // Fields gain and lose focus properly only in an active window, and leaving a field is one
        // of the things that starts a check.
        QApplication::setActiveWindow(&view);
    }
    StockStore& store() { return fixture.services.stocks; }
    FakeStockService& service() { return *fixture.services.stockService; }
    // Lists the symbols in the order they were asked for. Answered lookups stay in the list, so
    // its size counts every request made so far.
    std::vector<std::string> lookedUp() const {
        std::vector<std::string> out;
        for (const auto& check : fixture.services.stockService->lookups) out.push_back(check.symbol);
        return out;
    }
    // Some locale data puts a narrow no-break space (U+202F) before AM or PM; turning it into a
    // plain space lets the tests compare with "12:00 AM".
    QString lastUpdated() const {
        return view.lastUpdatedLabel().text().replace(QChar(0x202F), QChar(' '));
    }

    PaneFixture fixture;
    StocksView view{fixture.manager()};
};

TEST_F(StocksViewTest, TypingStoresAndShowsTheCleanForm) {
    QLineEdit& field = view.symbolField(0);
    QTest::keyClicks(&field, "aapl");
    EXPECT_EQ(field.text(), "AAPL");
    EXPECT_EQ(store().symbols[0], "AAPL");

    // Refused characters change nothing and leave the cursor where it was.
    field.setCursorPosition(2);
    QTest::keyClicks(&field, " $/");
    EXPECT_EQ(field.text(), "AAPL");
    EXPECT_EQ(field.cursorPosition(), 2);
    // The cursor stands after "AA", so the letter lands between "AA" and "PL" and the cursor moves
    // on to 3, even though the text is rewritten in capitals.
    QTest::keyClicks(&field, "x");
    EXPECT_EQ(field.text(), "AAXPL");
    EXPECT_EQ(field.cursorPosition(), 3);

    QLineEdit& second = view.symbolField(1);
    // Dots and hyphens are kept, and the ten characters typed are cut to eight: "BRK.B-AB".
    QTest::keyClicks(&second, "brk.b-abcd");
    EXPECT_EQ(second.text(), "BRK.B-AB");
    EXPECT_EQ(store().symbols[1], "BRK.B-AB");

    // Typing alone checks nothing.
    EXPECT_TRUE(lookedUp().empty());
}

TEST_F(StocksViewTest, ReturnChecksTheSlotUnlessItIsEmpty) {
    // Return in an empty slot starts no lookup and shows no spinner, problem or status.
    QTest::keyClick(&view.symbolField(0), Qt::Key_Return);
    EXPECT_TRUE(lookedUp().empty());
    EXPECT_FALSE(view.slotSpinner(0).isVisible());
    EXPECT_FALSE(view.notFoundLine(0).isVisible());
    EXPECT_FALSE(view.statusLabel(0).isVisible());

    QTest::keyClicks(&view.symbolField(2), "nope");
    QTest::keyClick(&view.symbolField(2), Qt::Key_Return);
    EXPECT_EQ(lookedUp(), std::vector<std::string>{"NOPE"});
    EXPECT_TRUE(view.slotSpinner(2).isVisible());

    // The fake answers inside this call, so the checks that follow need no wait.
    service().lookups[0].done(StockService::NotFound{});
    EXPECT_FALSE(view.slotSpinner(2).isVisible());
    EXPECT_TRUE(view.notFoundLine(2).isVisible());
    EXPECT_EQ(view.notFoundLine(2).message(), "Not found");
    EXPECT_EQ(view.notFoundLine(2).toolTip(), "Nasdaq has no stock or ETF called NOPE");

    // Another slot edited to the known symbol shows the problem without a check.
    QTest::keyClicks(&view.symbolField(3), "NOPE");
    EXPECT_EQ(view.notFoundLine(3).message(), "Not found");
    // The answer for NOPE is already known, so Return does not ask again and the count stays at
    // one.
    QTest::keyClick(&view.symbolField(3), Qt::Key_Return);
    EXPECT_EQ(lookedUp().size(), 1u);
}

TEST_F(StocksViewTest, LeavingAFieldChecksIt) {
    // keyClicks sends the keys straight to a field without giving it the focus, so typing into the
    // second field does not count as leaving the first.
    QTest::keyClicks(&view.symbolField(0), "AAA");
    QTest::keyClicks(&view.symbolField(1), "BBB");
    view.symbolField(0).setFocus();
    // Without real focus the later moves would send no focus-out events, so the test stops here if
    // it is missing.
    ASSERT_TRUE(view.symbolField(0).hasFocus());
    EXPECT_TRUE(lookedUp().empty());

    view.symbolField(1).setFocus();
    EXPECT_EQ(lookedUp(), std::vector<std::string>{"AAA"});

    view.refreshButton().setFocus();
    EXPECT_EQ(lookedUp(), (std::vector<std::string>{"AAA", "BBB"}));
}

TEST_F(StocksViewTest, RefreshNowFollowsTheRefresh) {
    QTest::keyClicks(&view.symbolField(0), "AAPL");
    EXPECT_EQ(lastUpdated(), "Never");
    EXPECT_FALSE(view.refreshSpinner().isVisible());

    // A single check names the company but leaves the refresh time.
    QTest::keyClick(&view.symbolField(0), Qt::Key_Return);
    service().lookups[0].done(quote("AAPL", "Apple Inc."));
    EXPECT_EQ(view.statusLabel(0).text(), "Apple Inc.");
    // A company name is drawn in the secondary label colour, not as a warning.
    EXPECT_EQ(view.statusLabel(0).palette().color(QPalette::WindowText).rgb(),
              secondaryLabelColor(view.palette()).rgb());
    EXPECT_EQ(lastUpdated(), "Never");

    QTest::mouseClick(&view.refreshButton(), Qt::LeftButton);
    ASSERT_EQ(service().refreshes.size(), 1u);
    EXPECT_FALSE(view.refreshButton().isEnabled());
    EXPECT_TRUE(view.refreshSpinner().isVisible());
    // The button is disabled while the refresh runs, so a second click must not start another.
    QTest::mouseClick(&view.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(service().refreshes.size(), 1u);

    // Nothing found: still never updated, and the failure shows.
    service().refreshes[0].done({{"AAPL", StockService::Unreachable{}}});
    // Even a failed refresh ends the busy state, so the user can try again.
    EXPECT_TRUE(view.refreshButton().isEnabled());
    EXPECT_FALSE(view.refreshSpinner().isVisible());
    EXPECT_EQ(lastUpdated(), "Never");
    EXPECT_EQ(view.errorLine().message(), "Some quotes could not be refreshed");
    EXPECT_EQ(view.statusLabel(0).text(), "Couldn't check");

    // The warning goes when the next refresh starts.
    QTest::mouseClick(&view.refreshButton(), Qt::LeftButton);
    // The second refresh is still unanswered at this point, so the warning goes at its start and
    // not on its success.
    EXPECT_FALSE(view.errorLine().isVisible());
    service().refreshes[1].done({{"AAPL", quote("AAPL", "Apple Inc.")}});
    // 1'800'000'000 s after the epoch is midnight in Los Angeles.
    EXPECT_EQ(lastUpdated(), "12:00 AM");
    EXPECT_FALSE(view.errorLine().isVisible());
    EXPECT_EQ(view.statusLabel(0).text(), "Apple Inc.");
}

}  // namespace
}  // namespace tarn
