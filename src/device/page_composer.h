#pragma once
// Composes the device's pages: the whole page of the screen on show with what
// belongs to it, the pages a device paging by itself holds beside it, the
// redraws after the custom screens, their sprite sheets or the macro profiles
// changed, the clocks at each new minute, and the presses and taps on the
// page on show. What one kind of page does is its own ScreenPage object.
// Main thread only; a collaborator of the device manager over its state.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "device/call_page_updates.h"
#include "device/custom_screen_updates.h"
#include "device/device_link.h"
#include "device/device_screensaver.h"
#include "device/device_state.h"
#include "device/key_grid_pages.h"
#include "device/key_presses.h"
#include "device/notification_toasts.h"
#include "device/now_playing_updates.h"
#include "device/page_images.h"
#include "device/screen_navigator.h"
#include "device/screen_page.h"
#include "device/screen_refresh.h"
#include "info/stock_service.h"
#include "info/stock_store.h"
#include "macros/profile_store.h"

namespace tarn {

class PageComposer;

// The macro keys of the active profile's current grid, with their images.
// During a call a Teams key is held like the call page's control.
class HomeScreenPage final : public ScreenPage {
public:
    HomeScreenPage(ProfileStore& profiles, KeyGridPages& grids, PageImages& images,
                   KeyPresses& keys, const TeamsCall& teams, CallTouches& calls)
        : profiles_(profiles),
          grids_(grids),
          images_(images),
          keys_(keys),
          teams_(teams),
          calls_(calls) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void sent(const DeviceScreen& screen, WallTime now) override;
    PagePress press(const TouchPayload& touch) override;
    void tap(TouchPoint at) override;
    void sendHeldExtras(const DeviceScreen& screen) override;
    bool hasKeyGrids() const override { return true; }
    std::optional<uint32_t> clockNode() const override;

private:
    // The call control of a Teams key of the current grid.
    std::optional<ScreenBuilder::CallControl> teamsControl(size_t keyIndex) const;

    ProfileStore& profiles_;
    KeyGridPages& grids_;
    PageImages& images_;
    KeyPresses& keys_;
    const TeamsCall& teams_;
    CallTouches& calls_;
};

// The quotes, refreshed one lookup at a time: on show, in the stock pass and
// on the user's asking.
class StocksScreenPage final : public ScreenPage {
public:
    StocksScreenPage(Scheduler& scheduler, DeviceLink& link, StockStore& stocks,
                     StockService* service, const ScreenNavigator& navigator, KeyGridPages& grids,
                     PageComposer& composer)
        : scheduler_(scheduler),
          link_(link),
          stocks_(stocks),
          service_(service),
          navigator_(navigator),
          grids_(grids),
          composer_(composer) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void built(const DeviceScreen& screen, WallTime now) override;
    std::optional<uint32_t> clockNode() const override;

    // One refresh at a time, then the page redrawn when a quote it shows changed.
    void refresh(std::function<void()> done = {});
    // The page on show drawn again whole, or its held copy.
    void redraw();
    // Looks up one slot's symbol unless it is known, not found or being checked.
    void checkSymbol(int index);

private:
    Scheduler& scheduler_;
    DeviceLink& link_;
    StockStore& stocks_;
    StockService* service_;
    const ScreenNavigator& navigator_;
    KeyGridPages& grids_;
    PageComposer& composer_;
    LifetimeGuard guard_;
};

class CalculatorScreenPage final : public ScreenPage {
public:
    CalculatorScreenPage(KeyGridPages& grids, KeyPresses& keys) : grids_(grids), keys_(keys) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void tap(TouchPoint at) override;
    std::optional<uint32_t> clockNode() const override;

private:
    KeyGridPages& grids_;
    KeyPresses& keys_;
};

class NowPlayingScreenPage final : public ScreenPage {
public:
    NowPlayingScreenPage(KeyGridPages& grids, NowPlayingUpdates& nowPlaying)
        : grids_(grids), nowPlaying_(nowPlaying) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void built(const DeviceScreen& screen, WallTime now) override;
    void sent(const DeviceScreen& screen, WallTime now) override;
    // A touch on the seek bar or the volume track starts a drag.
    PagePress press(const TouchPayload& touch) override;
    void tap(TouchPoint at) override;
    PageGuardPayload swipeGuard() const override;
    // The backdrop, when the device lacks the current one.
    void sendHeldExtras(const DeviceScreen& screen) override;
    std::optional<uint32_t> clockNode() const override;

private:
    KeyGridPages& grids_;
    NowPlayingUpdates& nowPlaying_;
};

class CallScreenPage final : public ScreenPage {
public:
    CallScreenPage(KeyGridPages& grids, CallPageUpdates& calls, const TeamsCall& teams)
        : grids_(grids), calls_(calls), teams_(teams) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void built(const DeviceScreen& screen, WallTime now) override;
    // During a call a touch on a control holds it.
    PagePress press(const TouchPayload& touch) override;
    PageGuardPayload swipeGuard() const override;
    std::optional<uint32_t> clockNode() const override;

private:
    KeyGridPages& grids_;
    CallPageUpdates& calls_;
    const TeamsCall& teams_;
};

// An approved custom screen; none is drawn for one that is gone or unapproved.
class CustomScreenPage final : public ScreenPage {
public:
    CustomScreenPage(CustomScreenUpdates& updates, PageImages& images, KeyPresses& keys)
        : updates_(updates), images_(images), keys_(keys) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void built(const DeviceScreen& screen, WallTime now) override;
    void sent(const DeviceScreen& screen, WallTime now) override;
    void tap(TouchPoint at) override;
    std::optional<uint32_t> clockNode() const override;

private:
    CustomScreenUpdates& updates_;
    PageImages& images_;
    KeyPresses& keys_;
};

// The photo on show with its overlay, or the idle clock; never held. Its
// clock is the overlay's, not a status bar's.
class ScreensaverScreenPage final : public ScreenPage {
public:
    ScreensaverScreenPage(DeviceLink& link, DeviceScreensaver& screensaver,
                          ScreenNavigator& navigator)
        : link_(link), screensaver_(screensaver), navigator_(navigator) {}
    std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                              const PageIndicator& indicator, WallTime now, bool held) override;
    void sent(const DeviceScreen& screen, WallTime now) override;
    // A touch only wakes the page it covers.
    PagePress press(const TouchPayload& touch) override;
    PageGuardPayload swipeGuard() const override;
    std::optional<uint32_t> clockNode() const override { return std::nullopt; }
    void minute(DeviceLink& link, WallTime now, bool chromeOn) override;

private:
    DeviceLink& link_;
    DeviceScreensaver& screensaver_;
    ScreenNavigator& navigator_;
};

