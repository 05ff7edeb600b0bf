#include "device/page_composer.h"

#include <algorithm>

#include "pages/calculator_state.h"
#include "pages/clock_pages.h"
#include "pages/screen_builder.h"
#include "pages/stocks_page.h"
#include "screens/custom_screen_renderer.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr Duration kHomeRefreshDelay = 300ms;

}  // namespace

// --- the pages

std::vector<Frame> HomeScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                          const PageIndicator& indicator, WallTime, bool) {
    const int grid = static_cast<int>(profiles_.activeProfile().currentGrid);
    auto groups = grids_.homeGridPatches(grid, clockText, indicator);
    return grids_.makePatchFrames({groups.begin(), groups.end()});
}

void HomeScreenPage::sent(const DeviceScreen&, WallTime) {
    images_.sendKeyImages(static_cast<int>(profiles_.activeProfile().currentGrid));
}

void HomeScreenPage::tap(TouchPoint at) {
    if (auto index = profiles_.activeProfile().keyIndex(at.x, at.y))
        keys_.fireMacroButton(static_cast<int>(*index));
}

std::vector<Frame> StocksScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                            const PageIndicator& indicator, WallTime, bool) {
    return grids_.makePatchFrames(
        {ScreenBuilder::stocksPage(stocks_.displayedQuotes(), clockText, indicator)});
}

void StocksScreenPage::built(const DeviceScreen&, WallTime) {
    scheduler_.post([this, life = guard_.lifetime()] {
        if (life.alive()) refresh();
    });
}

void StocksScreenPage::refresh(std::function<void()> done) {
    if (stocks_.isRefreshing) {
        if (done) done();
        return;
    }
    stocks_.isRefreshing = true;
    stocks_.errorMessage.reset();
    stocks_.onChange();
    auto finish = [this, life = guard_.lifetime(),
                   done = std::move(done)](StockService::Lookups lookups) {
        if (life.expired()) return;
        // The page on the device shows the quotes as they were; a refresh
        // that changed none of them (the service unreachable, the market
        // closed) would send the same page again.
        const auto shown = stocks_.displayedQuotes();
        stocks_.apply(lookups, scheduler_.wallNow());
        if (stocks_.displayedQuotes() != shown) redraw();
        if (done) done();
    };
    if (!service_) {
        finish({});
        return;
    }
    service_->quotes(stocks_.symbols, std::move(finish));
}

void StocksScreenPage::redraw() {
    if (navigator_.fields().activeScreen != DeviceScreen::stocks()) {
        images_.refreshHeldPage(DeviceScreen::stocks());
        return;
    }
    const uint16_t seq = link_.takeSequence();
    const auto order = navigator_.screenOrder();
    auto ops = ScreenBuilder::stocksPage(stocks_.displayedQuotes(),
                                         ScreenBuilder::timeText(scheduler_.wallNow()),
                                         navigator_.pageIndicator(DeviceScreen::stocks(), order));
    composer_.sendPage(grids_.makePatchFrames({std::move(ops)}), seq);
}

void StocksScreenPage::checkSymbol(int index) {
    if (index < 0 || static_cast<size_t>(index) >= stocks_.symbols.size()) return;
    const std::string symbol = stocks_.symbols[static_cast<size_t>(index)];
    if (symbol.empty() || stocks_.checking.contains(symbol)) return;
    if (auto problem = stocks_.problems.find(symbol);
        problem != stocks_.problems.end() && problem->second == StockStore::SymbolProblem::notFound)
        return;
    for (const StockQuote& quote : stocks_.quotes)
        if (quote.symbol == symbol && quote.price) return;
    if (!service_) return;

    stocks_.beginCheck(symbol);
    service_->lookup(symbol, [this, life = guard_.lifetime(), symbol](StockService::Lookup lookup) {
        if (life.expired()) return;
        stocks_.finishCheck(symbol, lookup);
        redraw();
    });
}

std::vector<Frame> CalculatorScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                                const PageIndicator& indicator, WallTime, bool) {
    return grids_.makePatchFrames(
        ScreenBuilder::calculatorPage(keys_.calculator(), clockText, indicator));
}

void CalculatorScreenPage::tap(TouchPoint at) {
    keys_.calculatorTap(at.x, at.y);
}

std::vector<Frame> NowPlayingScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                                const PageIndicator& indicator, WallTime,
                                                bool held) {
    return grids_.makePatchFrames({nowPlaying_.page(clockText, indicator, held)});
}

