// The device manager's sense of time: the one-second tick (the in-call stamp,
// the screensaver's time-out and photos, the clock minute, the playback
// position) and the 900-second stock pass.
#include "device/device_manager.h"

namespace tarn {

void DeviceManager::tick(WallTime now) {
    if (services_.teamsCall->state.inCall) screensaver_.noteInteraction(now);
    const ScreensaverState& screensaver = screensaver_.fields().screensaver;

    // A device of another protocol version gets no page, so no clock either.
    const bool connected = state_.state.isCompatible();
    if (navigator_.fields().activeScreen != DeviceScreen::screensaver() && connected &&
        screensaver.isEnabled) {
        const std::chrono::duration<double> idle = now - screensaver.lastInteraction;
        if (idle.count() >= screensaver.timeout) {
            startScreensaver();
            return;
        }
        screensaver_.advancePhoto(now);
    } else {
        screensaver_.advancePhoto(now);
        if (!connected) return;
    }

    if (state_.clock.advance(now)) {
        state_.onChange();
        pages_.minute(now);
    }
    advancePlaybackClock(now);
}

void DeviceManager::stockPass() {
    if (state_.state.isCompatible() && navigator_.fields().activeScreen == DeviceScreen::stocks()) {
        pages_.stocks().refresh([this, life = guard_.lifetime()] {
            if (life.alive()) scheduleStockPass();
        });
        return;
    }
    scheduleStockPass();
}

}  // namespace tarn
