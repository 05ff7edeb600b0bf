/*
 * Works out a tile's appearance and accessible name from a MacroButton, and which positions a key
 * can move to. KeyTileLook::of gathers colours, badge and label into one value; the image choice
 * is separate because it also depends on whether the app's icon was found. KeyGridMoves knows just
 * the number of keys, and its functions answer with a position or none, leaving the swap to the
 * caller.
 */
#include "macros/key_tile_look.h"

#include "base/unicode.h"
#include "macros/macro_profile.h"

namespace tarn {
namespace {

struct TintColors {
    uint32_t content;  // not lit
    uint32_t lit;      // content and border, lit
    uint32_t litFill;
};

// By KeyTint, in its order.
constexpr TintColors kTints[] = {
    {0xF2F4F6, 0xFFB020, 0x2A2008},  // neutral lights up amber
    {0xFFB020, 0xFFB020, 0x2A2008},
    {0x3B82F6, 0x3B82F6, 0x0B1A33},
    {0x22C55E, 0x22C55E, 0x0A2415},
    {0xEF4444, 0xEF4444, 0x2A0B0B},
};
// Unlit tiles share this fill and border; their tint shows in the content colour alone.
constexpr uint32_t kUnlitFill = 0x15171A;
constexpr uint32_t kUnlitBorder = 0x2A2E34;

}  // namespace

bool KeyTileLook::lit(const MacroButton& button) { return button.isToggle && button.isActive; }

KeyTileLook KeyTileLook::of(const MacroButton& button) {
    KeyTileLook look;
    look.isEmpty = button.action.kind() == MacroAction::Kind::unassigned;
    look.isLit = lit(button);
    // Indexes by the enum's value with no range check, so a new KeyTint needs a row in kTints at
    // the same place.
    const TintColors& tint = kTints[static_cast<size_t>(button.tint)];
    if (look.isLit) {
        look.fill = tint.litFill;
        look.border = tint.lit;
        look.content = tint.lit;
        look.borderWidth = 2;
    } else {
        look.fill = kUnlitFill;
        look.border = kUnlitBorder;
        look.content = tint.content;
        look.borderWidth = 1;
    }
    look.showsBadge = !look.isEmpty && !button.action.isComplete();
    look.label = labelText(button.label);
    look.labelPointSize = button.hasImage() ? 11 : 15;
    return look;
}

std::string KeyTileLook::labelText(std::string_view label) {
    if (label.empty()) return " ";
    std::string out;
    int count = 0;
    // Counts graphemes rather than bytes, so a multi-byte character is kept or dropped whole; the
    // 13th ends the loop.
    for (const std::string& character : unicode::graphemes(label)) {
        if (count++ == kLabelLength) break;
        out += character;
    }
    return out;
}

std::string KeyTileLook::accessibleName(const MacroButton& button, size_t position) {
    const std::string slot = std::to_string(position + 1);
    const MacroAction& action = button.action;
    if (action.kind() == MacroAction::Kind::unassigned) return "Empty slot " + slot;
    if (!button.label.empty()) return button.label + ", slot " + slot;
    // Unlabelled: the key reads as what it does.
    std::string does = action.summary();
    // The summary of an app action is its bare name, so "Files" becomes "Open Files"; without a
    // name it stays "No app chosen".
    if (action.kind() == MacroAction::Kind::openApp && action.app() && !action.app()->name.empty())
        does = "Open " + does;
    if (does.empty()) does = std::string(title(action.kind()));
    return does + ", slot " + slot;
}

std::optional<std::string> keyAppIdentifier(const MacroButton& button) {
    std::optional<std::string> key = button.imageKey();
    if (!key || !key->starts_with("app:")) return std::nullopt;
    return key->substr(4);
}

KeyImageKind keyImageKind(const MacroButton& button, bool appIconFound) {
    // A found icon counts only when the key asks for it; otherwise the emoji is tried before the
    // device icon.
    if (appIconFound && keyAppIdentifier(button)) return KeyImageKind::appIcon;
    if (button.emoji) return KeyImageKind::emoji;
    if (button.icon) return KeyImageKind::deviceIcon;
    return KeyImageKind::none;
}

std::optional<size_t> KeyGridMoves::target(size_t position, KeyMove move) const {
    const size_t columns = MacroProfile::kColumns;
    if (position >= keyCount) return std::nullopt;
    std::optional<size_t> neighbour;
    switch (move) {
    case KeyMove::left:
        if (position % columns != 0) neighbour = position - 1;
        break;
    case KeyMove::right:
        if (position % columns != columns - 1) neighbour = position + 1;
        break;
    case KeyMove::up:
        if (position >= columns) neighbour = position - columns;
        break;
    case KeyMove::down:
        neighbour = position + columns;
        break;
    }
    // Catches a move down from the last row and a move right into the gap of a short one: with 10
    // keys in rows of four, right from 9 gives 10, which is refused.
    if (neighbour && *neighbour >= keyCount) return std::nullopt;
    return neighbour;
}

std::optional<size_t> KeyGridMoves::dropSource(std::string_view text, size_t target) const {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Anything this long lies outside the grid; stop before it overflows.
        if (value > keyCount) return std::nullopt;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    // A minus is accepted on zero alone: "-0" names position 0, "-3" names nothing. Leading zeros
    // add nothing, so "007" is 7.
    if (negative && value != 0) return std::nullopt;
    if (value >= keyCount || value == target) return std::nullopt;
    return value;
}

}  // namespace tarn
