#pragma once
// What the pages and touches ask and tell the screensaver: whether it keeps
// the device because the computer is locked, and that the user did something,
// which starts its idle time-out again. DeviceScreensaver is the one. Main
// thread only.
#include "base/scheduler.h"

namespace tarn {

class ScreensaverWatch {
public:
    // The computer is locked and the screensaver starts on lock: nothing
    // else may take the device.
    virtual bool lockedWithScreensaver() const = 0;
    // The user did something at that time.
    virtual void noteInteraction(WallTime at) = 0;

protected:
    ~ScreensaverWatch() = default;
};

}  // namespace tarn
