#pragma once
// Names and tables of USB HID keyboard usages (Keyboard/Keypad page): display
// names, the key picker's groups, the usage of each desktop key code (the
// shortcut recorder sees key codes) and the chord that types one character on
// a US layout (Type Text sends one chord per character). The tables are built
// once, on first use, and never change.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/key_chord.h"

namespace tarn {

struct HIDKeyNames {
    struct Group {
        std::string_view title;
        std::vector<uint16_t> usages;
    };

    // "A", "1", "F13", "Pad 4", "Return"...; any other usage as "0x%02X".
    static std::string name(uint16_t usage);
    // The key's full name for the key picker ("Escape", "Up Arrow ↑").
    static std::string glyphName(uint16_t usage);
    // The chord that types one character (a grapheme cluster), or none for
    // anything a US layout cannot type with one key.
    static std::optional<KeyChord> chord(std::string_view character);

    // Desktop virtual key code (ANSI layout) to usage.
    static const std::map<uint16_t, uint16_t>& keyCodeToUsage();
    static const std::map<uint16_t, std::string_view>& specialNames();
    static const std::vector<Group>& groups();
};

}  // namespace tarn
