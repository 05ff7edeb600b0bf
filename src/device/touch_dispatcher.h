#pragma once
// Turns the device's touches into one outcome per touch (swallowed while the
// computer is locked with the screensaver on lock, the toast dismissed, the
// screensaver woken, a page or grid turned, a seek or volume drag, a held call
// control, or a tap on the page on show), and follows the page turns a device
// paging by itself reports: the page or grid it moved to becomes the app's,
// queued frames of an older paging generation are dropped, and only the
// neighbour slot that became free is filled again. Main thread only; a
// collaborator of the device manager over its state.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/key_presses.h"
#include "macros/profile_store.h"
#include "media/system_volume.h"
#include "media/teams_call.h"
#include "screens/custom_screen_renderer.h"

namespace tarn {

class TouchDispatcher {
public:
    // The rest of the manager, as touches reach it. Any may be empty.
    struct Sources {
        std::function<void(const DeviceScreen&)> show;
        std::function<void()> dismissScreensaver;
        std::function<std::vector<DeviceScreen>()> screenOrder;
        std::function<std::string(const DeviceScreen&)> screenTitle;
        // Redraws the page on show, sending these neighbour pages and grids again.
        std::function<void(std::vector<PageSlot> neighbours, std::vector<PageSlot> grids)>
            refreshScreen;
        std::function<void(int step)> turnGrid;
        std::function<void()> dismissToast;
        // The button of the custom screen on show under the point.
        std::function<std::optional<CustomScreenRenderer::Button>(uint16_t x, uint16_t y)>
            customButtonAt;
        std::function<void(MediaControl)> mediaControl;
        // Every later event of a seek drag, a volume drag or a held call control.
        std::function<void(const TouchPayload&)> scrubSeek;
        std::function<void(const TouchPayload&)> dragVolume;
        std::function<void(const ScreenBuilder::CallControl&)> beginCallHold;
        std::function<void(const ScreenBuilder::CallControl&, const TouchPayload&)>
            handleCallButton;
        std::function<void()> endCallHold;
    };

    // The node the toast hangs from on every page.
    static constexpr uint32_t toastNode = 9000;

    TouchDispatcher(DeviceState& state, const Clock& clock, DeviceLink& link,
                    ProfileStore& profiles, KeyPresses& keys, SystemVolume& volume,
                    const TeamsCall& teams, Sources sources)
        : state_(state),
          clock_(clock),
          link_(link),
          profiles_(profiles),
          keys_(keys),
          volume_(volume),
          teams_(teams),
          sources_(std::move(sources)) {}

    void handleTouch(const TouchPayload& touch);
    void handlePageTurn(const PageTurnPayload& turn);

private:
    bool handleHeld(const TouchPayload& touch);
    void handleDown(const TouchPayload& touch);
    void tap(TouchPoint at);
    void act(const TouchTracker::Gesture& gesture);
    void tapNowPlaying(TouchPoint at);
    // Drops queued page frames that another paging generation addressed.
    void dropStaleFrames();
    void removeToastFrom(PageSlot slot);
    void stampInteraction() { state_.screensaver.lastInteraction = clock_.wallNow(); }
    std::optional<ScreenBuilder::CallControl> homeTeamsControl(size_t keyIndex) const;

    DeviceState& state_;
    const Clock& clock_;
    DeviceLink& link_;
    ProfileStore& profiles_;
    KeyPresses& keys_;
    SystemVolume& volume_;
    const TeamsCall& teams_;
    Sources sources_;
};

}  // namespace tarn
