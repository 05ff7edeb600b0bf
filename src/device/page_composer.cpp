/*
 * Builds the frames of the device's pages and queues them on the link, one page object per kind of
 * screen behind a composer that picks the object by the active screen's kind. A full refresh lets
 * the navigator settle the screen, asks its page for frames, runs that page's built step, queues
 * the frames and then runs its sent step. Sequence numbers come from the shared link and the
 * paging state from the shared session. The same page objects also supply copies for neighbouring
 * slots, and there frames runs alone, without built or sent. Touches and the minute tick go to the
 * page on show, and late callbacks check a lifetime guard before they touch their object.
 */
#include "device/page_composer.h"

#include <algorithm>

#include "pages/calculator_state.h"
#include "pages/call_page.h"
#include "pages/clock_pages.h"
#include "pages/home_grid.h"
#include "pages/now_playing_page.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "pages/stocks_page.h"
#include "screens/custom_screen_renderer.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using CallControl = ScreenBuilder::CallControl;

constexpr Duration kHomeRefreshDelay = 300ms;

// Fills in the rectangle only. For the page on show, refreshScreen adds the slot and the
// generation before the guard is sent. The narrowing casts need coordinates and sizes from 0 to
// 65535.
PageGuardPayload unswipedArea(const PanelRect& area) {
    PageGuardPayload guard;
    guard.x = static_cast<uint16_t>(area.x), guard.y = static_cast<uint16_t>(area.y);
    guard.w = static_cast<uint16_t>(area.w), guard.h = static_cast<uint16_t>(area.h);
    return guard;
}

}  // namespace

// --- the pages

void ScreenPage::minute(DeviceLink& link, WallTime now, bool chromeOn) {
    // With the chrome on, PageComposer::minute has already sent the new time through the chrome's
    // own clock operations. A page without a clock node takes no sequence number.
    if (chromeOn) return;
    if (auto node = clockNode())
        link.enqueue({ScreenBuilder::clockFrame(*node, link.takeSequence(), now)});
}

std::vector<Frame> HomeScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                          const PageIndicator& indicator, WallTime, bool) {
    // The grid is read from the profile at each call, so a later redraw follows a change of grid
    // without any state kept here.
    const int grid = static_cast<int>(profiles_.activeProfile().currentGrid);
    auto groups = grids_.homeGridPatches(grid, clockText, indicator);
    return grids_.makePatchFrames({groups.begin(), groups.end()});
}

void HomeScreenPage::sent(const DeviceScreen&, WallTime) {
    images_.sendKeyImages(static_cast<int>(profiles_.activeProfile().currentGrid));
}

// Four things must hold before a press becomes a hold: a call is on, the touch lies on a key, that
// key exists in the current grid, and its action is a Teams control. Everything else is reported
// as tracked. The key index goes along with the hold, whereas the call page passes none.
PagePress HomeScreenPage::press(const TouchPayload& touch) {
    if (!teams_.state.inCall) return PagePress::tracked;
    auto index = profiles_.activeProfile().keyIndex(touch.x, touch.y);
    if (!index) return PagePress::tracked;
    auto control = teamsControl(*index);
    if (!control) return PagePress::tracked;
    calls_.beginCallHold(*control, static_cast<int>(*index));
    return PagePress::held;
}

std::optional<CallControl> HomeScreenPage::teamsControl(size_t keyIndex) const {
    const MacroProfile& profile = profiles_.activeProfile();
    // This must come before the clamp below: with no grids, size() - 1 would wrap around to the
    // largest size_t and the index would reach into an empty list.
    if (profile.grids.empty()) return std::nullopt;
    // A current grid past the end falls back to the last one: with 2 grids and currentGrid 3,
    // min(3, 1) picks grid 1.
    const MacroGrid& grid = profile.grids[std::min(profile.currentGrid, profile.grids.size() - 1)];
    // keyIndex comes from the touch position and is not bound to this grid's length, so a position
    // beyond its keys counts as no control.
    if (keyIndex >= grid.size()) return std::nullopt;
    const TeamsControl* control = grid[keyIndex].action.teamsControl();
    if (!control) return std::nullopt;
    switch (*control) {
        case TeamsControl::mute:
            return CallControl::of(CallControl::Kind::mic);
        case TeamsControl::camera:
            return CallControl::of(CallControl::Kind::camera);
        case TeamsControl::hand:
            return CallControl::of(CallControl::Kind::hand);
        case TeamsControl::leave:
            return CallControl::of(CallControl::Kind::leave);
    }
    return std::nullopt;
}

