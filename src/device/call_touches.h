#pragma once
// The call controls a touch holds, on the call page or a Teams key of home.
// Main thread only.
#include "link/frame.h"
#include "pages/call_page.h"

namespace tarn {

class CallTouches {
public:
    virtual void beginCallHold(const ScreenBuilder::CallControl& control) = 0;
    // Every later event of the touch that holds the control.
    virtual void handleCallButton(const ScreenBuilder::CallControl& control,
                                  const TouchPayload& touch) = 0;
    virtual void endCallHold() = 0;

protected:
    ~CallTouches() = default;
};

}  // namespace tarn
