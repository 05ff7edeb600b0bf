#pragma once
// The page dots of a page: how many pages the swipe order holds, which one is
// on show, and whether the device draws the dots itself. At most 12 dots show,
// a window around the active page; a page outside the order shows none.
#include <optional>
#include <vector>

namespace tarn {

struct PageIndicator {
    struct Dot {
        int x = 0;  // panel pixels, origin top left
        int y = 0;
        int width = 0;
        int height = 0;
        bool isActive = false;
        bool operator==(const Dot&) const = default;
    };

    static constexpr int maxDots = 12;

    int count = 0;
    std::optional<int> active;
    bool drawnByDevice = false;

    // Centred on x 240 and y 308, 24 px apart: the active page 20 x 8, a dot
    // with more pages beyond the window 4 x 4, the others 8 x 8.
    std::vector<Dot> dots() const;

    bool operator==(const PageIndicator&) const = default;
};

}  // namespace tarn
