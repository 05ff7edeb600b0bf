#pragma once
// The Microsoft Teams call as the app reads it, as far as the device manager
// needs it so far: the call state and its change notification.
#include <functional>
#include <optional>
#include <string>

#include "base/scheduler.h"

namespace tarn {

class TeamsCall {
public:
    struct State {
        bool inCall = false;
        // Absent when the call window does not show them.
        std::optional<bool> micMuted;
        std::optional<bool> cameraOn;
        std::optional<bool> handRaised;
        std::optional<std::string> presence;
        std::optional<WallTime> since;
        std::optional<std::string> title;
        bool operator==(const State&) const = default;
    };

    virtual ~TeamsCall() = default;

    std::function<void()> onChange;
    State state;
    bool handLatched = false;

    // Starts the poll loop: a quarter of a second apart during a call, 2 s otherwise.
    virtual void startPolling() = 0;
};

}  // namespace tarn
