#pragma once
// Turns the device's touches into one outcome per touch (swallowed while the
// computer is locked with the screensaver on lock, the toast dismissed, the
// screensaver woken, a page or grid turned, a press the page on show takes
// (a seek or volume drag, a held call control), or a tap on it), and follows
// the page turns a device paging by itself reports: the page or grid it moved
// to becomes the app's, queued frames of an older paging generation are
// dropped, and only the neighbour slot that became free is filled again. Main thread only; a
// collaborator of the device manager over its state.
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/call_touches.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/key_grid_pages.h"
#include "device/notification_toasts.h"
#include "device/now_playing_touches.h"
#include "device/screen_navigator.h"
#include "device/screen_page.h"
#include "device/screen_refresh.h"
#include "device/screensaver_watch.h"
#include "device/touch_tracker.h"
#include "macros/profile_store.h"

namespace tarn {

class TouchDispatcher final : public DeviceFeature {
public:
    TouchDispatcher(DeviceState& state, const Clock& clock, DeviceLink& link,
                    ProfileStore& profiles, PageTouches& page, ScreenNavigator& navigator,
                    ScreenRefresh& screen, KeyGridPages& grids, NotificationToasts& toasts,
                    NowPlayingTouches& nowPlaying, CallTouches& calls,
                    ScreensaverWatch& screensaver)
        : state_(state),
          clock_(clock),
          link_(link),
          profiles_(profiles),
          page_(page),
          navigator_(navigator),
          screen_(screen),
          grids_(grids),
          toasts_(toasts),
          nowPlaying_(nowPlaying),
          calls_(calls),
          screensaver_(screensaver) {}

    void takeTouch(const TouchPayload& touch) override { handleTouch(touch); }
    void takePageTurn(const PageTurnPayload& turn) override { handlePageTurn(turn); }

    void handleTouch(const TouchPayload& touch);
    void handlePageTurn(const PageTurnPayload& turn);

private:
    bool handleHeld(const TouchPayload& touch);
    void handleDown(const TouchPayload& touch);
    void act(const TouchTracker::Gesture& gesture);
    // Drops queued page frames that another paging generation addressed.
    void dropStaleFrames();
    void removeToastFrom(PageSlot slot);
    void stampInteraction() { screensaver_.noteInteraction(clock_.wallNow()); }

    DeviceState& state_;
    const Clock& clock_;
    DeviceLink& link_;
    ProfileStore& profiles_;
    PageTouches& page_;
    ScreenNavigator& navigator_;
    ScreenRefresh& screen_;
    KeyGridPages& grids_;
    NotificationToasts& toasts_;
    NowPlayingTouches& nowPlaying_;
    CallTouches& calls_;
    ScreensaverWatch& screensaver_;
    // The pending tap or swipe.
    TouchTracker touches_;
};

}  // namespace tarn
