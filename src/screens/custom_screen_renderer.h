#pragma once
// Lays a custom screen out as nodes of the device's page, and works out what
// to send when it changes. Pure: the same screen, values and elapsed time
// always give the same operations and layout; nothing is kept or sent.
//
// Widget i owns node 1000 + 3i under the page root (a bar's fill and a
// button's icon are 1001 + 3i, a button's text 1002 + 3i); bar j of
// sparkline i is 20000 + 64i + j. The page itself holds the page root 100,
// the status bar 901 and 902 (only while the device leaves the chrome to the
// app) and the page dots from 910.
//
// Screens the reader accepted stay within every bound (32-bit properties,
// 16-bit child indices, 108 nodes); nothing here re-checks them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/patch_op.h"
#include "macros/macro_action.h"
#include "pages/page_indicator.h"
#include "screens/custom_screen.h"
#include "screens/template.h"

namespace tarn {

// A button's action with the screen's values filled in: only an Open URL
// action with placeholders changes. It keeps its rendered text when that is
// an http or https URL with a host, and becomes an Open URL action with an
// empty text (which opens nothing) in every other case.
MacroAction resolvingPlaceholders(const MacroAction& action, const Template::Values& values);

namespace CustomScreenRenderer {

using Color = CustomScreen::Color;
using Rect = CustomScreen::Rect;

inline constexpr uint32_t kClockNode = 901;
inline constexpr uint32_t kUsbNode = 902;
inline constexpr uint32_t kFirstDotNode = 910;

// The node ids of widget i.
uint32_t widgetNode(size_t index);
uint32_t sparklineBarNode(size_t index, size_t bar);

// The parts of a page that change with the values or with time.
struct Label {
    uint32_t id = 0;
    std::string text{};
    int x = 0;
    int width = 0;
    Color color = 0;  // 0 for a button's label, whose colour never changes
    bool operator==(const Label&) const = default;
};

struct Box {
    uint32_t id = 0;
    Rect rect{};
    Color background = 0;
    bool operator==(const Box&) const = default;
};

struct Sprite {
    uint32_t id = 0;
    uint32_t assetID = 0;
    bool operator==(const Sprite&) const = default;
};

struct Presence {
    uint32_t id = 0;
    bool isHidden = false;
    bool operator==(const Presence&) const = default;
};

// A touch target: a shown button's rectangle on the panel and what it runs.
struct Button {
    Rect rect{};
    MacroAction action{};
    std::string title{};  // its label, else its icon's name, else "Button"
    bool operator==(const Button&) const = default;
};

// Each list in widget order.
struct Layout {
    std::vector<Label> labels{};
    std::vector<Box> boxes{};
    std::vector<Sprite> sprites{};
    std::vector<Presence> presences{};
    std::vector<Button> buttons{};
    bool operator==(const Layout&) const = default;
};

// The operations that create every widget's nodes under the page root, the
// first widget at child index firstIndex, as the screen shows `elapsed`
// seconds after its animation clock started; fills `layout` (pass it empty).
std::vector<PatchOp> layout(const CustomScreen& screen, const Template::Values& values,
                            uint16_t firstIndex, Layout& layout, double elapsed);

// The whole page from nothing: the root's background, the page root, the
// status bar unless the device draws it, the page dots, then the widgets at
// elapsed time 0.
std::vector<PatchOp> pageOps(const CustomScreen& screen, const Template::Values& values,
                             const PageIndicator& indicator, const std::string& clockText);

// The property and text changes that take the device's nodes from the old
// layout to the new one: boxes, sprites, presences, then labels, each only
// with what changed. Elements in only one of the two, and buttons, give none.
std::vector<PatchOp> diff(const Layout& old, const Layout& next);

// The last button whose rectangle holds the point (left and top edges
// inside, right and bottom edges outside).
std::optional<Button> buttonAt(uint16_t x, uint16_t y, const std::vector<Button>& buttons);

// A text widget's colour by its rule: the first match of the trimmed, lower
// case value, else the highest stop at or below its first number; none when
// neither applies. The value is `by` rendered, or the widget's own text.
std::optional<Color> pickColor(std::string_view text, const Template::Values& values,
                               const CustomScreen::ColorRule& rule);

struct BarColor {
    Color color = 0;
    double percent = 0;  // of max, 0 to 100
    bool operator==(const BarColor&) const = default;
};
// The highest stop the bar's percentage reaches, else the first stop; the
// accent without stops.
BarColor barColor(const CustomScreen::BarWidget& bar, const Template::Values& values);
// The fill inside the bar's inset, at least 1 px wide; relative to the bar.
Rect barFill(const CustomScreen::BarWidget& bar, const Template::Values& values);

// The frame an animated box shows; none when the box does not animate.
std::optional<CustomScreen::BoxFrame> boxFrame(const CustomScreen::BoxWidget& box, double elapsed);
// The cell an animated sprite shows; none when the frames do not animate.
std::optional<int> spriteCell(const std::vector<CustomScreen::SpriteFrame>& frames, double elapsed);

// The numbers a sparkline draws: those of its rendered value when there are
// two or more, else the kept history of its first key when that has any.
std::vector<double> sparklineSeries(const CustomScreen::SparklineWidget& sparkline,
                                    const Template::Values& values);
// Dots and connectors alternating (2 x points - 1 rectangles), relative to
// the sparkline; a flat line at half height without a spread of numbers.
std::vector<Rect> sparklineBars(const Template::Values& values,
                                const CustomScreen::SparklineWidget& sparkline);

}  // namespace CustomScreenRenderer
}  // namespace tarn
