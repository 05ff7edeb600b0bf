#pragma once
// One kind of page as the page composer draws it: its frames, what follows
// when it was built to be sent whole and once its frames are queued, and what
// a tap on it does. Main thread only.
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/touch_tracker.h"
#include "link/frame.h"
#include "pages/device_screen.h"
#include "pages/page_indicator.h"

namespace tarn {

// A tap on the page on show, wherever the touch went down and came up.
class PageTaps {
public:
    virtual void tap(TouchPoint at) = 0;

protected:
    ~PageTaps() = default;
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
    virtual void tap(TouchPoint) {}

protected:
    ~ScreenPage() = default;
};

}  // namespace tarn
