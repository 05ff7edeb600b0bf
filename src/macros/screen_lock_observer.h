#pragma once
// Tells its owner when the screen locks and unlocks, and whether it is locked
// now. Every event is passed on as it comes: two locks in a row are two calls.
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "base/signal.h"
#include "platform/screen_lock_source.h"

namespace tarn {

class ScreenLockObserver {
public:
    explicit ScreenLockObserver(std::unique_ptr<ScreenLockSource> source);

    // true when the screen locks, false when it unlocks.
    Signal<bool> onChange;

    // Starts observing, once.
    void start();
    // False whenever the state cannot be read.
    bool isScreenLocked() const;

private:
    std::unique_ptr<ScreenLockSource> source_;
    std::vector<Connection> tokens_;
};

}  // namespace tarn
