// The heartbeat, the one-second tick and the 900-second stock pass, in virtual time.
#include "device_test_fixture.h"
#include "pages/clock_pages.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests here put the device on a page with linkedAt, move the virtual clock and read what was
// sent from port.written. No real time passes, so an hour's silence can be checked second by
// second.
class PeriodicTasksTest : public DeviceManagerTest {
protected:
    // Linked, the page's minute drawn; the virtual clock starts on a minute.
    FakeFramePort& linkedAt(const S& screen) {
        FakeFramePort& port = connect();
        ackAll();
        // Set straight in the fields rather than through show(), so the change of page sends
        // nothing by itself.
        manager().navigator().fields().activeScreen = screen;
        // Takes the present minute as already drawn. Without this the first tick could send a
        // clock text at once, and the 59 silent seconds the tests count on would not hold.
        manager().fields().clock.advance(services.scheduler.wallNow());
        return port;
    }

    // Over long spans the device must answer, or the link counts as dead:
    // each frame is acknowledged at the scheduler's next turn.
    void answerEverything(FakeFramePort& port) {
        // The reply is posted, not made inside the write, so it reaches the link after the write
        // has returned. The sequence number is captured by value because the frame is only a
        // reference here.
        port.onWrite = [this](const Frame& frame) {
            services.scheduler.post([this, seq = frame.sequence()] {
                // Pings are asked about first: takeHeartbeatAck returns true for an outstanding
                // ping's number and uses it up. Other numbers go on to handleAck.
                if (!manager().link().takeHeartbeatAck(seq)) manager().link().handleAck(seq);
            });
        };
    }

    // The device acknowledges every frame written so far.
    void ackAll() {
        // A copy, since handleAck may change outstandingAcks while the loop runs. Frames written
        // in answer to these acknowledgements are not in the copy, so emptying the queue can take
        // several calls.
        const auto pending = manager().link().queue().outstandingAcks;
        for (uint16_t seq : pending) manager().link().handleAck(seq);
    }

    // The clock texts sent, as (slot, node, text); a plain patch counts as current.
    struct ClockUpdate {
        PageSlot slot;
        uint32_t node;
        std::string text;
        bool operator==(const ClockUpdate&) const = default;
    };
    // Collects each SetText whatever its node, so a test that wants one minute's texts alone
    // clears port.written first. The result keeps the order of writing, which the expected lists
    // rely on.
    static std::vector<ClockUpdate> clockUpdates(const FakeFramePort& port) {
        std::vector<ClockUpdate> out;
        for (const Frame& frame : port.written) {
            PageSlot slot = PageSlot::current;
            const std::vector<PatchOp>* ops = nullptr;
            if (auto* patch = frame.get<PatchPayload>()) ops = &patch->ops;
            if (auto* pagePatch = frame.get<PagePatchPayload>()) {
                ops = &pagePatch->ops;
                slot = pagePatch->slot;
            }
            // Frames that are no patch, such as pings, hold no texts.
            if (!ops) continue;
            for (const PatchOp& op : *ops)
                if (auto* text = std::get_if<PatchOp::SetText>(&op.op))
                    out.push_back({slot, text->id, text->text});
        }
        return out;
    }

    // Must be called before the clock is advanced: at 12:00 it gives the text for 12:01, which is
    // what the tick 60 s later sends.
    std::string nextMinuteText() const {
        return ScreenBuilder::timeText(services.scheduler.wallNow() + 60s);
    }
};

