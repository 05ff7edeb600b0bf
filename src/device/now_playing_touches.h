#pragma once
// What touches do on the Now Playing page besides moving the page: the seek
// bar and the volume track are dragged, the transport buttons and the mute
// glyph are tapped. Main thread only.
#include "device/touch_tracker.h"
#include "link/frame.h"

namespace tarn {

class NowPlayingTouches {
public:
    // A touch going down on the page on show: true when it starts a seek or
    // volume drag, which then takes every later event of the touch.
    virtual bool beginDrag(const TouchPayload& touch) = 0;
    // A later event of the touch: false when no drag runs.
    virtual bool continueDrag(const TouchPayload& touch) = 0;
    // The touch was cancelled: a seek drag puts the bar back, and both drags end.
    virtual void cancelDrag() = 0;
    virtual void tap(TouchPoint at) = 0;

protected:
    ~NowPlayingTouches() = default;
};

}  // namespace tarn
