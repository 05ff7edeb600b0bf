#pragma once
// Tells when the computer's screen locks and unlocks. A new observer has no
// callback and observes nothing until start().
#include <functional>

namespace tarn {

class MacLockObserver {
public:
    virtual ~MacLockObserver() = default;
    // true: the screen locked; false: unlocked. Main thread.
    std::function<void(bool locked)> onChange;
    // Begins observing, once only.
    virtual void start() = 0;
    // The current lock state; false when it cannot be read.
    virtual bool isScreenLocked() const = 0;
};

}  // namespace tarn
