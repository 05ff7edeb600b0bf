#pragma once
// The user's approvals of screens that run commands or fire actions, as far as
// the device manager needs them so far: the notifications after a change.
#include <functional>
#include <string>

namespace tarn {

class ScreenTrust {
public:
    virtual ~ScreenTrust() = default;
    // Called on the main thread with the screen id after an approval is stored or removed.
    std::function<void(const std::string& screenID)> onApprove;
    std::function<void(const std::string& screenID)> onRevoke;
};

}  // namespace tarn