void HomeScreenPage::tap(TouchPoint at) {
    // A touch that hits no key gives no index and fires nothing.
    if (auto index = profiles_.activeProfile().keyIndex(at.x, at.y))
        keys_.fireMacroButton(static_cast<int>(*index));
}

void HomeScreenPage::sendHeldExtras(const DeviceScreen&) {
    images_.sendKeyImages(static_cast<int>(profiles_.activeProfile().currentGrid));
}

std::optional<uint32_t> HomeScreenPage::clockNode() const {
    return NodeId::homeClock;
}

std::vector<Frame> StocksScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                            const PageIndicator& indicator, WallTime, bool) {
    return grids_.makePatchFrames(
        {ScreenBuilder::stocksPage(stocks_.displayedQuotes(), clockText, indicator)});
}

void StocksScreenPage::built(const DeviceScreen&, WallTime) {
    // Posted rather than called, because refreshScreen runs built before it has queued the page.
    // Without a service a refresh finishes at once, and its redraw could then land in the middle
    // of that refresh. The lifetime check covers the page going away before the task runs.
    scheduler_.post([this, life = guard_.lifetime()] {
        if (life.alive()) refresh();
    });
}

std::optional<uint32_t> StocksScreenPage::clockNode() const {
    return NodeId::stocksClock;
}

void StocksScreenPage::refresh(std::function<void()> done) {
    // A second request does not wait for the one under way: its done runs immediately, and the
    // quotes may still be the old ones by then.
    if (stocks_.isRefreshing) {
        if (done) done();
        return;
    }
    stocks_.isRefreshing = true;
    stocks_.errorMessage.reset();
    // Reported after the flag is set and the old error cleared, so that whoever reads the store on
    // this signal sees both.
    stocks_.onChange();
    // The callback may run long after this call, so it owns done and carries a lifetime token next
    // to the raw this pointer.
    auto finish = [this, life = guard_.lifetime(),
                   done = std::move(done)](StockService::Lookups lookups) {
        // Nothing of the page may be touched once it is gone. The caller's done is not run in that
        // case either.
        if (life.expired()) return;
        // The page on the device shows the quotes as they were; a refresh
        // that changed none of them (the service unreachable, the market
        // closed) would send the same page again.
        const auto shown = stocks_.displayedQuotes();
        stocks_.apply(lookups, scheduler_.wallNow());
        if (stocks_.displayedQuotes() != shown) redraw();
        if (done) done();
    };
    // Without a service an empty result takes the same path as a real answer, so the store is
    // still updated and done still runs, all before refresh returns.
    if (!service_) {
        finish({});
        return;
    }
    service_->quotes(stocks_.symbols, std::move(finish));
}

void StocksScreenPage::redraw() {
    // Only the stocks page itself is sent here. Going through refreshScreen would run built again,
    // and that posts another refresh. If stocks is not on show, the composer renews the held copy
    // instead and this lambda does not run.
    composer_.redraw(DeviceScreen::stocks(), [this] {
        // Taken before makePatchFrames builds the page, as in refreshScreen, and handed to
        // sendPage as the spare number for removing the old page.
        const uint16_t seq = link_.takeSequence();
        const auto order = navigator_.screenOrder();
        auto ops = ScreenBuilder::stocksPage(
            stocks_.displayedQuotes(), ScreenBuilder::timeText(scheduler_.wallNow()),
            navigator_.pageIndicator(DeviceScreen::stocks(), order));
        composer_.sendPage(grids_.makePatchFrames({std::move(ops)}), seq);
    });
}

