#pragma once
// The Microsoft Teams call as the app reads it, as far as the device manager
// needs it so far: the call state and its change notification.
#include <functional>

#include "pages/teams_call_state.h"

namespace tarn {

class TeamsCall {
public:
    using State = TeamsCallState;

    virtual ~TeamsCall() = default;

    std::function<void()> onChange;
    State state;
    bool handLatched = false;

    // Starts the poll loop: a quarter of a second apart during a call, 2 s otherwise.
    virtual void startPolling() = 0;
};

}  // namespace tarn
