#pragma once
// The login session's screen lock: its state now, and each lock and unlock as
// it happens. Where the session cannot be reached the state is unknown and no
// lock or unlock is ever reported.
#include <functional>
#include <optional>

#include "base/signal.h"

namespace tarn {

class ScreenLockSource {
public:
    virtual ~ScreenLockSource() = default;

    // None when the state cannot be read.
    virtual std::optional<bool> screenLocked() const = 0;
    // Each runs on the main thread per event while its connection lives.
    [[nodiscard]] virtual Connection observeLock(std::function<void()> onLock) = 0;
    [[nodiscard]] virtual Connection observeUnlock(std::function<void()> onUnlock) = 0;
};

}  // namespace tarn
