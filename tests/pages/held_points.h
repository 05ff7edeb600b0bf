#pragma once
// Scans every point of the panel for the presses a page holds itself (a
// drag, a hold), which the device must not turn into a page swipe.
#include <cstdint>
#include <string>

#include "pages/page_vocabulary.h"

namespace tarn {

// The first few points the page holds outside the area, or "none held" when
// it holds no point at all, so that a scan that finds nothing never passes.
template <typename Holds>
std::string heldOutside(const PanelRect& area, const Holds& holds) {
    int held = 0;
    std::string outside;
    for (int y = 0; y < kPanelHeight; ++y) {
        for (int x = 0; x < kPanelWidth; ++x) {
            if (!holds(static_cast<uint16_t>(x), static_cast<uint16_t>(y))) continue;
            ++held;
            if (!area.contains(x, y) && outside.size() < 80)
                outside += std::to_string(x) + "," + std::to_string(y) + " ";
        }
    }
    return held == 0 ? "none held" : outside;
}

}  // namespace tarn
