// The device manager's sense of time: the one-second tick (the in-call stamp,
// the screensaver's time-out and photos, the clock minute, the playback
// position) and the 900-second stock pass with the stock refresh and the
// check of one symbol.
#include "device/device_manager.h"
#include "pages/clock_pages.h"
#include "pages/screen_builder.h"
#include "pages/stocks_page.h"

namespace tarn {

void DeviceManager::tick(WallTime now) {
    ScreensaverState& screensaver = state_.screensaver;
    if (services_.teamsCall->state.inCall) screensaver.lastInteraction = now;

    // A device of another protocol version gets no page, so no clock either.
    const bool connected = state_.state.isCompatible();
    if (state_.activeScreen != DeviceScreen::screensaver() && connected && screensaver.isEnabled) {
        const std::chrono::duration<double> idle = now - screensaver.lastInteraction;
        if (idle.count() >= screensaver.timeout) {
            startScreensaver();
            return;
        }
        screensaver_.advancePhoto(now);
    } else {
        screensaver_.advancePhoto(now);
        if (!connected) return;
    }

    if (state_.clock.advance(now)) {
        state_.onChange();
        const std::string text = ScreenBuilder::timeText(now);
        const uint16_t gen = state_.paging.generation;
        if (auto ops = state_.chrome.clockOps(text); !ops.empty())
            enqueue(
                {Frame{takeSequence(), PagePatchPayload{PageSlot::chrome, gen, std::move(ops)}}});

        const DeviceScreen& active = state_.activeScreen;
        // Over a photo only the overlay moves on (photoOnly has none); the
        // idle page has its own clock.
        if (active == DeviceScreen::screensaver()) {
            if (auto layout = screensaver_.layout()) {
                if (auto update = layout->updatePatch(takeSequence(), now))
                    enqueue({std::move(*update)});
            } else {
                enqueue({ScreenBuilder::clockFrame(active, takeSequence(), now)});
            }
        } else if (!state_.chrome.isOn) {
            enqueue({ScreenBuilder::clockFrame(active, takeSequence(), now)});
        }

        if (state_.paging.isOn && !state_.chrome.isOn) {
            for (PageSlot slot : neighbourSlots) {
                const auto& page =
                    slot == PageSlot::previous ? state_.paging.previous : state_.paging.next;
                if (!page || *page == DeviceScreen::screensaver()) continue;
                const auto node = ScreenBuilder::clockNodeID(*page);
                if (!node) continue;
                enqueue({Frame{takeSequence(),
                               PagePatchPayload{slot, gen, {PatchOp::setText(*node, text)}}}});
            }
        }
    }
    advancePlaybackClock(now);
}

void DeviceManager::stockPass() {
    if (state_.state.isCompatible() && state_.activeScreen == DeviceScreen::stocks()) {
        refreshStocks([this, life = guard_.lifetime()] {
            if (life.alive()) scheduleStockPass();
        });
        return;
    }
    scheduleStockPass();
}

void DeviceManager::refreshStocks(std::function<void()> done) {
    StockStore& stocks = services_.stocks;
    if (stocks.isRefreshing) {
        if (done) done();
        return;
    }
    stocks.isRefreshing = true;
    stocks.errorMessage.reset();
    stocks.onChange();
    auto finish = [this, life = guard_.lifetime(),
                   done = std::move(done)](StockService::Lookups lookups) {
        if (life.expired()) return;
        // The page on the device shows the quotes as they were; a refresh
        // that changed none of them (the service unreachable, the market
        // closed) would send the same page again.
        const auto shown = services_.stocks.displayedQuotes();
        services_.stocks.apply(lookups, services_.scheduler.wallNow());
        if (services_.stocks.displayedQuotes() != shown) redrawStocks();
        if (done) done();
    };
    if (!services_.stockService) {
        finish({});
        return;
    }
    services_.stockService->quotes(stocks.symbols, std::move(finish));
}

void DeviceManager::redrawStocks() {
    if (state_.activeScreen != DeviceScreen::stocks()) {
        pageImages_.refreshHeldPage(DeviceScreen::stocks());
        return;
    }
    const uint16_t seq = takeSequence();
    const auto order = navigator_.screenOrder();
    auto ops = ScreenBuilder::stocksPage(services_.stocks.displayedQuotes(),
                                         ScreenBuilder::timeText(services_.scheduler.wallNow()),
                                         navigator_.pageIndicator(DeviceScreen::stocks(), order));
    sendPage(makePatchFrames({std::move(ops)}), seq);
}

void DeviceManager::checkStockSymbol(int index) {
    StockStore& stocks = services_.stocks;
    if (index < 0 || static_cast<size_t>(index) >= stocks.symbols.size()) return;
    const std::string symbol = stocks.symbols[static_cast<size_t>(index)];
    if (symbol.empty() || stocks.checking.contains(symbol)) return;
    if (auto problem = stocks.problems.find(symbol);
        problem != stocks.problems.end() && problem->second == StockStore::SymbolProblem::notFound)
        return;
    for (const StockQuote& quote : stocks.quotes)
        if (quote.symbol == symbol && quote.price) return;
    if (!services_.stockService) return;

    stocks.beginCheck(symbol);
    services_.stockService->lookup(
        symbol, [this, life = guard_.lifetime(), symbol](StockService::Lookup lookup) {
            if (life.expired()) return;
            services_.stocks.finishCheck(symbol, lookup);
            redrawStocks();
        });
}

}  // namespace tarn
