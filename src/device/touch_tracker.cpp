/*
 * Follows one pending touch and turns its movement or release into at most one gesture. A swipe
 * recognised during a move clears the start and marks the release to be swallowed, so the same
 * finger does not act again.
 */
#include "device/touch_tracker.h"

#include <cstdlib>

#include "device/device_paging.h"

namespace tarn {

bool TouchTracker::isPageSwipe(int dx, int dy) {
    // A move by (60, 59) is a swipe; (60, 60) is too diagonal and (59, 0) too short.
    return std::abs(dx) >= swipeDistance && std::abs(dy) < std::abs(dx);
}

TouchTracker::Gesture TouchTracker::move(TouchPoint at, bool turnsGrids, bool devicePages) {
    if (!touchStart) return Nothing{};
    const int dx = int{at.x} - int{touchStart->x};
    const int dy = int{at.y} - int{touchStart->y};
    if (turnsGrids) {
        if (auto step = DevicePaging::gridSwipe(dx, dy)) {
            touchStart.reset();
            suppressTouchUp = true;
            return GridTurn{*step};
        }
    }
    if (devicePages || !isPageSwipe(dx, dy)) return Nothing{};
    touchStart.reset();
    suppressTouchUp = true;
    return PageSwipe{dx, dy};
}

TouchTracker::Gesture TouchTracker::release(TouchPoint at, bool turnsGrids, bool devicePages) {
    if (suppressTouchUp) {
        suppressTouchUp = false;
        touchStart.reset();
        return Nothing{};
    }
    if (!touchStart) return Nothing{};
    const TouchPoint start = *touchStart;
    touchStart.reset();
    const int dx = int{at.x} - int{start.x};
    const int dy = int{at.y} - int{start.y};
    if (turnsGrids) {
        if (auto step = DevicePaging::gridSwipe(dx, dy)) return GridTurn{*step};
    }
    if (isPageSwipe(dx, dy)) {
        // The device turns the page itself, so this release is neither a swipe for the app nor a
        // tap.
        if (devicePages) return Nothing{};
        return PageSwipe{dx, dy};
    }
    // The tap lands where the finger went down: pressed at (100, 100) and released at (130, 100),
    // it taps (100, 100).
    return Tap{start};
}

}  // namespace tarn