TEST_F(PeriodicTasksTest, TheClockChangesOnEachPagesOwnLabelAtTheMinute) {
    struct Case {
        S screen;
        uint32_t node;
    };
    manager().teamsCall().state.inCall = true;  // keeps the call page and the screensaver off
    // The six rounds move the clock 6 x 60 = 360 s without an interaction, long enough for the
    // screensaver to start if nothing held it off. As a round takes a whole minute, the next one
    // begins on a minute again.
    for (const Case& c :
         {Case{S::home(), 101}, Case{S::stocks(), 601}, Case{S::calculator(), 405},
          Case{S::nowPlaying(), 810}, Case{S::call(), 1503}, Case{S::custom("weather"), 901}}) {
        FakeFramePort& port = linkedAt(c.screen);
        const std::string text = nextMinuteText();
        services.scheduler.advance(59s);
        EXPECT_TRUE(clockUpdates(port).empty()) << c.screen.key();
        services.scheduler.advance(1s);
        EXPECT_EQ(clockUpdates(port), (std::vector<ClockUpdate>{{PageSlot::current, c.node, text}}))
            << c.screen.key();
    }
}

TEST_F(PeriodicTasksTest, WithTheChromeTheMinuteGoesToTheChromeSlotOnly) {
    FakeFramePort& port = linkedAt(S::stocks());
    auto& fields = manager().fields();
    fields.session.paging.isOn = true;
    fields.session.paging.generation = 4;
    fields.session.chrome.isOn = true;
    fields.session.paging.previous = S::home();
    fields.session.paging.next = S::calculator();

    // The header not sent yet: no clock at all.
    services.scheduler.advance(60s);
    // The stocks page has a clock label of its own, 601, but with the chrome on it does not step
    // in while the header is missing.
    EXPECT_TRUE(clockUpdates(port).empty());

    fields.session.chrome.headerSent = true;
    const std::string text = nextMinuteText();
    // The minute that passed before the header was sent is not made up for: one text comes, for
    // the new minute, and the neighbours set above get none.
    services.scheduler.advance(60s);
    EXPECT_EQ(clockUpdates(port), (std::vector<ClockUpdate>{{PageSlot::chrome, 1, text}}));
    EXPECT_EQ(port.written.back().get<PagePatchPayload>()->gen, 4);
}

TEST_F(PeriodicTasksTest, WithoutTheChromeTheHeldNeighboursGetTheirClocksToo) {
    FakeFramePort& port = linkedAt(S::stocks());
    auto& fields = manager().fields();
    fields.session.paging.isOn = true;
    fields.session.paging.previous = S::home();
    fields.session.paging.next = S::calculator();
    std::string text = nextMinuteText();
    services.scheduler.advance(60s);
    // The order is part of the check: the current page first, then the previous and the next.
    EXPECT_EQ(clockUpdates(port), (std::vector<ClockUpdate>{{PageSlot::current, 601, text},
                                                            {PageSlot::previous, 101, text},
                                                            {PageSlot::next, 405, text}}));

    // A held screensaver has no clock label of its own.
    ackAll();
    port.written.clear();
    fields.session.paging.next = S::screensaver();
    text = nextMinuteText();
    services.scheduler.advance(60s);
    EXPECT_EQ(clockUpdates(port), (std::vector<ClockUpdate>{{PageSlot::current, 601, text},
                                                            {PageSlot::previous, 101, text}}));
}

TEST_F(PeriodicTasksTest, TheScreensaverStartsAfterItsTimeOutButNeverDuringACall) {
    FakeFramePort& port = linkedAt(S::stocks());
    answerEverything(port);
    // 299 s is 4:59 after the starting minute, still short of the time-out.
    services.scheduler.advance(299s);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    port.written.clear();
    services.scheduler.shiftWallClock(60s);  // the tick that starts it is also a new minute
    // The shift turned 4:59 into 5:59, so this second lands on 6:00 and the time-out and the
    // minute fall due in the same tick.
    services.scheduler.advance(1s);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::screensaver());
    EXPECT_EQ(manager().navigator().fields().lastInteractiveScreen, S::stocks());
    // The idle page is drawn whole; no clock update comes in that tick.
    const Frame clockFrame = ScreenBuilder::clockFrame(
        *manager().pages().page(S::Kind::stocks).clockNode(), 0, services.scheduler.wallNow());
    // The sequence number 0 given to this frame does not matter, because the ops alone are
    // compared below.
    const auto* clock = clockFrame.get<PatchPayload>();
    ASSERT_FALSE(port.written.empty());
    for (const Frame& frame : port.written) {
        auto* patch = frame.get<PatchPayload>();
        EXPECT_FALSE(patch && patch->ops == clock->ops);
    }

    // On the screensaver the minute redraws the idle clock.
    while (!manager().link().queue().outstandingAcks.empty()) ackAll();
    port.written.clear();
    services.scheduler.advance(60s);
    const auto updates = clockUpdates(port);
    // Asserted, because updates[0] is read next. The screensaver's minute sets two texts, the time
    // first.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].node, NodeId::clockTime);

    manager().navigator().fields().activeScreen = S::home();
    manager().teamsCall().state.inCall = true;
    services.scheduler.advance(3600s);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());

    // Disconnected, the time-out is not even evaluated.
    manager().teamsCall().state.inCall = false;
    // The call is over by now, so the connection state alone keeps the screensaver away during
    // this hour.
    manager().fields().state.value = ConnectionState::Disconnected{};
    services.scheduler.advance(3600s);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());
}

