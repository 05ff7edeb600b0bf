/*
 * Checks the rules that turn a macro key into what its tile shows, and those that move keys around
 * a grid of four columns and three rows. The key helper builds a button, and KeyTileLook::of
 * derives colours, badge and label size from it. The choice of image is a separate function,
 * because it also depends on whether the app's icon can be found. Grid moves work on positions 0
 * to 11 and answer nullopt when there is nowhere to go. Nothing is shared between tests, so they
 * can run in any order.
 */
#include "macros/key_tile_look.h"

#include <gtest/gtest.h>

#include "macros/macro_profile.h"

namespace tarn {
namespace {

// The default action is assigned and complete, so a key made from a label alone is neither an
// empty slot nor one with a badge.
MacroButton key(std::string label, MacroAction action = MacroAction::media(MediaKey::mute)) {
    MacroButton button;
    button.label = std::move(label);
    button.action = std::move(action);
    return button;
}

// Dropped text can come from anywhere, so it counts only if the whole of it is a decimal number
// from 0 to 11 that differs from the target. A sign and leading zeros are accepted: "+5" is 5,
// "-0" is 0 and "007" is 7. Spaces, trailing letters, a second sign and digits outside ASCII are
// refused, and so is dropping 5 on 5.
TEST(KeyGridMoves, ReadsDroppedTextAsAnotherPosition) {
    struct Case {
        std::string_view text;
        size_t target;
        std::optional<size_t> source;
    };
    const Case cases[] = {
        {"5", 0, 5},         {"+5", 0, 5},        {"11", 0, 11},       {"0", 11, 0},
        {"-0", 3, 0},        {"007", 0, 7},       {"12", 0, {}},       {"-1", 0, {}},
        {"5a", 0, {}},       {" 5", 0, {}},       {"5 ", 0, {}},       {"", 0, {}},
        {"+", 0, {}},        {"+-5", 0, {}},      {"5", 5, {}},        {"٥", 0, {}},
        {"18446744073709551621", 0, {}},  // 2^64 + 5 must not wrap to 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyGridMoves{}.dropSource(c.text, c.target), c.source)
            << "'" << c.text << "' on " << c.target;
}

// Left and right change the position by 1, up and down by 4. Rows do not wrap: 3 ends the first
// row, so it has no right neighbour although position 4 exists, and 4 has no left one. Down from 8
// would be 12, which is off the grid.
TEST(KeyGridMoves, MovesStayInsideTheGrid) {
    using M = std::optional<size_t>;
    struct Case {
        size_t position;
        M left, right, up, down;
    };
    const Case cases[] = {
        {0, {}, 1, {}, 4},  {3, 2, {}, {}, 7},  {4, {}, 5, 0, 8},
        {7, 6, {}, 3, 11},  {8, {}, 9, 4, {}},  {11, 10, {}, 7, {}},
    };
    const KeyGridMoves grid;
    for (const Case& c : cases) {
        EXPECT_EQ(grid.target(c.position, KeyMove::left), c.left) << c.position;
        EXPECT_EQ(grid.target(c.position, KeyMove::right), c.right) << c.position;
        EXPECT_EQ(grid.target(c.position, KeyMove::up), c.up) << c.position;
        EXPECT_EQ(grid.target(c.position, KeyMove::down), c.down) << c.position;
    }
}

TEST(KeyTileLook, CutsLabelsAtTwelveCharacters) {
    struct Case {
        std::string_view label, shown;
    };
    // An empty label becomes one space rather than an empty string. "Fifteen letters" is cut after
    // twelve characters with no ellipsis, and the space between the words counts as one of them.
    const Case cases[] = {
        {"", " "},
        {"Mute", "Mute"},
        {"Twelve chars", "Twelve chars"},
        {"Fifteen letters", "Fifteen lett"},
        // Characters as a reader counts them: a flag and an accented letter are one each.
        {"🇫🇷e\u0301abcdefghijkl", "🇫🇷e\u0301abcdefghij"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyTileLook::labelText(c.label), c.shown) << c.label;
}

// A tile is lit only when it is both a toggle and active. Lit tiles take the tint's dark fill and
// a border of width 2 in its bright colour. Unlit ones share one fill and one border, and only the
// content keeps the tint. Neutral has no bright colour of its own: lit, it uses 0xFFB020, the same
// as amber's content.
TEST(KeyTileLook, ColoursByTintAndLitState) {
    struct Case {
        KeyTint tint;
        bool isToggle, isActive;
        uint32_t fill, border, content;
        int borderWidth;
    };
    const Case cases[] = {
        {KeyTint::neutral, true, true, 0x2A2008, 0xFFB020, 0xFFB020, 2},
        {KeyTint::neutral, true, false, 0x15171A, 0x2A2E34, 0xF2F4F6, 1},
        {KeyTint::neutral, false, true, 0x15171A, 0x2A2E34, 0xF2F4F6, 1},
        {KeyTint::amber, false, false, 0x15171A, 0x2A2E34, 0xFFB020, 1},
        {KeyTint::blue, true, true, 0x0B1A33, 0x3B82F6, 0x3B82F6, 2},
        {KeyTint::green, true, true, 0x0A2415, 0x22C55E, 0x22C55E, 2},
        {KeyTint::red, true, true, 0x2A0B0B, 0xEF4444, 0xEF4444, 2},
        {KeyTint::red, false, true, 0x15171A, 0x2A2E34, 0xEF4444, 1},
    };
    for (const Case& c : cases) {
        MacroButton button = key("Key");
        button.tint = c.tint;
        button.isToggle = c.isToggle;
        button.isActive = c.isActive;
        const KeyTileLook look = KeyTileLook::of(button);
        // The row number comes from the element's address, which works only while c is a reference
        // into the array and not a copy.
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(look.fill, c.fill) << row;
        EXPECT_EQ(look.border, c.border) << row;
        EXPECT_EQ(look.content, c.content) << row;
        EXPECT_EQ(look.borderWidth, c.borderWidth) << row;
        EXPECT_EQ(look.isLit, c.isToggle && c.isActive) << row;
    }
}

TEST(KeyTileLook, EmptySlotsAndBadges) {
    // The label and the emoji stay on the key after its action is gone, and must not make the slot
    // look occupied.
    MacroButton empty = key("Label kept", MacroAction::unassigned());
    empty.emoji = "🙂";
    const KeyTileLook emptyLook = KeyTileLook::of(empty);
    EXPECT_TRUE(emptyLook.isEmpty);
    EXPECT_FALSE(emptyLook.showsBadge);  // nothing to set up on an empty slot
    EXPECT_FALSE(KeyTileLook::of(key("Mute")).showsBadge);
    const KeyTileLook noApp = KeyTileLook::of(key("App", MacroAction::openApp({})));
    EXPECT_TRUE(noApp.showsBadge);
    EXPECT_FALSE(noApp.isEmpty);
    // An address without a scheme is incomplete, so the badge shows although the text is not
    // empty.
    EXPECT_TRUE(KeyTileLook::of(key("Web", MacroAction::openURL("example.com"))).showsBadge);
}

// The image is chosen in a fixed order: app icon, emoji, device icon, none. This key has all
// three, and the test takes them away one at a time to see the next one step in. The second
// argument of keyImageKind says whether the app's icon is available.
TEST(KeyTileLook, ImageChoiceAndLabelSize) {
    MacroButton app = key("Files", MacroAction::openApp({"org.gnome.Nautilus", "Files"}));
    app.appIcon = true;
    app.emoji = "📁";
    app.icon = DeviceIcon::directory;
    EXPECT_EQ(keyAppIdentifier(app), "org.gnome.Nautilus");
    EXPECT_EQ(keyImageKind(app, true), KeyImageKind::appIcon);
    // A missing app falls back to the emoji; the label stays small.
    EXPECT_EQ(keyImageKind(app, false), KeyImageKind::emoji);
    EXPECT_EQ(KeyTileLook::of(app).labelPointSize, 11);
    app.emoji.reset();
    EXPECT_EQ(keyImageKind(app, false), KeyImageKind::deviceIcon);
    app.icon.reset();
    EXPECT_EQ(keyImageKind(app, false), KeyImageKind::none);
    EXPECT_EQ(KeyTileLook::of(app).labelPointSize, 11);  // it still asks for an app icon

    MacroButton plain = key("Mute");
    plain.appIcon = true;  // not an app key: no app icon asked for
    EXPECT_EQ(keyAppIdentifier(plain), std::nullopt);
    EXPECT_EQ(keyImageKind(plain, true), KeyImageKind::none);
    // With no image to make room for, the label gets the larger size, 15 instead of 11.
    EXPECT_EQ(KeyTileLook::of(plain).labelPointSize, 15);
    plain.icon = DeviceIcon::mute;
    EXPECT_EQ(keyImageKind(plain, true), KeyImageKind::deviceIcon);
    EXPECT_EQ(KeyTileLook::of(plain).labelPointSize, 11);
}

// The label comes first, then a description of the action, then the title of its kind. An empty
// URL has an empty summary, so that key reads Open URL. An unassigned key ignores even a label it
// still has. Slots count from 1, so index 2 is slot 3.
TEST(KeyTileLook, AccessibleNames) {
    EXPECT_EQ(KeyTileLook::accessibleName(key("Mute"), 2), "Mute, slot 3");
    // Without a label a key reads as what it does.
    EXPECT_EQ(KeyTileLook::accessibleName(key(""), 2), "Mute, slot 3");
    EXPECT_EQ(KeyTileLook::accessibleName(key("", MacroAction::openApp({"io.mpv.Mpv", "mpv"})), 6),
              "Open mpv, slot 7");
    EXPECT_EQ(KeyTileLook::accessibleName(key("", MacroAction::openApp({})), 0),
              "No app chosen, slot 1");
    EXPECT_EQ(KeyTileLook::accessibleName(key("", MacroAction::openURL("")), 3),
              "Open URL, slot 4");
    EXPECT_EQ(KeyTileLook::accessibleName(key("Kept", MacroAction::unassigned()), 0),
              "Empty slot 1");
}

}  // namespace
}  // namespace tarn
