/*
 * Names modifiers for display and moves modifiers and chords to and from JSON, where a chord
 * decodes only if both of its fields do.
 */
#include "macros/key_chord.h"

namespace tarn {

std::string HIDModifiers::names() const {
    std::string text;
    // This list fixes the display order, which differs from bit order: raw value 7 (1 + 2 + 4)
    // reads "Ctrl+Alt+Shift".
    for (auto [member, name] : {std::pair{control(), "Ctrl"}, std::pair{option(), "Alt"},
                                std::pair{shift(), "Shift"}, std::pair{command(), "Super"}}) {
        if (!contains(member)) continue;
        if (!text.empty()) text += "+";
        text += name;
    }
    return text;
}

JSONValue toJSON(HIDModifiers modifiers) {
    return JSONValue(modifiers.rawValue);
}

std::optional<HIDModifiers> decodeHIDModifiers(const JSONDecoder::Node& node) {
    auto raw = node.integer<uint8_t>();
    if (!raw) return std::nullopt;
    return HIDModifiers{*raw};
}

JSONValue toJSON(const KeyChord& chord) {
    return JSONObject{{"usage", chord.usage}, {"modifiers", chord.modifiers.rawValue}};
}

std::optional<KeyChord> decodeKeyChord(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    auto usage = node["usage"].integer<uint16_t>();
    auto modifiers = decodeHIDModifiers(node["modifiers"]);
    // The optionals are tested, not the numbers, so a stored 0 is accepted for either field.
    if (!usage || !modifiers) return std::nullopt;
    return KeyChord{*usage, *modifiers};
}

}  // namespace tarn