TEST_F(PeriodicTasksTest, TheStockPassRunsOnlyOnTheStocksPageAndNeverTwiceAtOnce) {
    manager();
    FakeStockService& quotes = *services.stockService;
    answerEverything(linkedAt(S::home()));
    // 900 s without an interaction would bring up the screensaver, and the stocks page would no
    // longer be the active one when the pass falls due.
    manager().screensaverControl().fields().screensaver.isEnabled = false;
    services.scheduler.advance(900s);
    EXPECT_TRUE(quotes.refreshes.empty());

    manager().navigator().fields().activeScreen = S::stocks();
    services.scheduler.advance(900s);
    ASSERT_EQ(quotes.refreshes.size(), 1u);
    EXPECT_EQ(quotes.refreshes[0].symbols,
              (std::vector<std::string>{"AAPL", "NVDA", "TSLA", "SPY"}));
    EXPECT_TRUE(services.stocks.isRefreshing);

    // Refresh pressed and the next pass while the first is out: nothing more.
    manager().refreshStocks();
    // 1800 s covers two more intervals of 900 s, yet the unanswered request holds back both the
    // passes and the button.
    services.scheduler.advance(1800s);
    EXPECT_EQ(quotes.refreshes.size(), 1u);

    StockQuote apple = StockStore::placeholder("AAPL");
    apple.price = 190.5;
    // One quote and two kinds of failure in a single answer: the failures end in one shared
    // message and do not keep AAPL's price from being stored. SPY is left out of the answer
    // altogether.
    quotes.refreshes[0].done({{"AAPL", apple},
                              {"NVDA", StockService::Unreachable{}},
                              {"TSLA", StockService::NotFound{}}});
    EXPECT_FALSE(services.stocks.isRefreshing);
    EXPECT_EQ(services.stocks.errorMessage, "Some quotes could not be refreshed");
    EXPECT_EQ(services.stocks.displayedQuotes()[0].price, 190.5);
    // The next pass is 900 s after this one finished.
    services.scheduler.advance(899s);
    EXPECT_EQ(quotes.refreshes.size(), 1u);
    services.scheduler.advance(1s);
    EXPECT_EQ(quotes.refreshes.size(), 2u);
}

TEST_F(PeriodicTasksTest, NewQuotesRedrawTheStocksPage) {
    FakeFramePort& port = linkedAt(S::stocks());
    manager().refreshStocks();
    // Drops whatever the start of the refresh sent, so that written[0] below belongs to the
    // answer.
    port.written.clear();
    StockQuote apple = StockStore::placeholder("AAPL");
    apple.companyName = "Apple";
    // The clock is not advanced after this, so the redraw has to be written while done() runs.
    services.stockService->refreshes[0].done({{"AAPL", apple}});
    // The old page goes, the new one comes.
    ASSERT_FALSE(port.written.empty());
    EXPECT_EQ(port.written[0].get<PatchPayload>()->ops.front(), PatchOp::remove(100));
}

