// The recorder's answers to key events, the chord text and the editor's
// single edits.
#include "macros/key_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "macros/hid_key_names.h"

namespace tarn {
namespace {

using M = HIDModifiers;

// The modifier bits are 1 for Ctrl, 2 for Shift, 4 for Alt and 8 for Super, yet the text puts Alt
// before Shift. So M{15} reads Ctrl+Alt+Shift+Super, and a chord without modifiers is the key name
// alone, with no plus.
TEST(ChordText, ModifierNamesInFixedOrderThenTheKeyNameJoinedByPlus) {
    const std::pair<KeyChord, std::string> cases[] = {
        {{33, M::shift() | M::command()}, "Shift+Super+4"},
        {{41, M::option() | M::command()}, "Alt+Super+Esc"},
        {{44, M{15}}, "Ctrl+Alt+Shift+Super+Space"},
        {{4, M::none()}, "A"},
        {{89, M::control()}, "Ctrl+Pad 1"},
    };
    for (const auto& [chord, text] : cases) EXPECT_EQ(chordText(chord), text) << text;
}

// Chords GNOME or KDE Plasma act on by default, each title ending in its
// chord as the chord field shows it, none twice.
TEST(SystemShortcut, DesktopChordsEachSayingItsChord) {
    const auto& presets = SystemShortcut::presets();
    // Equal chords hash alike, so a preset that repeats a chord leaves this set smaller than the
    // list. Two different chords that shared a hash would fail the count too.
    std::set<size_t> chords;
    for (const SystemShortcut& preset : presets) {
        EXPECT_TRUE(
            std::string(preset.title).ends_with("(" + chordText(preset.chord) + ")"))
            << preset.title;
        chords.insert(std::hash<KeyChord>{}(preset.chord));
    }
    EXPECT_EQ(chords.size(), presets.size());
    // A title that is not in the list gives nullopt, which equals no chord, so renaming a preset
    // fails its check below.
    auto chordOf = [&presets](std::string_view title) {
        for (const SystemShortcut& preset : presets)
            if (preset.title == title) return std::optional<KeyChord>(preset.chord);
        return std::optional<KeyChord>();
    };
    EXPECT_EQ(presets.front().title, "Screenshot (Print)");
    EXPECT_EQ(chordOf("Lock Screen (Super+L)"), (KeyChord{15, M::command()}));
    EXPECT_EQ(chordOf("Screenshot of a Window, GNOME (Alt+Print)"), (KeyChord{70, M::option()}));
    EXPECT_EQ(chordOf("Force Quit, KDE Plasma (Ctrl+Alt+Esc)"),
              (KeyChord{41, M::control() | M::option()}));
}

TEST(ChordEdits, ToggleAndKeyKeepTheRest) {
    const KeyChord chord{33, M::shift() | M::command()};
    EXPECT_EQ(withModifier(chord, M::shift(), true), chord);
    EXPECT_EQ(withModifier(chord, M::control(), false), chord);
    // Shift 2 and Super 8 make 10, and adding Ctrl 1 gives the raw value 11. The usage stays 33.
    EXPECT_EQ(withModifier(chord, M::control(), true), (KeyChord{33, M{11}}));
    EXPECT_EQ(withModifier(chord, M::command(), false), (KeyChord{33, M::shift()}));
    KeyChord plain = chord;
    // Only Shift and Super are set at the start, so the loop also clears two bits that are already
    // off, which must change nothing.
    for (M bit : {M::control(), M::option(), M::shift(), M::command()})
        plain = withModifier(plain, bit, false);
    EXPECT_EQ(plain, (KeyChord{33, M::none()}));
    EXPECT_EQ(withUsage(chord, 73), (KeyChord{73, chord.modifiers}));
}

// The callbacks capture this, so a copied or moved Recorder would still report into the object it
// came from. Build one in place and use it there.
struct Recorder {
    std::vector<M> modifiers;
    std::vector<KeyChord> keys;
    int cancels = 0;
    KeyCaptureLogic logic{{[this](M m) { modifiers.push_back(m); },
                           [this](KeyChord c) { keys.push_back(c); }, [this] { ++cancels; }}};
};

TEST(KeyCaptureLogic, EscapeAloneCancelsOtherKeysRecordAllPressesAreSwallowed) {
    struct Case {
        // With nullopt the press has no HID usage to record. It is still swallowed, but neither
        // callback runs.
        std::optional<uint16_t> usage;
        M modifiers;
        int cancels;
        std::optional<KeyChord> recorded;
    };
    const Case cases[] = {
        {41, M::none(), 1, std::nullopt},
        {41, M::option() | M::command(), 0, KeyChord{41, M{12}}},
        {41, M::shift(), 0, KeyChord{41, M::shift()}},
        {4, M::none(), 0, KeyChord{4, M::none()}},
        {33, M{10}, 0, KeyChord{33, M{10}}},
        {std::nullopt, M::command(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case keeps the counts to this one press.
        Recorder r;
        EXPECT_TRUE(r.logic.keyPressed(c.usage, c.modifiers));
        EXPECT_EQ(r.cancels, c.cancels);
        EXPECT_EQ(r.keys,
                  c.recorded ? std::vector<KeyChord>{*c.recorded} : std::vector<KeyChord>{});
        EXPECT_TRUE(r.modifiers.empty());
    }
}

TEST(KeyCaptureLogic, ModifierChangesAreReportedAndPass) {
    Recorder r;
    // False lets the event travel on, where keyPressed answers true to stop it. Letting go of the
    // last modifier is a change like any other, so the empty set is reported too.
    EXPECT_FALSE(r.logic.modifiersChanged(M::shift()));
    EXPECT_FALSE(r.logic.modifiersChanged(M::none()));
    EXPECT_EQ(r.modifiers, (std::vector<M>{M::shift(), M::none()}));
    EXPECT_TRUE(r.keys.empty());
    EXPECT_EQ(r.cancels, 0);
}

TEST(EvdevKeys, EachUsageOfTheDesktopTableHasOneCode) {
    // Multisets keep repeats, so the comparison below fails when a usage is missing, added or
    // listed a different number of times. The two tables number their keys differently, so only
    // the usages can be compared.
    std::multiset<uint16_t> desktop, evdev;
    for (const auto& [code, usage] : HIDKeyNames::keyCodeToUsage()) desktop.insert(usage);
    std::set<uint16_t> codes;
    for (const auto& [code, usage] : EvdevKeys::codeToUsage()) {
        evdev.insert(usage);
        EXPECT_TRUE(codes.insert(code).second) << "code " << code << " listed twice";
        // A code in this table must not also be a modifier, so that one key event has a single
        // meaning: a key to record or a modifier to track.
        EXPECT_TRUE(EvdevKeys::modifier(code).isEmpty()) << code;
    }
    EXPECT_EQ(desktop.size(), 101u);
    EXPECT_EQ(evdev, desktop);
    // Spot checks against the kernel's numbering.
    const std::pair<uint16_t, uint16_t> known[] = {{1, 41},    {5, 33},   {30, 4},  {44, 29},
                                                   {57, 44},   {103, 82}, {69, 83}, {110, 73},
                                                   {183, 104}, {117, 103}};
    for (const auto& [code, usage] : known) EXPECT_EQ(EvdevKeys::usage(code), usage) << code;
    // Codes without a usage give nullopt, modifier keys among them: 125 is Super, which
    // HeldModifiers follows in the next test.
    for (uint16_t unmapped : {0, 29, 70, 99, 113, 125, 240})
        EXPECT_EQ(EvdevKeys::usage(unmapped), std::nullopt);
}

TEST(HeldModifiers, FollowsModifierKeysFromTheSeed) {
    // The seed says Ctrl is down before any event arrives, without saying which of the two Ctrl
    // keys it is.
    HeldModifiers held(M::control());
    EXPECT_FALSE(held.pressed(30));  // A
    EXPECT_TRUE(held.pressed(42));   // left Shift
    EXPECT_TRUE(held.pressed(54));   // right Shift
    EXPECT_TRUE(held.pressed(125));  // Super
    EXPECT_EQ(held.current(), M::control() | M::shift() | M::command());
    EXPECT_TRUE(held.released(42));
    // Both Shift keys were pressed and only the left one is up, so Shift stays set until code 54
    // is released as well. A single bit flipped on each event would lose it here.
    EXPECT_EQ(held.current(), M::control() | M::shift() | M::command());
    EXPECT_TRUE(held.released(54));
    EXPECT_TRUE(held.released(97));  // right Ctrl ends the seeded control
    EXPECT_TRUE(held.released(125));
    EXPECT_EQ(held.current(), M::none());
}

}  // namespace
}  // namespace tarn
