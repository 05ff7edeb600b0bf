#pragma once
// The Microsoft Teams call as the app reads it, as far as the device manager
// needs it so far: the call state, its change notification and the presses
// of its controls.
#include <functional>

#include "pages/teams_call_state.h"

namespace tarn {

class TeamsCall {
public:
    using State = TeamsCallState;
    enum class Control { microphone, camera, hand, leave };

    virtual ~TeamsCall() = default;

    std::function<void()> onChange;
    State state;
    bool handLatched = false;

    // Starts the poll loop: a quarter of a second apart during a call, 2 s otherwise.
    virtual void startPolling() = 0;
    // Only in a call whose mute state is known and differs: sets the state at
    // once and presses the microphone control.
    virtual void setMute(bool muted) = 0;
    // Only in a call: presses the control.
    virtual void perform(Control control) = 0;
    // Opens the reactions menu and presses the reaction, off the main thread:
    // returns at once and reports nothing.
    virtual void react(TeamsReaction reaction) = 0;
};

}  // namespace tarn
