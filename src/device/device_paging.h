#pragma once
// What the device holds for the swipes it runs itself.
#include <cstdint>
#include <optional>

namespace tarn {

struct DevicePaging {
    bool isOn = false;        // the device runs page swipes itself
    uint16_t generation = 0;  // the page generation the device last reported
    bool holdsGrids = false;  // it also runs up and down swipes between key grids
    // The grid index held in the up and down slots; -1 when no longer known.
    std::optional<int> up;
    std::optional<int> down;

    bool operator==(const DevicePaging&) const = default;
};

}  // namespace tarn
