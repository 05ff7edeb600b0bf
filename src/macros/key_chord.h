#pragma once
// A keyboard key with its modifiers, in USB HID terms: what a shortcut key
// sends to the device, which types it on the computer as a keyboard report.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/json_decoding.h"
#include "base/json_value.h"

namespace tarn {

// The modifier byte of a boot keyboard report, left-hand keys only. Other
// bits pass through unchanged.
struct HIDModifiers {
    uint8_t rawValue = 0;

    static constexpr uint8_t kControl = 1;
    static constexpr uint8_t kShift = 2;
    static constexpr uint8_t kOption = 4;
    static constexpr uint8_t kCommand = 8;

    static constexpr HIDModifiers none() { return {}; }
    static constexpr HIDModifiers control() { return {kControl}; }
    static constexpr HIDModifiers shift() { return {kShift}; }
    static constexpr HIDModifiers option() { return {kOption}; }
    static constexpr HIDModifiers command() { return {kCommand}; }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(HIDModifiers other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr void insert(HIDModifiers other) { rawValue |= other.rawValue; }
    constexpr void remove(HIDModifiers other) {
        rawValue = static_cast<uint8_t>(rawValue & ~other.rawValue);
    }
    constexpr HIDModifiers operator|(HIDModifiers other) const {
        return {static_cast<uint8_t>(rawValue | other.rawValue)};
    }
    constexpr HIDModifiers operator&(HIDModifiers other) const {
        return {static_cast<uint8_t>(rawValue & other.rawValue)};
    }

    // The members' key names joined by "+", always in the order Ctrl, Alt,
    // Shift, Super: "Ctrl+Shift".
    std::string names() const;

    friend constexpr bool operator==(HIDModifiers, HIDModifiers) = default;
};

struct KeyChord {
    // Keyboard/Keypad page usage (4 is A, 40 is Return).
    uint16_t usage = 0;
    HIDModifiers modifiers;

    friend constexpr bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Stored on its own as {"usage": n, "modifiers": n}, both required.
JSONValue toJSON(const KeyChord& chord);
std::optional<KeyChord> decodeKeyChord(const JSONDecoder::Node& node);
// Stored as its raw number.
JSONValue toJSON(HIDModifiers modifiers);
std::optional<HIDModifiers> decodeHIDModifiers(const JSONDecoder::Node& node);

}  // namespace tarn

template <>
struct std::hash<tarn::KeyChord> {
    size_t operator()(const tarn::KeyChord& chord) const noexcept {
        return (size_t{chord.usage} << 8) | chord.modifiers.rawValue;
    }
};
