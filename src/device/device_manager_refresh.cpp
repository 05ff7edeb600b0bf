// The device manager's page refresh: the whole page of the active screen with
// what belongs to it, the pages a device paging by itself holds beside it,
// and the handlers that redraw after the custom screens, their sprite sheets
// or the macro profiles changed.
#include <algorithm>
#include <cmath>

#include "device/device_manager.h"
#include "pages/calculator_state.h"
#include "pages/clock_pages.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "pages/stocks_page.h"
#include "screens/custom_screen_renderer.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Wait between a call of scheduleHomeRefresh and the redraw it leads to.
constexpr Duration kHomeRefreshDelay = 300ms;

}  // namespace

// Builds the frames of one screen and queues nothing itself; refreshScreen draws the active page
// with held false, and pageFrames asks for a page to keep beside it with held true. An empty
// result means there is nothing to draw, as for a custom screen that is not approved.
std::vector<Frame> DeviceManager::buildPage(const DeviceScreen& screen,
                                            const std::string& clockText, WallTime now, bool held) {
    const PageIndicator indicator = navigator_.pageIndicator(screen, navigator_.screenOrder());
    switch (screen.kind()) {
        case DeviceScreen::Kind::home: {
            const int grid = static_cast<int>(services_.profiles.activeProfile().currentGrid);
            auto groups = homeGridPatches(grid, clockText, indicator);
            return makePatchFrames({groups.begin(), groups.end()});
        }
        case DeviceScreen::Kind::stocks:
            return makePatchFrames({ScreenBuilder::stocksPage(services_.stocks.displayedQuotes(),
                                                              clockText, indicator)});
        case DeviceScreen::Kind::calculator:
            return makePatchFrames(
                ScreenBuilder::calculatorPage(state_.calculator, clockText, indicator));
        case DeviceScreen::Kind::nowPlaying:
            return makePatchFrames({nowPlaying_.page(clockText, indicator, held)});
        case DeviceScreen::Kind::call:
            return makePatchFrames(calls_.page(clockText, indicator, now, held));
        case DeviceScreen::Kind::custom: {
            const CustomScreen* custom = customUpdates_.approvedScreen(screen.customID());
            if (!custom) return {};
            return customUpdates_.pageFrames(*custom, clockText, indicator);
        }
        case DeviceScreen::Kind::screensaver: {
            // The screensaver has no held form, so this leaves before a sequence number is taken.
            if (held) return {};
            if (auto layout = screensaver_.layout())
                return {layout->createPatch(takeSequence(), now)};
            // The time-out is in seconds and the idle page takes whole minutes, cut off and raised
            // to at least 1: 90 s gives 1, 150 s gives 2, and 30 s gives 0 and so 1.
            const int minutes = std::max(1, static_cast<int>(state_.screensaver.timeout / 60));
            return {ScreenBuilder::idlePage(takeSequence(), now, minutes)};
        }
    }
    return {};
}

// Passes held as true, so the result is empty for the screensaver and the page is built with the
// time of this call.
std::vector<Frame> DeviceManager::pageFrames(const DeviceScreen& screen,
                                             const std::string& clockText) {
    return buildPage(screen, clockText, services_.scheduler.wallNow(), true);
}

