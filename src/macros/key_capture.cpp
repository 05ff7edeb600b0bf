/*
 * Turns raw key events into chords for the shortcut recorder and offers ready-made chords for
 * system shortcuts. On evdev input a key code is either a modifier, which HeldModifiers tracks, or
 * an ordinary key, which EvdevKeys maps to a HID usage; no code is both. The resulting usage and
 * modifiers are the arguments that KeyCaptureLogic takes and reports through its callbacks. The
 * remaining functions build, change and describe a chord without altering the one passed in.
 */
#include "macros/key_capture.h"

#include <algorithm>

#include "macros/hid_key_names.h"

namespace tarn {

const std::vector<SystemShortcut>& SystemShortcut::presets() {
    using M = HIDModifiers;
    // Default chords of GNOME 43 and KDE Plasma 5.27; an item names the
    // desktop where only one of them acts on its chord.
    static constexpr uint16_t kPrint = 70;
    // Title and chord are tied only by hand, so change them together. The numbers are HID usages:
    // 59 is F2, 64 is F7, 4, 26 and 15 are A, W and L. In these titles option is Alt and command
    // is Super.
    static const std::vector<SystemShortcut> list = {
        {"Screenshot (Print)", {kPrint, M::none()}},
        {"Screenshot of the Screen (Shift+Print)", {kPrint, M::shift()}},
        {"Screenshot of a Window, GNOME (Alt+Print)", {kPrint, M::option()}},
        {"Screenshot of a Window, KDE Plasma (Super+Print)", {kPrint, M::command()}},
        {"Screenshot of a Region, KDE Plasma (Shift+Super+Print)",
         {kPrint, M::shift() | M::command()}},
        {"Run a Command (Alt+F2)", {59, M::option()}},
        {"Search, KDE Plasma (Alt+Space)", {44, M::option()}},
        {"Emoji, KDE Plasma (Super+.)", {55, M::command()}},
        {"Show Applications, GNOME (Super+A)", {4, M::command()}},
        {"Overview, KDE Plasma (Super+W)", {26, M::command()}},
        {"Application Windows, KDE Plasma (Ctrl+F7)", {64, M::control()}},
        {"Lock Screen (Super+L)", {15, M::command()}},
        {"Force Quit, KDE Plasma (Ctrl+Alt+Esc)", {41, M::control() | M::option()}},
    };
    return list;
}

// The plus sign is added only after modifiers, so usage 59 alone reads "F2" and not "+F2".
std::string chordText(const KeyChord& chord) {
    const std::string modifiers = chord.modifiers.names();
    return (modifiers.empty() ? "" : modifiers + "+") + HIDKeyNames::name(chord.usage);
}

// The chord is taken by value, so the caller's own stays as it was; its usage and other modifiers
// carry over.
KeyChord withModifier(KeyChord chord, HIDModifiers bit, bool on) {
    if (on)
        chord.modifiers.insert(bit);
    else
        chord.modifiers.remove(bit);
    return chord;
}

KeyChord withUsage(KeyChord chord, uint16_t usage) {
    chord.usage = usage;
    return chord;
}

// Returns false with or without a callback, whereas keyPressed() returns true in each case, even
// for a key it cannot name.
bool KeyCaptureLogic::modifiersChanged(HIDModifiers modifiers) const {
    if (callbacks_.onModifiers) callbacks_.onModifiers(modifiers);
    return false;
}

bool KeyCaptureLogic::keyPressed(std::optional<uint16_t> usage, HIDModifiers modifiers) const {
    // Only a bare Escape cancels; with a modifier it is recorded, so a chord like Ctrl+Alt+Esc can
    // be captured. An empty usage compares unequal to any number, so an unknown key does not
    // cancel either.
    if (usage == kEscapeUsage && modifiers.isEmpty()) {
        if (callbacks_.onCancel) callbacks_.onCancel();
    } else if (usage) {
        // A key without a usage gets here neither as a chord nor as a cancel: no callback runs.
        if (callbacks_.onKey) callbacks_.onKey(KeyChord{*usage, modifiers});
    }
    return true;
}

// Pairs of evdev code and usage. These are the kernel's codes, 30 for A; X11 keycodes are 8 higher
// and would need that subtracted first.
const std::vector<std::pair<uint16_t, uint16_t>>& EvdevKeys::codeToUsage() {
    static const std::vector<std::pair<uint16_t, uint16_t>> table = [] {
        std::vector<std::pair<uint16_t, uint16_t>> pairs;
        // A to Z.
        constexpr uint16_t kLetters[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        // The index is the letter's place in the alphabet: B, at index 1, pairs code 48 with usage
        // 5.
        for (uint16_t i = 0; i < 26; ++i) pairs.emplace_back(kLetters[i], 4 + i);
        // 1 to 9, then 0.
        for (uint16_t i = 0; i < 10; ++i) pairs.emplace_back(2 + i, 30 + i);
        // F1 to F10, F11, F12, F13 to F20.
        for (uint16_t i = 0; i < 10; ++i) pairs.emplace_back(59 + i, 58 + i);
        pairs.insert(pairs.end(), {{87, 68}, {88, 69}});
        for (uint16_t i = 0; i < 8; ++i) pairs.emplace_back(183 + i, 104 + i);
        pairs.insert(pairs.end(),
                     {
                         // Return, Escape, Backspace, Tab, Space.
                         {28, 40},
                         {1, 41},
                         {14, 42},
                         {15, 43},
                         {57, 44},
                         // - = [ ] \ ; ' ` , . /
                         {12, 45},
                         {13, 46},
                         {26, 47},
                         {27, 48},
                         {43, 49},
                         {39, 51},
                         {40, 52},
                         {41, 53},
                         {51, 54},
                         {52, 55},
                         {53, 56},
                         // Caps Lock.
                         {58, 57},
                         // Insert, Home, Page Up, Delete, End, Page Down.
                         {110, 73},
                         {102, 74},
                         {104, 75},
                         {111, 76},
                         {107, 77},
                         {109, 78},
                         // Arrows right, left, down, up.
                         {106, 79},
                         {105, 80},
                         {108, 81},
                         {103, 82},
                         // Num Lock sits where the desktop keypad has Clear; / * - + Enter.
                         {69, 83},
                         {98, 84},
                         {55, 85},
                         {74, 86},
                         {78, 87},
                         {96, 88},
                         // Keypad 1 to 9, 0, ., =.
                         {79, 89},
                         {80, 90},
                         {81, 91},
                         {75, 92},
                         {76, 93},
                         {77, 94},
                         {71, 95},
                         {72, 96},
                         {73, 97},
                         {82, 98},
                         {83, 99},
                         {117, 103},
                     });
        return pairs;
    }();
    return table;
}

// Searches the list from the start and returns nothing for unlisted codes. The modifier keys are
// among those; modifier() handles them.
std::optional<uint16_t> EvdevKeys::usage(uint16_t code) {
    for (const auto& [key, usage] : codeToUsage())
        if (key == code) return usage;
    return std::nullopt;
}

// Left and right keys give the same bit, so the side is lost here; HeldModifiers keeps the codes
// to tell them apart.
HIDModifiers EvdevKeys::modifier(uint16_t code) {
    switch (code) {
        case 29:  // left Ctrl
        case 97:  // right Ctrl
            return HIDModifiers::control();
        case 42:  // left Shift
        case 54:  // right Shift
            return HIDModifiers::shift();
        case 56:   // left Alt
        case 100:  // right Alt
            return HIDModifiers::option();
        case 125:  // left Super
        case 126:  // right Super
            return HIDModifiers::command();
        default:
            return HIDModifiers::none();
    }
}

// Returns whether the code is a modifier, not whether anything changed. A repeated press while the
// key is held adds no second entry.
bool HeldModifiers::pressed(uint16_t code) {
    if (EvdevKeys::modifier(code).isEmpty()) return false;
    if (std::find(down_.begin(), down_.end(), code) == down_.end()) down_.push_back(code);
    return true;
}

bool HeldModifiers::released(uint16_t code) {
    const HIDModifiers bit = EvdevKeys::modifier(code);
    if (bit.isEmpty()) return false;
    // Codes are stored instead of bits so that two keys of a kind count separately: with both
    // Shifts down (42 and 54), releasing 42 leaves 54, and Shift stays held.
    std::erase(down_, code);
    // The seed cannot tell which side was down; releasing either ends it.
    seed_.remove(bit);
    // True also for a modifier whose press was not recorded, for example one held since before
    // tracking began.
    return true;
}

HIDModifiers HeldModifiers::current() const {
    // Built afresh from the seed and the recorded keys on each call, so there is no stored total
    // to keep in step with them.
    HIDModifiers held = seed_;
    for (uint16_t code : down_) held.insert(EvdevKeys::modifier(code));
    return held;
}

}  // namespace tarn
