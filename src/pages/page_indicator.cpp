/*
 * Lays out the page dots in one pass, sliding a window of bounded size over the pages so that the
 * active one stays inside it.
 */
#include "pages/page_indicator.h"

#include <algorithm>

namespace tarn {

std::vector<PageIndicator::Dot> PageIndicator::dots() const {
    std::vector<Dot> out;
    if (drawnByDevice || count < 1 || !active || *active < 0 || *active >= count) return out;
    const int n = count;
    const int a = *active;
    const int d = std::min(n, maxDots);
    // With 20 pages and page 10 active, d is 12 and start is 4; page 19 clamps start to 8.
    const int start = std::min(std::max(a - d / 2, 0), n - d);
    out.reserve(static_cast<size_t>(d));
    for (int k = 0; k < d; ++k) {
        const int page = start + k;
        const bool isActive = page == a;
        const bool small = (k == 0 && start > 0) || (k == d - 1 && start + d < n);
        const int width = isActive ? 20 : small ? 4 : 8;
        const int height = isActive ? 8 : small ? 4 : 8;
        // Three dots land on 216, 240 and 264.
        const int centre = 252 - 12 * d + 24 * k;
        out.push_back({centre - width / 2, 304 + (8 - height) / 2, width, height, isActive});
    }
    return out;
}

}  // namespace tarn
