#pragma once
// The words every page is built from: node kinds, property keys, the design
// colours, the ids shared by all pages, and small makers of property entries.
// The panel is 480 x 320; every built-in page hangs below node 100.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/patch_op.h"

namespace tarn {

inline constexpr int kPanelWidth = 480;
inline constexpr int kPanelHeight = 320;

// An area of the panel, in panel pixels from the top left.
struct PanelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    constexpr int right() const { return x + w; }
    constexpr int bottom() const { return y + h; }
    constexpr bool contains(int px, int py) const {
        return px >= x && px < right() && py >= y && py < bottom();
    }
    bool operator==(const PanelRect&) const = default;
};

namespace NodeKind {
inline constexpr std::string_view cont = "cont";
inline constexpr std::string_view label = "label";
inline constexpr std::string_view btn = "btn";
inline constexpr std::string_view image = "image";
}  // namespace NodeKind

// Builders list geometry first, then style, in this order.
namespace PropKey {
inline constexpr std::string_view x = "x";
inline constexpr std::string_view y = "y";
inline constexpr std::string_view w = "w";
inline constexpr std::string_view h = "h";
inline constexpr std::string_view bg = "bg";
inline constexpr std::string_view borderColor = "borderColor";
inline constexpr std::string_view borderWidth = "borderWidth";
inline constexpr std::string_view radius = "radius";
inline constexpr std::string_view textColor = "textColor";
inline constexpr std::string_view fontSize = "fontSize";
inline constexpr std::string_view assetId = "assetId";
inline constexpr std::string_view hidden = "hidden";
}  // namespace PropKey

// 0xRRGGBB by role; the same names are the colour names of screen files.
namespace Palette {
inline constexpr uint32_t bg = 0x0A0B0C;
inline constexpr uint32_t surface = 0x15171A;
inline constexpr uint32_t surfaceAlt = 0x1E2126;
inline constexpr uint32_t border = 0x2A2E34;
inline constexpr uint32_t accentFill = 0x2A2008;
inline constexpr uint32_t accent = 0xFFB020;
inline constexpr uint32_t text = 0xF2F4F6;
inline constexpr uint32_t textDim = 0x9AA3AD;
inline constexpr uint32_t textMute = 0x6B747E;
inline constexpr uint32_t up = 0x3FBF6F;
inline constexpr uint32_t down = 0xE5484D;

// The colour of a role name ("surface-alt"), exactly as written; none for any other text.
std::optional<uint32_t> named(std::string_view name);
}  // namespace Palette

// Ids shared by every page and by the device-drawn chrome.
namespace NodeId {
inline constexpr uint32_t root = 0;
inline constexpr uint32_t pageRoot = 100;
inline constexpr uint32_t chromeClock = 1;
inline constexpr uint32_t chromeUsb = 2;
inline constexpr uint32_t toastRoot = 9000;
}  // namespace NodeId

inline PropEntry intProp(std::string_view key, int32_t value) {
    return {std::string(key), PropValue::int32(value)};
}
inline PropEntry colorProp(std::string_view key, uint32_t rgb) {
    return {std::string(key), PropValue::color(rgb)};
}
inline PropEntry boolProp(std::string_view key, bool value) {
    return {std::string(key), PropValue::boolean(value)};
}

}  // namespace tarn
