/*
 * Keeps the state that can be queried apart from the lock and unlock signals: firing a signal does
 * not change locked, so a test that needs both to agree sets both.
 */
#pragma once
// A screen lock the test locks and unlocks by hand.
#include <functional>
#include <optional>

#include "base/signal.h"
#include "platform/screen_lock_source.h"

namespace tarn {

class FakeScreenLockSource : public ScreenLockSource {
public:
    std::optional<bool> screenLocked() const override {
        // Runs before locked is read, so a hook that sets locked changes this very answer.
        if (onQuery) onQuery();
        return locked;
    }
    Connection observeLock(std::function<void()> onLock) override {
        if (onObserve) onObserve();
        return locks_.connect(std::move(onLock));
    }
    Connection observeUnlock(std::function<void()> onUnlock) override {
        return unlocks_.connect(std::move(onUnlock));
    }

    void lock() { locks_(); }
    void unlock() { unlocks_(); }
    // Something observing both lock and unlock counts as two.
    size_t listeners() const { return locks_.listenerCount() + unlocks_.listenerCount(); }

    // None: the state cannot be read.
    std::optional<bool> locked;
    std::function<void()> onQuery;
    std::function<void()> onObserve;

private:
    Signal<> locks_;
    Signal<> unlocks_;
};

}  // namespace tarn
