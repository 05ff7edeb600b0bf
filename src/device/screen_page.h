#pragma once
// One kind of page as the page composer draws it, and all it does besides
// the composer's common part: its frames, what follows when it was built to
// be sent whole and once its frames are queued, what a press and a tap on it
// do, where the device starts no swipe on it, what a neighbour slot holding
// it needs besides its frames, its status-bar clock and its minute. A new
// kind of page is one such object. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/touch_tracker.h"
#include "link/frame.h"
#include "pages/device_screen.h"
#include "pages/page_indicator.h"

namespace tarn {

class DeviceLink;

// What a touch going down on the page on show began.
enum class PagePress {
    tracked,  // nothing yet: the touch tracker follows it to a tap or a swipe
    held,     // a drag or a hold that the page follows itself
    woke,     // the page gave way to the one it covered; the release presses nothing
};

// The page on show as the touches meet it.
class PageTouches {
public:
    virtual PagePress press(const TouchPayload& touch) = 0;
    // A tap, wherever the touch went down and came up.
    virtual void tap(TouchPoint at) = 0;
    // Vertical swipes on it turn its key grids.
    virtual bool hasKeyGrids() = 0;

protected:
    ~PageTouches() = default;
};

class ScreenPage {
public:
    // The whole page; held: for a neighbour slot of a device paging by
    // itself, without side effects. None when there is nothing to draw.
    virtual std::vector<Frame> frames(const DeviceScreen& screen, const std::string& clockText,
                                      const PageIndicator& indicator, WallTime now, bool held) = 0;
    // The page was built to be sent whole as the page on show.
    virtual void built(const DeviceScreen&, WallTime) {}
    // Its frames are queued: what it shows besides them follows.
    virtual void sent(const DeviceScreen&, WallTime) {}
    virtual PagePress press(const TouchPayload&) { return PagePress::tracked; }
    virtual void tap(TouchPoint) {}
    // The area where the device starts no swipe; its slot and generation are
    // the sender's.
    virtual PageGuardPayload swipeGuard() const { return {}; }
    // It shows one of the active profile's key grids, which vertical swipes
    // turn and a device holding grids keeps beside it.
    virtual bool hasKeyGrids() const { return false; }
    // What a neighbour slot holding the page needs besides its frames, sent
    // before them.
    virtual void sendHeldExtras(const DeviceScreen&) {}
    // The node of its status bar's clock; none without one.
    virtual std::optional<uint32_t> clockNode() const = 0;
    // A new minute with the page on show: its clock node follows unless the
    // chrome carries the clock.
    virtual void minute(DeviceLink& link, WallTime now, bool chromeOn);

protected:
    ~ScreenPage() = default;
};

}  // namespace tarn
