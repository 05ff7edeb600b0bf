#pragma once
// The call controls a touch holds, on the call page or a Teams key of home.
// Main thread only.
#include <cstdint>
#include <optional>

#include "link/frame.h"
#include "pages/call_page.h"

namespace tarn {

class CallTouches {
public:
    // A touch went down on the control; on a Teams key of home, the key's index.
    virtual void beginCallHold(const ScreenBuilder::CallControl& control,
                               std::optional<int> homeKey) = 0;
    // A later event of the touch: false when it holds no control.
    virtual bool continueHold(const TouchPayload& touch) = 0;
    virtual void endCallHold() = 0;
    // The control of the call page under a point, none between controls.
    virtual std::optional<ScreenBuilder::CallControl> controlAt(uint16_t x, uint16_t y) const = 0;

protected:
    ~CallTouches() = default;
};

}  // namespace tarn