// Redraws the active screen in a fixed order: correct the active screen if it can no longer be
// shown, build its frames, update the state, then queue header, page, indicators, images and last
// the held pages and grids.
void DeviceManager::refreshScreen(const std::vector<PageSlot>& neighbours,
                                  const std::vector<PageSlot>& grids) {
    state_.scrubFraction.reset();
    DeviceScreen& active = state_.activeScreen;
    // The call page does not outlive the call. Active is a reference, so the assignment changes
    // state_.activeScreen itself, and lastInteractiveScreen follows if it named the call page too.
    if (active == DeviceScreen::call() && !services_.teamsCall->state.inCall) {
        active = state_.callReturnScreen.value_or(DeviceScreen::home());
        if (state_.lastInteractiveScreen == DeviceScreen::call())
            state_.lastInteractiveScreen = active;
    }
    // Checked after the call page, because callReturnScreen may itself be a custom screen that has
    // lost its approval; that case ends on the home page as well.
    if (active.isCustom() && !customUpdates_.approvedScreen(active.customID())) {
        active = DeviceScreen::home();
        state_.lastInteractiveScreen = DeviceScreen::home();
    }

    // Taken before buildPage takes any numbers of its own; sendPage passes it on as the spare one.
    const uint16_t pageSequence = takeSequence();
    const WallTime now = services_.scheduler.wallNow();
    const std::string clockText = ScreenBuilder::timeText(now);
    state_.clock.advance(now);  // the tick need not draw this minute again
    const auto order = navigator_.screenOrder();
    // customScreensChanged compares this count with the current order to tell whether pages were
    // added or removed since the last drawing.
    state_.renderedPageCount = order.size();
    state_.customLayout.reset();

    // A copy, not the reference: the steps below keep to the screen the frames were built for,
    // even if a callback such as onChange changes the active screen.
    const DeviceScreen shown = active;
    std::vector<Frame> frames = buildPage(shown, clockText, now, false);

    const Lifetime life = guard_.lifetime();
    const CustomScreen* custom =
        shown.isCustom() ? customUpdates_.approvedScreen(shown.customID()) : nullptr;
    switch (shown.kind()) {
        case DeviceScreen::Kind::stocks:
            // The posted task may run after the manager is gone, so it checks the lifetime token
            // before it touches any member.
            services_.scheduler.post([this, life] {
                if (life.alive()) refreshStocks();
            });
            break;
        case DeviceScreen::Kind::nowPlaying:
            nowPlaying_.drawn();
            break;
        case DeviceScreen::Kind::call:
            calls_.sendReactionIcons();
            calls_.startCallTimer();
            break;
        case DeviceScreen::Kind::custom:
            if (custom) customUpdates_.drawn(*custom, now);
            break;
        default:
            break;
    }
    state_.onChange();

    sendChromeHeader(clockText);
    sendPage(std::move(frames), pageSequence);
    // The indicator uses the order read above, the same one that set renderedPageCount.
    if (state_.chrome.isOn) {
        enqueue({Frame{takeSequence(),
                       DeviceChrome::pageIndicator(shown, order, state_.paging.generation)}});
    }
    if (state_.paging.holdsGrids) {
        const MacroProfile& profile = services_.profiles.activeProfile();
        // Away from the home page the count is sent as 0. A profile with three grids and the
        // second one current sends 3 and 1 on the home page, but 0 and 1 on any other.
        const size_t gridCount = shown == DeviceScreen::home() ? profile.grids.size() : 0;
        enqueue(
            {Frame{takeSequence(), GridIndicatorPayload{static_cast<uint16_t>(gridCount),
                                                        static_cast<uint16_t>(profile.currentGrid),
                                                        state_.paging.generation}}});
    }
    customUpdates_.scheduleAnimation();

    // Images and sprite sheets are queued here, behind the frames of the page they belong to; the
    // switch above ran before the page was queued.
    switch (shown.kind()) {
        case DeviceScreen::Kind::nowPlaying:
            if (nowPlaying_.shouldFetchArtwork(state_.nowPlaying)) nowPlaying_.sendBackdrop();
            break;
        case DeviceScreen::Kind::screensaver:
            // With an empty library the idle page from buildPage stays as it is.
            if (!photoLibrary().empty()) screensaver_.sendPhoto(now);
            break;
        case DeviceScreen::Kind::home:
            sendKeyImages(static_cast<int>(services_.profiles.activeProfile().currentGrid));
            break;
        case DeviceScreen::Kind::custom:
            if (custom) sendSpriteSheets(*custom);
            break;
        default:
            break;
    }
    customUpdates_.syncDataSources();

    if (state_.paging.isOn) {
        // The guard names the page just queued, by slot and generation, and goes out before the
        // held pages. Without paging neither the guard nor the neighbours are sent.
        PageGuardPayload guard = PageImages::guardRect(shown);
        guard.slot = PageSlot::current;
        guard.gen = state_.paging.generation;
        enqueue({Frame{takeSequence(), guard}});
        for (PageSlot slot : neighbours) sendHeldPage(slot);
        for (PageSlot slot : grids) sendHeldGrid(slot);
    }
}

// Sends the header operations that the chrome hands out for this screen and time. An empty list
// ends here, before a sequence number is used or a change is reported.
void DeviceManager::sendChromeHeader(const std::string& clockText) {
    auto ops = state_.chrome.takeOps(state_.activeScreen, clockText);
    if (ops.empty()) return;
    state_.onChange();
    enqueue({Frame{takeSequence(),
                   PagePatchPayload{PageSlot::chrome, state_.paging.generation, std::move(ops)}}});
}

void DeviceManager::sendPage(std::vector<Frame> frames, uint16_t spareSequence) {
    enqueue(ScreenBuilder::pageReplacementFrames(std::move(frames), spareSequence,
                                                 state_.deviceHoldsScreen));
    // Set after the frames were built with the old value, and just when a serial port is open;
    // without one the flag keeps its value.
    if (state_.serialPort) state_.deviceHoldsScreen = true;
    // The page was queued a moment ago, so a toast still in the state is put on again after it.
    if (state_.toast) toasts_.put(*state_.toast);
}

void DeviceManager::customScreensChanged() {
    std::set<std::string> ids;
    for (const CustomScreen& screen : services_.customScreens.screens()) ids.insert(screen.id);
    services_.screenData->prune(ids);
    const DeviceScreen& last = state_.lastInteractiveScreen;
    // Done before the connection check, so the remembered screen is corrected without a device
    // too.
    if (last.isCustom() && !customUpdates_.approvedScreen(last.customID())) {
        state_.lastInteractiveScreen = DeviceScreen::home();
        state_.onChange();
    }
    if (!state_.state.isCompatible()) return;
    const DeviceScreen& active = state_.activeScreen;
    // refreshScreen also covers the loss of approval of the shown screen, by going home.
    if (active.isCustom()) {
        refreshScreen();
        return;
    }
    // A different number of pages, say 7 after 6 were drawn, needs a full refresh for the new page
    // indicator. With an equal number it is enough to send the two held neighbours again.
    if (active != DeviceScreen::screensaver() &&
        navigator_.screenOrder().size() != state_.renderedPageCount) {
        refreshScreen();
        return;
    }
    if (state_.paging.isOn) {
        sendHeldPage(PageSlot::previous);
        sendHeldPage(PageSlot::next);
    }
}

void DeviceManager::customSheetsChanged(const std::set<std::string>& screenIDs) {
    const DeviceScreen& active = state_.activeScreen;
    if (state_.state.isCompatible() && active.isCustom() && screenIDs.contains(active.customID()))
        refreshScreen();
}

// Connection and active screen are read when the delay ends, not when it starts. If the user has
// left the home page by then, its held copy is refreshed and the shown page stays untouched.
void DeviceManager::scheduleHomeRefresh() {
    state_.homeRefreshTask =
        services_.scheduler.after(kHomeRefreshDelay, [this, life = guard_.lifetime()] {
            if (life.expired() || !state_.state.isCompatible()) return;
            if (state_.activeScreen == DeviceScreen::home())
                refreshScreen();
            else
                pageImages_.refreshHeldPage(DeviceScreen::home());
        });
}

}  // namespace tarn