class PageComposer final : public ScreenRefresh, public PageImages::HeldPages, public PageTouches {
public:
    // Every part is only kept here: the composer may be made before them.
    PageComposer(DeviceState& state, Scheduler& scheduler, DeviceLink& link, ProfileStore& profiles,
                 StockStore& stocks, StockService* stockService, ScreenNavigator& navigator,
                 KeyGridPages& grids, PageImages& images, CustomScreenUpdates& custom,
                 NotificationToasts& toasts, NowPlayingUpdates& nowPlaying, CallPageUpdates& calls,
                 DeviceScreensaver& screensaver, KeyPresses& keys, const TeamsCall& teams);
    PageComposer(const PageComposer&) = delete;
    PageComposer& operator=(const PageComposer&) = delete;

    // The whole page of the active screen, after the navigator has put it
    // right (the call page without a call, a custom screen that is gone or
    // unapproved), in this order: the chrome, the page (with the toast on
    // top), the page indicator, the grid indicator, the page's images, and,
    // while the device pages by itself, the page guard and the given
    // neighbour slots and grid slots.
    using ScreenRefresh::refreshScreen;
    void refreshScreen(const std::vector<PageSlot>& neighbours,
                       const std::vector<PageSlot>& grids) override;
    void redraw(const DeviceScreen& screen, const std::function<void()>& drawShown) override;
    // The frames of a screen's whole page without side effects; none for the
    // screensaver or a custom screen that is gone or unapproved.
    std::vector<Frame> pageFrames(const DeviceScreen& screen,
                                  const std::string& clockText) override;
    void sendHeldExtras(const DeviceScreen& screen) override {
        page(screen.kind()).sendHeldExtras(screen);
    }
    // Nothing is guarded in a slot without a page.
    PageGuardPayload swipeGuard(const std::optional<DeviceScreen>& screen) override {
        return screen ? page(screen->kind()).swipeGuard() : PageGuardPayload{};
    }
    PagePress press(const TouchPayload& touch) override;
    void tap(TouchPoint at) override;
    bool hasKeyGrids() override { return hasKeyGrids(navigator_.fields().activeScreen); }
    bool hasKeyGrids(const DeviceScreen& screen) override {
        return page(screen.kind()).hasKeyGrids();
    }

    // A new minute began: the chrome's clock, the page on show's and, while
    // the device pages by itself without its chrome, the neighbours' follow.
    void minute(WallTime now);

    // The status bar in the chrome slot, when it needs sending.
    void sendChromeHeader(const std::string& clockText);
    // The frames replace the device's page (node 100 removed first, inside
    // the first patch or under spareSequence); a toast up goes on top again.
    void sendPage(std::vector<Frame> frames, uint16_t spareSequence);

    // The custom screens changed: the page or the held pages follow.
    void customScreensChanged();
    void customSheetsChanged(const std::set<std::string>& screenIDs);
    // Redraws home (or its held copy) 300 ms after the last profile change.
    void scheduleHomeRefresh();

    // The object of one kind of page.
    ScreenPage& page(DeviceScreen::Kind kind);
    StocksScreenPage& stocks() { return stocks_; }
    // Pages in the swipe order when a page was last drawn whole: home,
    // stocks, calculator and Now Playing at first.
    size_t renderedPageCount() const { return renderedPageCount_; }

private:
    DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    ProfileStore& profiles_;
    ScreenNavigator& navigator_;
    KeyGridPages& grids_;
    PageImages& images_;
    CustomScreenUpdates& custom_;
    NotificationToasts& toasts_;
    NowPlayingUpdates& nowPlaying_;
    const CallPageUpdates& calls_;
    HomeScreenPage home_;
    StocksScreenPage stocks_;
    CalculatorScreenPage calculator_;
    NowPlayingScreenPage nowPlayingPage_;
    CallScreenPage call_;
    CustomScreenPage customPage_;
    ScreensaverScreenPage screensaver_;
    size_t renderedPageCount_ = 4;
    LifetimeGuard guard_;
};

}  // namespace tarn
