/*
 * Turns a button's JSON action into a MacroAction. parseAction() rewrites a keystroke given in
 * words into numbers on a copy of the object, then sends that copy, or any other action unchanged,
 * through MacroAction::fromJSON, so a single reader judges both forms. keyUsage() tries the table
 * of names, then the function keys, then single characters through HIDKeyNames. Failures come back
 * as a Problem, decoding errors by way of problemOf().
 */
#include "screens/screen_action.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/unicode.h"
#include "macros/hid_key_names.h"
#include "screens/template.h"

namespace tarn::ScreenAction {
namespace {

// The usage is a HID keyboard usage number, and two names may share one: "enter" and "return" both
// give 40. Names must be in lower case, as keyUsage() compares them with lowered text.
struct NamedKey {
    std::string_view name;
    uint16_t usage;
};

// Sorted by name: the key-name message lists them in this order.
constexpr NamedKey kNamedKeys[] = {
    {"delete", 42},        {"down", 81},  {"end", 77},   {"enter", 40},    {"escape", 41},
    {"forwarddelete", 76}, {"home", 74},  {"left", 80},  {"pagedown", 78}, {"pageup", 75},
    {"return", 40},        {"right", 79}, {"space", 44}, {"tab", 43},      {"up", 82},
};

// Expects a name already in lower case; parseAction() lowers it first.
std::optional<HIDModifiers> modifierNamed(std::string_view name) {
    if (name == "control" || name == "ctrl") return HIDModifiers::control();
    if (name == "option" || name == "alt") return HIDModifiers::option();
    if (name == "shift") return HIDModifiers::shift();
    if (name == "command" || name == "cmd") return HIDModifiers::command();
    return std::nullopt;
}

// An optional sign and decimal digits, all of the text.
std::optional<int64_t> integerText(std::string_view text) {
    // from_chars reads a minus sign but not a plus, so the plus is taken off here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error covers a number too large for 64 bits, the end check covers trailing text such as
    // "12a".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The list is built from the table, so a key added there appears in the message too.
std::string keyNameMessage(std::string_view key) {
    std::string names;
    for (const auto& named : kNamedKeys) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return "\"" + std::string(key) + "\" is not a key name; use a character, or one of " + names +
           ", f1\u2026f20";
}

// The last key of a reading error's place: "modifiers" of "modifiers", "b" of
// "a.b[2]"; "value" for the object itself.
std::string lastKey(const std::string& path) {
    std::string key = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
    key = key.substr(0, key.find('['));
    return key.empty() ? "value" : key;
}

Problem problemOf(const DecodingError& error) {
    switch (error.kind) {
        case DecodingError::Kind::typeMismatch:
            return {"\"" + lastKey(error.path) + "\" has the wrong type"};
        case DecodingError::Kind::keyNotFound:
            return {"is missing \"" + lastKey(error.path) + "\""};
        case DecodingError::Kind::dataCorrupted:
            return {error.description()};
        case DecodingError::Kind::valueNotFound:
            break;
    }
    return {"could not be read: " + error.description()};
}

}  // namespace

// The order matters: names come before characters, and a text longer than one character that
// matches neither a name nor a function key gives none. An empty key also gives none.
std::optional<KeyChord> keyUsage(std::string_view key) {
    const std::string lower = unicode::lowerCase(key);
    for (const auto& named : kNamedKeys) {
        if (named.name == lower) return KeyChord{named.usage, {}};
    }
    // The length check lets a lone "f" through to the character lookup below.
    if (lower.size() > 1 && lower.front() == 'f') {
        if (const auto n = integerText(std::string_view(lower).substr(1));
            n && *n >= 1 && *n <= 20) {
            // Function keys lie in two separate runs of usages: f1 to f12 are 58 to 69 (57 + 1, 57
            // + 12), f13 to f20 are 104 to 111 (91 + 13, 91 + 20).
            return KeyChord{static_cast<uint16_t>(*n <= 12 ? 57 + *n : 91 + *n), {}};
        }
    }
    // Plain ASCII needs no grapheme breaking, apart from a CR LF pair.
    const bool ascii = std::all_of(key.begin(), key.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The key is counted as given, in graphemes when it is not ASCII, so "é" passes although it
    // takes two bytes or more. The lookup then uses the lowered text, which makes "K" and "k" the
    // same chord.
    const bool oneCharacter =
        key.size() == 1 || ((!ascii || key == "\r\n") && unicode::graphemeCount(key) == 1);
    if (oneCharacter) {
        const auto characters = unicode::graphemes(lower);
        if (!characters.empty()) return HIDKeyNames::chord(characters.front());
    }
    return std::nullopt;
}

Result<MacroAction, Problem> parseAction(const JSONObject& object) {
    JSONObject action = object;
    const JSONValue* kind = object.value("kind");
    const JSONValue* key = object.value("key");
    // Only a keystroke whose "key" is text is translated; one that gives a usage number goes to
    // the reader as it stands.
    if (kind && kind->stringValue() && *kind->stringValue() == "keystroke" && key &&
        key->stringValue()) {
        const auto chord = keyUsage(*key->stringValue());
        if (!chord) return fail(Problem{keyNameMessage(*key->stringValue())});
        // Starts from the modifiers the chord itself brings; the named ones are added to them,
        // never replace them.
        HIDModifiers modifiers = chord->modifiers;
        if (const JSONValue* names = object.value("modifiers")) {
            const JSONArray* list = names->arrayValue();
            // The list is tested for null first, so a value that is no array ends in the message
            // below. An empty list passes and adds nothing.
            const bool allText = list && std::all_of(list->begin(), list->end(), [](const auto& v) {
                                     return v.stringValue() != nullptr;
                                 });
            if (!allText) {
                return fail(
                    Problem{"with \"key\", \"modifiers\" is a list of names such as [\"command\", "
                            "\"shift\"]"});
            }
            for (const auto& name : *list) {
                const auto modifier = modifierNamed(unicode::lowerCase(*name.stringValue()));
                if (!modifier) {
                    return fail(Problem{"\"" + *name.stringValue() +
                                        "\" is not a modifier; use control (Ctrl), option "
                                        "(Alt), shift or command (Super)"});
                }
                modifiers.insert(*modifier);
            }
        }
        action.setValue("key", std::nullopt);
        // A "usage" written beside "key" is overwritten, and "modifiers" is set even when the
        // object named none.
        action.setValue("usage", JSONValue(chord->usage));
        action.setValue("modifiers", JSONValue(modifiers.rawValue));
    }
    auto read = MacroAction::fromJSON(JSONValue(std::move(action)));
    if (!read) return fail(problemOf(read.error()));
    return std::move(*read);
}

}  // namespace tarn::ScreenAction