void NowPlayingScreenPage::built(const DeviceScreen&, WallTime) {
    nowPlaying_.drawn();
}

void NowPlayingScreenPage::sent(const DeviceScreen&, WallTime) {
    if (nowPlaying_.shouldFetchArtwork(nowPlaying_.fields().nowPlaying)) nowPlaying_.sendBackdrop();
}

void NowPlayingScreenPage::tap(TouchPoint at) {
    nowPlaying_.tap(at);
}

std::vector<Frame> CallScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                          const PageIndicator& indicator, WallTime now, bool held) {
    return grids_.makePatchFrames(calls_.page(clockText, indicator, now, held));
}

void CallScreenPage::built(const DeviceScreen&, WallTime) {
    calls_.sendReactionIcons();
    calls_.startCallTimer();
}

std::vector<Frame> CustomScreenPage::frames(const DeviceScreen& screen,
                                            const std::string& clockText,
                                            const PageIndicator& indicator, WallTime, bool) {
    const CustomScreen* custom = updates_.approvedScreen(screen.customID());
    if (!custom) return {};
    return updates_.pageFrames(*custom, clockText, indicator);
}

void CustomScreenPage::built(const DeviceScreen& screen, WallTime now) {
    if (const CustomScreen* custom = updates_.approvedScreen(screen.customID()))
        updates_.drawn(*custom, now);
}

void CustomScreenPage::sent(const DeviceScreen& screen, WallTime) {
    if (const CustomScreen* custom = updates_.approvedScreen(screen.customID()))
        images_.sendSpriteSheets(*custom);
}

void CustomScreenPage::tap(TouchPoint at) {
    const auto& layout = updates_.fields().layout;
    if (!layout) return;
    if (auto button = CustomScreenRenderer::buttonAt(at.x, at.y, layout->buttons))
        keys_.fireKey(button->action, button->title);
}

std::vector<Frame> ScreensaverScreenPage::frames(const DeviceScreen&, const std::string&,
                                                 const PageIndicator&, WallTime now, bool held) {
    if (held) return {};
    if (auto layout = screensaver_.layout())
        return {layout->createPatch(link_.takeSequence(), now)};
    const int minutes =
        std::max(1, static_cast<int>(screensaver_.fields().screensaver.timeout / 60));
    return {ScreenBuilder::idlePage(link_.takeSequence(), now, minutes)};
}

void ScreensaverScreenPage::sent(const DeviceScreen&, WallTime now) {
    if (!screensaver_.photoLibrary().empty()) screensaver_.sendPhoto(now);
}

// --- the composer

PageComposer::PageComposer(DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                           ProfileStore& profiles, StockStore& stocks, StockService* stockService,
                           ScreenNavigator& navigator, KeyGridPages& grids, PageImages& images,
                           CustomScreenUpdates& custom, NotificationToasts& toasts,
                           NowPlayingUpdates& nowPlaying, CallPageUpdates& calls,
                           DeviceScreensaver& screensaver, KeyPresses& keys)
    : state_(state),
      scheduler_(scheduler),
      link_(link),
      profiles_(profiles),
      navigator_(navigator),
      grids_(grids),
      images_(images),
      custom_(custom),
      toasts_(toasts),
      nowPlaying_(nowPlaying),
      calls_(calls),
      home_(profiles, grids, images, keys),
      stocks_(state, scheduler, link, stocks, stockService, navigator, grids, images, *this),
      calculator_(grids, keys),
      nowPlayingPage_(grids, nowPlaying),
      call_(grids, calls),
      customPage_(state, custom, images, keys),
      screensaver_(link, screensaver) {}

ScreenPage& PageComposer::page(DeviceScreen::Kind kind) {
    switch (kind) {
        case DeviceScreen::Kind::home:
            return home_;
        case DeviceScreen::Kind::stocks:
            return stocks_;
        case DeviceScreen::Kind::calculator:
            return calculator_;
        case DeviceScreen::Kind::nowPlaying:
            return nowPlayingPage_;
        case DeviceScreen::Kind::call:
            return call_;
        case DeviceScreen::Kind::custom:
            return customPage_;
        case DeviceScreen::Kind::screensaver:
            return screensaver_;
    }
    return home_;
}

std::vector<Frame> PageComposer::pageFrames(const DeviceScreen& screen,
                                            const std::string& clockText) {
    const PageIndicator indicator = navigator_.pageIndicator(screen, navigator_.screenOrder());
    return page(screen.kind()).frames(screen, clockText, indicator, scheduler_.wallNow(), true);
}

