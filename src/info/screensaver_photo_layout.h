#pragma once
// How the clock is laid over one screensaver photo: the whole photo page with
// its overlay, the overlay's minute update, and the corner of a photo with the
// least going on. Pure: it reads the layout, the date and the pixels.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "info/screensaver_state.h"
#include "link/frame.h"
#include "pages/date_formatter.h"

namespace tarn {

struct ScreensaverPhotoLayout {
    ScreensaverStyle style = ScreensaverStyle::corner;
    ScreensaverCorner corner = ScreensaverCorner::bottomLeft;

    // One overlay node before it becomes operations.
    struct Node {
        uint32_t id = 0;
        std::string kind;
        uint32_t parent = 0;
        int x = 0, y = 0, w = 0, h = 0;
        std::vector<PropEntry> style;
        std::optional<std::string> text;
    };

    // The page: the root's background, container 100, the full-screen photo
    // (image asset 2) and the overlay's nodes, in one frame. The strip style
    // is the page builder's screensaver page.
    Frame createPatch(uint16_t seq, WallTime date, const DateLocale& where = {}) const;
    // Only the overlay's frames and texts; none for a style without overlay
    // nodes (photoOnly). The strip style is the page builder's clock frame.
    std::optional<Frame> updatePatch(uint16_t seq, WallTime date,
                                     const DateLocale& where = {}) const;

    std::vector<Node> nodes(WallTime date, const DateLocale& where = {}) const;
    // The same for given texts (the date is unused by minimal).
    std::vector<Node> nodes(const std::string& time, const std::string& date) const;
    // The top of each line of a block of text stacked in the corner, 12 px
    // below the top edge or ending 14 px above the bottom edge. A size the
    // device font lacks counts as 14.
    static std::vector<int> lineTops(std::span<const int> sizes, int gap, ScreensaverCorner corner);

    bool operator==(const ScreensaverPhotoLayout&) const = default;
};

// The corner whose 200 x 72 region of a 480 x 320 RGB565 little-endian photo
// has the least texture and brightness (standard deviation plus a quarter of
// the mean brightness); ties within 1e-9 go to the earlier of bottom left,
// bottom right, top left, top right. bottomLeft for a buffer of another length.
ScreensaverCorner quietestCorner(std::span<const uint8_t> pixels);

}  // namespace tarn
