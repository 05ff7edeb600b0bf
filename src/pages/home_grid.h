#pragma once
// The home page: the current grid of the active macro profile as up to twelve
// keys in four columns and three rows below the status bar, with the page
// dots and, when the device does not hold the neighbouring grids, a column of
// grid markers at the left edge. Also the recolouring of one key when it is
// pressed, released or latched. Pure; the device manager turns macro keys
// into HomeKey values with the live state only it knows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/patch_op.h"
#include "pages/device_icon.h"
#include "pages/home_grid_geometry.h"
#include "pages/page_indicator.h"

namespace tarn {

// A key tint's colours: its label idle and active, and the fill and border of
// an active key.
struct KeyTintColors {
    uint32_t idleLabel = 0;
    uint32_t activeLabel = 0;
    uint32_t activeFill = 0;
    uint32_t activeBorder = 0;
    bool operator==(const KeyTintColors&) const = default;
};

namespace KeyTintPalette {
inline constexpr KeyTintColors neutral{0xF2F4F6, 0xFFB020, 0x2A2008, 0xFFB020};
inline constexpr KeyTintColors amber{0xFFB020, 0xFFB020, 0x2A2008, 0xFFB020};
inline constexpr KeyTintColors blue{0x3B82F6, 0x3B82F6, 0x0B1A33, 0x3B82F6};
inline constexpr KeyTintColors green{0x22C55E, 0x22C55E, 0x0A2415, 0x22C55E};
inline constexpr KeyTintColors red{0xEF4444, 0xEF4444, 0x2A0B0B, 0xEF4444};
}  // namespace KeyTintPalette

// One key as the home page draws it.
struct HomeKey {
    // What shows above the label: a 28 x 28 bitmap (an app icon or emoji,
    // sent separately as an image asset), a glyph of the device font, or nothing.
    enum class Face { label, bitmap, icon };

    bool assigned = true;  // an unassigned key is a gap in the grid
    std::string label;
    Face face = Face::label;
    DeviceIcon icon = DeviceIcon::home;  // the glyph, for Face::icon
    KeyTintColors tint = KeyTintPalette::neutral;
    bool isActive = false;  // latched on

    bool operator==(const HomeKey&) const = default;
};

// The grid on show and how many the profile has.
struct HomeGridPage {
    std::vector<HomeKey> keys;  // the current grid's keys by position
    int gridCount = 1;
    int currentGrid = 0;
};

namespace NodeId {
inline constexpr uint32_t homeClock = 101;
inline constexpr uint32_t homeUsb = 102;
inline constexpr uint32_t homeDots = 110;
inline constexpr uint32_t homeGridMarkers = 140;
inline constexpr uint32_t homeKeys = 200;
inline constexpr uint32_t homeKeyLabels = 300;
inline constexpr uint32_t homeKeyImages = 400;
}  // namespace NodeId

namespace ScreenBuilder {

inline constexpr int homeKeyCount = HomeGridGeometry::keyCount;
inline constexpr int homeKeyBitmapSize = 28;

// The image asset of key k's bitmap in image group g (0 to 2): 16 to 27,
// then 64 to 75 and 76 to 87.
uint32_t homeKeyAssetID(int imageGroup, int key);
// The key's label text: the first 12 characters of the folded label.
std::string homeKeyLabel(const std::string& label);

// The whole page as three operation lists: the page base (page frame, status
// bar unless the device draws the chrome, page dots), keys 0 to 5, and keys 6
// to 11 followed by the grid markers when drawsGridSelector. The chrome is on
// when the indicator's drawnByDevice is set.
std::array<std::vector<PatchOp>, 3> homeGrid(const HomeGridPage& page, const std::string& clockText,
                                             const PageIndicator& indicator, int imageGroup,
                                             bool drawsGridSelector);

// Recolours key k drawn active (pressed or latched) or idle.
Frame keyHighlightFrame(int key, const HomeKey& button, bool active, uint16_t seq);

}  // namespace ScreenBuilder
}  // namespace tarn