void PageComposer::refreshScreen(const std::vector<PageSlot>& neighbours,
                                 const std::vector<PageSlot>& grids) {
    nowPlaying_.dropSeek();
    navigator_.settle(calls_.fields().callReturnScreen.value_or(DeviceScreen::home()));

    const uint16_t pageSequence = link_.takeSequence();
    const WallTime now = scheduler_.wallNow();
    const std::string clockText = ScreenBuilder::timeText(now);
    state_.clock.advance(now);  // the tick need not draw this minute again
    const auto order = navigator_.screenOrder();
    renderedPageCount_ = order.size();
    custom_.pageReplaced();

    const DeviceScreen shown = navigator_.fields().activeScreen;
    ScreenPage& shownPage = page(shown.kind());
    std::vector<Frame> frames =
        shownPage.frames(shown, clockText, navigator_.pageIndicator(shown, order), now, false);
    shownPage.built(shown, now);
    state_.onChange();

    sendChromeHeader(clockText);
    sendPage(std::move(frames), pageSequence);
    if (state_.chrome.isOn) {
        link_.enqueue({Frame{link_.takeSequence(),
                             DeviceChrome::pageIndicator(shown, order, state_.paging.generation)}});
    }
    if (state_.paging.holdsGrids) {
        const MacroProfile& profile = profiles_.activeProfile();
        const size_t gridCount = shown == DeviceScreen::home() ? profile.grids.size() : 0;
        link_.enqueue({Frame{link_.takeSequence(),
                             GridIndicatorPayload{static_cast<uint16_t>(gridCount),
                                                  static_cast<uint16_t>(profile.currentGrid),
                                                  state_.paging.generation}}});
    }
    custom_.scheduleAnimation();
    shownPage.sent(shown, now);
    custom_.syncDataSources();

    if (state_.paging.isOn) {
        PageGuardPayload guard = PageImages::guardRect(shown);
        guard.slot = PageSlot::current;
        guard.gen = state_.paging.generation;
        link_.enqueue({Frame{link_.takeSequence(), guard}});
        for (PageSlot slot : neighbours) images_.sendHeldPage(slot);
        for (PageSlot slot : grids) images_.sendHeldGrid(slot);
    }
}

void PageComposer::tap(TouchPoint at) {
    page(navigator_.fields().activeScreen.kind()).tap(at);
}

void PageComposer::sendChromeHeader(const std::string& clockText) {
    auto ops = state_.chrome.takeOps(navigator_.fields().activeScreen, clockText);
    if (ops.empty()) return;
    state_.onChange();
    link_.enqueue(
        {Frame{link_.takeSequence(),
               PagePatchPayload{PageSlot::chrome, state_.paging.generation, std::move(ops)}}});
}

void PageComposer::sendPage(std::vector<Frame> frames, uint16_t spareSequence) {
    link_.enqueue(ScreenBuilder::pageReplacementFrames(std::move(frames), spareSequence,
                                                       state_.deviceHoldsScreen));
    if (state_.serialPort) state_.deviceHoldsScreen = true;
    toasts_.putOnTop();
}

void PageComposer::customScreensChanged() {
    navigator_.customScreensChanged();
    if (!state_.state.isCompatible()) return;
    const DeviceScreen& active = navigator_.fields().activeScreen;
    if (active.isCustom()) {
        refreshScreen();
        return;
    }
    if (active != DeviceScreen::screensaver() &&
        navigator_.screenOrder().size() != renderedPageCount_) {
        refreshScreen();
        return;
    }
    if (state_.paging.isOn) {
        images_.sendHeldPage(PageSlot::previous);
        images_.sendHeldPage(PageSlot::next);
    }
}

void PageComposer::customSheetsChanged(const std::set<std::string>& screenIDs) {
    const DeviceScreen& active = navigator_.fields().activeScreen;
    if (state_.state.isCompatible() && active.isCustom() && screenIDs.contains(active.customID()))
        refreshScreen();
}

void PageComposer::scheduleHomeRefresh() {
    grids_.setHomeRefresh(scheduler_.after(kHomeRefreshDelay, [this, life = guard_.lifetime()] {
        if (life.expired() || !state_.state.isCompatible()) return;
        if (navigator_.fields().activeScreen == DeviceScreen::home())
            refreshScreen();
        else
            images_.refreshHeldPage(DeviceScreen::home());
    }));
}

}  // namespace tarn