void StocksScreenPage::checkSymbol(int index) {
    // The sign is tested first, since a negative index cast to size_t would become a huge number.
    if (index < 0 || static_cast<size_t>(index) >= stocks_.symbols.size()) return;
    // Copied, because the lookup's callback needs the symbol later, when the slot may hold another
    // one.
    const std::string symbol = stocks_.symbols[static_cast<size_t>(index)];
    if (symbol.empty() || stocks_.checking.contains(symbol)) return;
    // Only notFound stops a new lookup. A symbol with any other recorded problem is tried again.
    if (auto problem = stocks_.problems.find(symbol);
        problem != stocks_.problems.end() && problem->second == StockStore::SymbolProblem::notFound)
        return;
    // A quote without a price does not count as known, so its symbol is still looked up.
    for (const StockQuote& quote : stocks_.quotes)
        if (quote.symbol == symbol && quote.price) return;
    if (!service_) return;

    // Marked as being checked before the lookup starts, which makes a repeated call for the same
    // symbol return early while the answer is pending.
    stocks_.beginCheck(symbol);
    service_->lookup(symbol, [this, life = guard_.lifetime(), symbol](StockService::Lookup lookup) {
        if (life.expired()) return;
        stocks_.finishCheck(symbol, lookup);
        // Unlike refresh, this redraws without comparing the quotes, so a failed lookup also leads
        // to a redraw.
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

std::optional<uint32_t> CalculatorScreenPage::clockNode() const {
    return NodeId::calculatorClock;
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
    // Runs after the page's frames are queued, so the backdrop follows the page it belongs to. A
    // held copy uses queueHeldBackdrop instead.
    if (nowPlaying_.shouldFetchArtwork(nowPlaying_.fields().nowPlaying)) nowPlaying_.sendBackdrop();
}

PagePress NowPlayingScreenPage::press(const TouchPayload& touch) {
    // beginDrag both tests the touch and starts the drag, so it must be called just once per
    // press.
    return nowPlaying_.beginDrag(touch) ? PagePress::held : PagePress::tracked;
}

void NowPlayingScreenPage::tap(TouchPoint at) {
    nowPlaying_.tap(at);
}

PageGuardPayload NowPlayingScreenPage::swipeGuard() const {
    return unswipedArea(NowPlayingGeometry::swipeGuard);
}

void NowPlayingScreenPage::sendHeldExtras(const DeviceScreen&) {
    nowPlaying_.queueHeldBackdrop();
}

std::optional<uint32_t> NowPlayingScreenPage::clockNode() const {
    return NodeId::nowPlayingClock;
}

std::vector<Frame> CallScreenPage::frames(const DeviceScreen&, const std::string& clockText,
                                          const PageIndicator& indicator, WallTime now, bool held) {
    return grids_.makePatchFrames(calls_.page(clockText, indicator, now, held));
}

void CallScreenPage::built(const DeviceScreen&, WallTime) {
    // These belong in built, not in frames: composing a held copy of the call page must not start
    // the timer or send icons.
    calls_.sendReactionIcons();
    calls_.startCallTimer();
}

PagePress CallScreenPage::press(const TouchPayload& touch) {
    // Without a call the controls may still be drawn, but a touch on them is only tracked.
    if (!teams_.state.inCall) return PagePress::tracked;
    auto control = calls_.controlAt(touch.x, touch.y);
    if (!control) return PagePress::tracked;
    calls_.beginCallHold(*control, std::nullopt);
    return PagePress::held;
}

PageGuardPayload CallScreenPage::swipeGuard() const {
    return unswipedArea(ScreenBuilder::callSwipeGuard);
}

std::optional<uint32_t> CallScreenPage::clockNode() const {
    return NodeId::callClock;
}

std::vector<Frame> CustomScreenPage::frames(const DeviceScreen& screen,
                                            const std::string& clockText,
                                            const PageIndicator& indicator, WallTime, bool) {
    const CustomScreen* custom = updates_.approvedScreen(screen.customID());
    // The screen is looked up by ID at each step, since approval can change between them. No
    // frames means there is no page to show; built and sent then do nothing as well.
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
    // Buttons are found in the layout kept by the updates object, so a tap before there is one has
    // nothing to hit.
    if (!layout) return;
    if (auto button = CustomScreenRenderer::buttonAt(at.x, at.y, layout->buttons))
        keys_.fireKey(button->action, button->title);
}

std::optional<uint32_t> CustomScreenPage::clockNode() const {
    return CustomScreenRenderer::kClockNode;
}

std::vector<Frame> ScreensaverScreenPage::frames(const DeviceScreen&, const std::string&,
                                                 const PageIndicator&, WallTime now, bool held) {
    // Returns before a sequence number is taken or the layout is asked for, which keeps pageFrames
    // free of side effects for this page.
    if (held) return {};
    if (auto layout = screensaver_.layout())
        return {layout->createPatch(link_.takeSequence(), now)};
    // Whole minutes, rounded down but at least 1: a timeout of 600 gives 10, 90 gives 1, and 30
    // would give 0 and is raised to 1.
    const int minutes =
        std::max(1, static_cast<int>(screensaver_.fields().screensaver.timeout / 60));
    return {ScreenBuilder::idlePage(link_.takeSequence(), now, minutes)};
}

void ScreensaverScreenPage::sent(const DeviceScreen&, WallTime now) {
    if (!screensaver_.photoLibrary().empty()) screensaver_.sendPhoto(now);
}

PagePress ScreensaverScreenPage::press(const TouchPayload&) {
    // The position is ignored, so the touch that wakes the device cannot also press something on
    // the page underneath.
    navigator_.dismissScreensaver();
    return PagePress::woke;
}

PageGuardPayload ScreensaverScreenPage::swipeGuard() const {
    // Covers the whole panel, so no part of it is left open to a swipe.
    return unswipedArea({0, 0, kPanelWidth, kPanelHeight});
}

// Over a photo only the overlay moves on (photoOnly has none); the idle page
// has its own clock. The chrome is not on show.
void ScreensaverScreenPage::minute(DeviceLink& link, WallTime now, bool) {
    if (auto layout = screensaver_.layout()) {
        if (auto update = layout->updatePatch(link.takeSequence(), now))
            link.enqueue({std::move(*update)});
    } else {
        link.enqueue({ScreenBuilder::screensaverClockFrame(link.takeSequence(), now)});
    }
}

// --- the composer

PageComposer::PageComposer(DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                           ProfileStore& profiles, StockStore& stocks, StockService* stockService,
                           ScreenNavigator& navigator, KeyGridPages& grids, PageImages& images,
                           CustomScreenUpdates& custom, NotificationToasts& toasts,
                           NowPlayingUpdates& nowPlaying, CallPageUpdates& calls,
                           DeviceScreensaver& screensaver, KeyPresses& keys, const TeamsCall& teams)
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
      home_(profiles, grids, images, keys, teams, calls),
      stocks_(scheduler, link, stocks, stockService, navigator, grids, *this),
      calculator_(grids, keys),
      nowPlayingPage_(grids, nowPlaying),
      call_(grids, calls, teams),
      customPage_(custom, images, keys),
      screensaver_(link, screensaver, navigator) {}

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
    // Reached only for a value outside the enumerators; home stands in so that a valid reference
    // is returned in every case.
    return home_;
}

std::vector<Frame> PageComposer::pageFrames(const DeviceScreen& screen,
                                            const std::string& clockText) {
    const PageIndicator indicator = navigator_.pageIndicator(screen, navigator_.screenOrder());
    // The last argument marks the page as held. Neither built nor sent is called, so no lookup,
    // timer or image transfer starts for a page that is not on show.
    return page(screen.kind()).frames(screen, clockText, indicator, scheduler_.wallNow(), true);
}

void PageComposer::refreshScreen(const std::vector<PageSlot>& neighbours,
                                 const std::vector<PageSlot>& grids) {
    nowPlaying_.dropSeek();
    // Must come before the active screen and the order are read below, as it may move the device
    // to another screen: the one to return to after a call, or home if none is set.
    navigator_.settle(calls_.fields().callReturnScreen.value_or(DeviceScreen::home()));

    // Reserved before the page takes numbers for its own frames, so a separate removal of the old
    // page is numbered ahead of them.
    const uint16_t pageSequence = link_.takeSequence();
    const WallTime now = scheduler_.wallNow();
    const std::string clockText = ScreenBuilder::timeText(now);
    state_.clock.advance(now);  // the tick need not draw this minute again
    const auto order = navigator_.screenOrder();
    // Kept for customScreensChanged, which compares it with the new order to tell whether pages
    // came or went.
    renderedPageCount_ = order.size();
    custom_.pageReplaced();

    // A copy, so the whole refresh keeps to one screen even if a step below changes the active
    // one.
    const DeviceScreen shown = navigator_.fields().activeScreen;
    ScreenPage& shownPage = page(shown.kind());
    std::vector<Frame> frames =
        shownPage.frames(shown, clockText, navigator_.pageIndicator(shown, order), now, false);
    shownPage.built(shown, now);
    state_.onChange();

    sendChromeHeader(clockText);
    sendPage(std::move(frames), pageSequence);
    if (state_.session.chrome.isOn) {
        link_.enqueue(
            {Frame{link_.takeSequence(),
                   DeviceChrome::pageIndicator(shown, order, state_.session.paging.generation)}});
    }
    // A page without key grids reports a count of 0 rather than sending nothing, which replaces
    // the count of the page before: with 3 grids, home sends 3 and the calculator sends 0.
    if (state_.session.paging.holdsGrids) {
        const MacroProfile& profile = profiles_.activeProfile();
        const size_t gridCount = shownPage.hasKeyGrids() ? profile.grids.size() : 0;
        link_.enqueue({Frame{link_.takeSequence(),
                             GridIndicatorPayload{static_cast<uint16_t>(gridCount),
                                                  static_cast<uint16_t>(profile.currentGrid),
                                                  state_.session.paging.generation}}});
    }
    custom_.scheduleAnimation();
    // Images are sent after the page is queued, and before the neighbour slots, so the page on
    // show comes first.
    shownPage.sent(shown, now);
    custom_.syncDataSources();

    if (state_.session.paging.isOn) {
        PageGuardPayload guard = shownPage.swipeGuard();
        // The page knows only its area. Slot and generation are set here because the same guard
        // function serves held slots too.
        guard.slot = PageSlot::current;
        guard.gen = state_.session.paging.generation;
        link_.enqueue({Frame{link_.takeSequence(), guard}});
        for (PageSlot slot : neighbours) images_.sendHeldPage(slot);
        for (PageSlot slot : grids) images_.sendHeldGrid(slot);
    }
}

void PageComposer::redraw(const DeviceScreen& screen, const std::function<void()>& drawShown) {
    // The caller's drawing is for the page on show only. For any other screen the held copy is
    // renewed, and what the caller passed is dropped.
    if (navigator_.fields().activeScreen == screen)
        drawShown();
    else
        images_.refreshHeldPage(screen);
}

PagePress PageComposer::press(const TouchPayload& touch) {
    return page(navigator_.fields().activeScreen.kind()).press(touch);
}

void PageComposer::tap(TouchPoint at) {
    page(navigator_.fields().activeScreen.kind()).tap(at);
}

void PageComposer::minute(WallTime now) {
    const std::string text = ScreenBuilder::timeText(now);
    const uint16_t gen = state_.session.paging.generation;
    // No operations means the chrome has no clock text to change, and then no sequence number is
    // used.
    if (auto ops = state_.session.chrome.clockOps(text); !ops.empty())
        link_.enqueue(
            {Frame{link_.takeSequence(), PagePatchPayload{PageSlot::chrome, gen, std::move(ops)}}});

    page(navigator_.fields().activeScreen.kind()).minute(link_, now, state_.session.chrome.isOn);

    // Held pages carry clocks of their own only while the chrome is off; with it on, the one patch
    // above is enough.
    if (!state_.session.paging.isOn || state_.session.chrome.isOn) return;
    for (PageSlot slot : neighbourSlots) {
        const auto& held = slot == PageSlot::previous ? state_.session.paging.previous
                                                      : state_.session.paging.next;
        // An empty slot is skipped, and so is a page without a clock node, such as the
        // screensaver.
        if (!held) continue;
        if (auto node = page(held->kind()).clockNode()) {
            link_.enqueue({Frame{link_.takeSequence(),
                                 PagePatchPayload{slot, gen, {PatchOp::setText(*node, text)}}}});
        }
    }
}

void PageComposer::sendChromeHeader(const std::string& clockText) {
    auto ops = state_.session.chrome.takeOps(navigator_.fields().activeScreen, clockText);
    // takeOps hands over what is due, so a header that needs nothing causes neither a state change
    // nor a frame.
    if (ops.empty()) return;
    state_.onChange();
    link_.enqueue({Frame{
        link_.takeSequence(),
        PagePatchPayload{PageSlot::chrome, state_.session.paging.generation, std::move(ops)}}});
}

void PageComposer::sendPage(std::vector<Frame> frames, uint16_t spareSequence) {
    // The flag is read here before it is set below, so the first page after a connection is still
    // composed for a device that holds none.
    link_.enqueue(ScreenBuilder::pageReplacementFrames(std::move(frames), spareSequence,
                                                       state_.session.deviceHoldsScreen));
    // Without a port nothing can have reached the device, so the flag stays as it was.
    if (state_.serialPort) state_.session.deviceHoldsScreen = true;
    // Comes last, because the new page replaces what was on the panel and would otherwise cover a
    // toast.
    toasts_.putOnTop();
}

void PageComposer::customScreensChanged() {
    // The navigator is told first, even with no compatible device, since the active screen and the
    // order read below depend on it.
    navigator_.customScreensChanged();
    if (!state_.state.isCompatible()) return;
    const DeviceScreen& active = navigator_.fields().activeScreen;
    // The active custom screen may itself have changed or gone; a full refresh settles that as
    // well.
    if (active.isCustom()) {
        refreshScreen();
        return;
    }
    // A changed count alters the page indicator, so the page is drawn whole: with 4 pages drawn
    // and one more screen approved, 5 differs from 4. The screensaver is left undisturbed, and
    // only the held pages are renewed below.
    if (active != DeviceScreen::screensaver() &&
        navigator_.screenOrder().size() != renderedPageCount_) {
        refreshScreen();
        return;
    }
    if (state_.session.paging.isOn) {
        images_.sendHeldPage(PageSlot::previous);
        images_.sendHeldPage(PageSlot::next);
    }
}

void PageComposer::customSheetsChanged(const std::set<std::string>& screenIDs) {
    const DeviceScreen& active = navigator_.fields().activeScreen;
    // Sheets of screens not on show need nothing here; their images are sent when such a screen is
    // next drawn.
    if (state_.state.isCompatible() && active.isCustom() && screenIDs.contains(active.customID()))
        refreshScreen();
}

void PageComposer::scheduleHomeRefresh() {
    grids_.setHomeRefresh(scheduler_.after(kHomeRefreshDelay, [this, life = guard_.lifetime()] {
        // Tested when the delay ends, not when it starts, as the composer or the connection may be
        // gone 300 ms later.
        if (life.expired() || !state_.state.isCompatible()) return;
        redraw(DeviceScreen::home(), [this] { refreshScreen(); });
    }));
}

}  // namespace tarn
