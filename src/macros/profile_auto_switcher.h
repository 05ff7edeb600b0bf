#pragma once
// Switches the active macro profile to follow the frontmost app.
#include <functional>
#include <string>

namespace tarn {

class ProfileAutoSwitcher {
public:
    virtual ~ProfileAutoSwitcher() = default;
    // The line to log after a switch of profile.
    std::function<void(const std::string&)> onSwitch;
    // Starts following the frontmost app and evaluates it at once.
    virtual void start() = 0;
};

}  // namespace tarn