TEST_F(PeriodicTasksTest, ASymbolIsCheckedOnlyWhenNothingIsKnownOrUnderWay) {
    linkedAt(S::home());
    StockStore& stocks = services.stocks;
    StockQuote priced = StockStore::placeholder("NVDA");
    priced.price = 120;
    stocks.quotes = {StockStore::placeholder("AAPL"), priced};
    stocks.problems["TSLA"] = StockStore::SymbolProblem::notFound;
    stocks.problems["SPY"] = StockStore::SymbolProblem::unreachable;

    // By index: 0 is AAPL without a price, looked up once, as the second call finds it under way;
    // 1 is NVDA, already priced; 2 is TSLA, known not to exist; 3 is SPY, tried again; 4 and -1
    // lie outside the four symbols and are ignored.
    for (int index : {0, 0, 1, 2, 3, 4, -1}) manager().checkStockSymbol(index);
    const auto& checks = services.stockService->lookups;
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].symbol, "AAPL");  // a quote without a price
    EXPECT_EQ(checks[1].symbol, "SPY");   // unreachable is looked up again
    EXPECT_EQ(stocks.checking, (std::set<std::string>{"AAPL", "SPY"}));

    // An answer ends the check of its own symbol and records the problem; SPY's check stays open.
    checks[0].done(StockService::NotFound{});
    EXPECT_EQ(stocks.checking, std::set<std::string>{"SPY"});
    EXPECT_EQ(stocks.problems.at("AAPL"), StockStore::SymbolProblem::notFound);
}

// The heartbeat is one of the manager's repeating tasks.
TEST_F(DeviceManagerTest, OnePingASecondOnlyWhileConnected) {
    manager();
    services.scheduler.advance(3s);  // disconnected

    FakeFramePort& port = connect();
    port.onWrite = nullptr;  // pings stay unanswered
    // The port is there but the state is not yet Connected, and that is enough to hold the pings
    // back.
    manager().fields().state.value = ConnectionState::Connecting{port.path()};
    services.scheduler.advance(2s);
    EXPECT_THAT(port.written, IsEmpty());

    manager().fields().state.value = ConnectionState::Connected{port.path(), ourHello()};
    // A known starting number, so the pings below can be compared as whole frames.
    manager().fields().nextSequence = 20;
    manager().fields().clock.advance(services.scheduler.wallNow());  // no clock this minute
    services.scheduler.advance(500ms);
    EXPECT_THAT(port.written, IsEmpty());
    // The heartbeat keeps its own one-second beat and does not restart on connecting: nothing
    // falls due in the first 0.5 s, and by 3.5 s three pings have gone out.
    services.scheduler.advance(3s);
    EXPECT_EQ(port.written,
              (std::vector<Frame>{Frame{20, PingPayload{20}}, Frame{21, PingPayload{21}},
                                  Frame{22, PingPayload{22}}}));
    // Unanswered pings gather in a set of their own, which is how their acknowledgements are told
    // from those of other frames.
    EXPECT_EQ(manager().link().queue().heartbeatSequences, (std::set<uint16_t>{20, 21, 22}));
    EXPECT_THAT(manager().diagnostics().traffic(), IsEmpty());

    // A ping's acknowledgement is swallowed and releases nothing.
    EXPECT_TRUE(manager().link().takeHeartbeatAck(21));
    // The first call removed 21 from the set, so a repeated acknowledgement is no longer taken for
    // a ping's.
    EXPECT_FALSE(manager().link().takeHeartbeatAck(21));

    // Allows exactly the writes made so far, so the next ping, 23, is the one that fails.
    port.writesBeforeFailure = port.written.size();
    services.scheduler.advance(1s);
    EXPECT_THAT(systemLines(), ElementsAre("Heartbeat failed: Input/output error"));
    // 21 was acknowledged and 23 never went out, so neither is waited for.
    EXPECT_EQ(manager().link().queue().heartbeatSequences, (std::set<uint16_t>{20, 22}));
}

}  // namespace
}  // namespace tarn
