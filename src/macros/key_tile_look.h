#pragma once
// What a key tile of the macro editor shows, decided without drawing: its
// colours by tint and lit state, the empty slot, the warning badge, which
// image it takes, the label as shown, its accessible name, and the rules of
// moving keys on the canvas (dropped text naming a position, the move menu).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct MacroButton;

struct KeyTileLook {
    // 0xRRGGBB, opaque.
    uint32_t fill = 0;
    uint32_t border = 0;
    uint32_t content = 0;
    int borderWidth = 1;
    // No action: a dashed slot with a plus, nothing of the key itself.
    bool isEmpty = false;
    bool isLit = false;
    // The action is not set up yet.
    bool showsBadge = false;
    std::string label;
    int labelPointSize = 15;

    static constexpr int kLabelLength = 12;  // characters
    static constexpr double kImageSide = 26;
    static constexpr double kImagePointSize = 22;

    // Latching and latched on.
    static bool lit(const MacroButton& button);
    static KeyTileLook of(const MacroButton& button);
    // The first 12 characters, or a space so an empty label keeps its line.
    static std::string labelText(std::string_view label);
    // "Mute, slot 3", or "Empty slot 3" for a key without action.
    static std::string accessibleName(const MacroButton& button, size_t position);
};

// Which image a tile draws: the app's icon when the key asks for one and the
// app is known, else its emoji, else its device icon.
enum class KeyImageKind { none, appIcon, emoji, deviceIcon };
KeyImageKind keyImageKind(const MacroButton& button, bool appIconFound);
// The application whose icon the key asks for; none when it asks for none.
std::optional<std::string> keyAppIdentifier(const MacroButton& button);

enum class KeyMove { left, right, up, down };

// Positions of one grid of `keyCount` keys in rows of four.
struct KeyGridMoves {
    size_t keyCount = 12;

    // The neighbour a move from `position` swaps with; none when it would
    // leave the grid (the menu item is disabled).
    std::optional<size_t> target(size_t position, KeyMove move) const;
    // The position a dropped text names when it may be swapped with
    // `target`: a whole decimal number with at most one leading sign, within
    // the grid and not the target itself.
    std::optional<size_t> dropSource(std::string_view text, size_t target) const;
};

}  // namespace tarn
