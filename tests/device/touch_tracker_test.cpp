/*
 * Takes a tracker through press, move and release and checks the gesture that each call returns.
 * The table tests use a new tracker for each row and press at one fixed point. The first test
 * sends a move and then a release, the second a release alone. Between calls the tracker carries
 * its start point and a flag that swallows the release after a turn.
 */
#include "device/touch_tracker.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using T = TouchTracker;

struct Case {
    int dx;
    int dy;
    bool onHome;
    bool devicePages;
    T::Gesture gesture;
};

// From a press at (200, 150), a move or release by (dx, dy).
constexpr TouchPoint kStart{200, 150};
TouchPoint by(int dx, int dy) {
    return {static_cast<uint16_t>(kStart.x + dx), static_cast<uint16_t>(kStart.y + dy)};
}

TEST(TouchTracker, AMoveFarEnoughTurnsAtOnceAndSwallowsTheRelease) {
    // The threshold of 60 is inclusive, so -60 swipes and -59 does not. A move up by 60 gives
    // GridTurn 1, a move down GridTurn -1.
    const Case cases[] = {
        {-60, 59, false, false, T::PageSwipe{-60, 59}},
        {60, 0, false, false, T::PageSwipe{60, 0}},
        {-59, 0, false, false, T::Nothing{}},
        {60, 60, false, false, T::Nothing{}},  // not more than vertically
        {-60, 0, false, true, T::Nothing{}},   // the device swipes itself
        {0, -60, true, true, T::GridTurn{1}},  // grids turn even so
        {10, 60, true, false, T::GridTurn{-1}},
        {0, -60, false, false, T::Nothing{}},  // grids only on home
        {-80, 10, true, false, T::PageSwipe{-80, 10}},
    };
    for (const Case& c : cases) {
        T tracker;
        tracker.press(kStart);
        EXPECT_EQ(tracker.move(by(c.dx, c.dy), c.onHome, c.devicePages), c.gesture)
            << c.dx << "," << c.dy;
        const bool turned = !std::holds_alternative<T::Nothing>(c.gesture);
        EXPECT_EQ(tracker.suppressTouchUp, turned);
        // This release has no offset, so if the flag were ignored one drag could turn the page and
        // then tap as well.
        const auto release = tracker.release(kStart, c.onHome, c.devicePages);
        if (turned) {
            EXPECT_EQ(release, T::Gesture(T::Nothing{})) << c.dx << "," << c.dy;
        }
        EXPECT_FALSE(tracker.touchStart);
        EXPECT_FALSE(tracker.suppressTouchUp);
    }
}

TEST(TouchTracker, AReleaseIsATapWhereTheFingerWentDownUnlessItSwiped) {
    // A tap reports the press point: a release at (141, 170) still gives (200, 150).
    const Case cases[] = {
        {0, 0, true, false, T::Tap{kStart}},
        {-59, 20, true, false, T::Tap{kStart}},
        {-60, 20, false, false, T::PageSwipe{-60, 20}},
        {-60, 20, false, true, T::Nothing{}},
        {5, -70, true, true, T::GridTurn{1}},
        {5, -70, false, false, T::Tap{kStart}},
    };
    for (const Case& c : cases) {
        T tracker;
        tracker.press(kStart);
        EXPECT_EQ(tracker.release(by(c.dx, c.dy), c.onHome, c.devicePages), c.gesture)
            << c.dx << "," << c.dy;
        EXPECT_FALSE(tracker.touchStart);
    }
    // Without a press there is no start point to measure from.
    T idle;
    EXPECT_EQ(idle.release(kStart, true, false), T::Gesture(T::Nothing{}));
    EXPECT_EQ(idle.move(by(-100, 0), true, false), T::Gesture(T::Nothing{}));
}

}  // namespace
}  // namespace tarn
