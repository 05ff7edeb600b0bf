#pragma once
// The gesture a touch makes once nothing else has claimed it: where the
// finger went down, a swipe decided as soon as the finger has moved far
// enough (its release then swallowed), or a tap at the point where it went
// down. Pure: the caller turns the answer into a page or grid turn or a tap.
#include <cstdint>
#include <optional>
#include <variant>

namespace tarn {

struct TouchPoint {
    uint16_t x = 0;
    uint16_t y = 0;
    bool operator==(const TouchPoint&) const = default;
};

struct TouchTracker {
    // A move of at least this many pixels along one axis, strictly more than
    // along the other, is a swipe.
    static constexpr int swipeDistance = 60;

    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    // To the grid after (+1) or before (-1) the current one.
    struct GridTurn {
        int step = 0;
        bool operator==(const GridTurn&) const = default;
    };
    // A horizontal swipe by dx (negative: to the page after the current one).
    struct PageSwipe {
        int dx = 0;
        int dy = 0;
        bool operator==(const PageSwipe&) const = default;
    };
    struct Tap {
        TouchPoint at;
        bool operator==(const Tap&) const = default;
    };
    using Gesture = std::variant<Nothing, GridTurn, PageSwipe, Tap>;

    // Where the pending touch went down; none when no tap or swipe is pending.
    std::optional<TouchPoint> touchStart;
    // The release of the current touch is ignored.
    bool suppressTouchUp = false;

    void press(TouchPoint at) { touchStart = at; }
    // turnsGrids: vertical swipes turn the key grid. devicePages: the device runs
    // horizontal swipes itself, so they are not the app's to act on.
    Gesture move(TouchPoint at, bool turnsGrids, bool devicePages);
    Gesture release(TouchPoint at, bool turnsGrids, bool devicePages);

    static bool isPageSwipe(int dx, int dy);

    bool operator==(const TouchTracker&) const = default;
};

}  // namespace tarn
