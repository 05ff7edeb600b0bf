/*
 * Checks how a screen file's actions become macro actions. keyUsage turns a key's name or
 * character into a usage number with the modifiers it needs, and parseAction reads a JSON object
 * into an action or one message saying what is wrong. Both are driven by tables, where a missing
 * result means the input must be refused. Messages are compared in full, so a change of wording
 * has to be made here too.
 */
#include "screens/screen_action.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// No chord means that the text names no key.
struct KeyCase {
    const char* key;
    std::optional<KeyChord> chord;
};

constexpr HIDModifiers kShift = HIDModifiers::shift();

// Names ignore case, and "K" gives the same chord as "k", without shift. A character that needs
// shift brings it along, as "?" does. Function keys run in two blocks: f1 to f12 are 58 to 69, and
// f13 to f20 continue at 104 up to 111, so f13 is not 70. A lone "f" is the letter, and f0 and f21
// lie outside the range.
TEST(ScreenActionKeyUsage, NamedFunctionAndCharacterKeys) {
    const KeyCase cases[] = {
        {"Return", KeyChord{40, {}}},
        {"RETURN", KeyChord{40, {}}},
        {"enter", KeyChord{40, {}}},
        {"delete", KeyChord{42, {}}},
        {"forwarddelete", KeyChord{76, {}}},
        {"PageUp", KeyChord{75, {}}},
        {"up", KeyChord{82, {}}},
        {"space", KeyChord{44, {}}},
        {"F5", KeyChord{62, {}}},
        {"f5", KeyChord{62, {}}},
        {"f1", KeyChord{58, {}}},
        {"f12", KeyChord{69, {}}},
        {"f13", KeyChord{104, {}}},
        {"f20", KeyChord{111, {}}},
        {"f", KeyChord{9, {}}},
        {"K", KeyChord{14, {}}},
        {"k", KeyChord{14, {}}},
        {"?", KeyChord{56, kShift}},
        {"1", KeyChord{30, {}}},
        {"f0", std::nullopt},
        {"f21", std::nullopt},
        {"", std::nullopt},
        {"ab", std::nullopt},
        {"hyper", std::nullopt},
        {"\u00E9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ScreenAction::keyUsage(c.key), c.chord);
    }
}

// The problem defaults to empty so that rows with an action can leave it out.
struct ActionCase {
    const char* json;
    std::optional<MacroAction> action;  // none: the problem below
    std::string problem = {};
};

// Part of three expected messages, so a key name added to the parser has to be added here in the
// same position.
const std::string kKeyNames =
    "delete, down, end, enter, escape, forwarddelete, home, left, pagedown, pageup, return, "
    "right, space, tab, up, f1\u2026f20";

TEST(ScreenActionParse, ReadsReadableChordsAndReportsEachProblemInOneMessage) {
    // Modifiers are bits: control 1, shift 2, option 4 and command 8. Command with shift is
    // therefore 8 + 2 = 10.
    const auto chord = [](uint16_t usage, uint8_t modifiers) {
        return MacroAction::keystroke({usage, {modifiers}});
    };
    // Names of one modifier count once: "alt", "ctrl" and "option" give 4 + 1 = 5. Shift named
    // beside "?" merges with the shift the character brings, leaving 2. A text "key" wins over
    // "usage", so Return stays 40 despite the 4, and its modifiers must be a list of names; with
    // "usage" alone they are a number. A "key" that is not text is passed over, which is why 5 is
    // answered with a missing "usage". Unknown members are ignored, but the kind must match in
    // case.
    const ActionCase cases[] = {
        {R"({"kind": "keystroke", "key": "k", "modifiers": ["command", "shift"]})", chord(14, 10)},
        {R"({"kind": "keystroke", "key": "?", "modifiers": ["shift"]})", chord(56, 2)},
        {R"({"kind": "keystroke", "key": "q", "modifiers": ["Control", "CMD", "cmd"]})",
         chord(20, 9)},
        {R"({"kind": "keystroke", "key": "tab", "modifiers": ["alt", "ctrl", "option"]})",
         chord(43, 5)},
        {R"({"kind": "keystroke", "key": "k", "modifiers": []})", chord(14, 0)},
        {R"({"kind": "keystroke", "key": "Return", "usage": 4, "extra": true})", chord(40, 0)},
        {R"({"kind": "keystroke", "usage": 4, "modifiers": 8})", chord(4, 8)},
        {R"({"kind": "media", "usage": 205})", MacroAction::media(MediaKey::playPause)},
        {R"({"kind": "openURL", "url": "https://example.com", "note": 1})",
         MacroAction::openURL("https://example.com")},
        {R"({"kind": "keystroke", "key": "hyper"})", std::nullopt,
         "\"hyper\" is not a key name; use a character, or one of " + kKeyNames},
        {R"({"kind": "keystroke", "key": "f21"})", std::nullopt,
         "\"f21\" is not a key name; use a character, or one of " + kKeyNames},
        {R"({"kind": "keystroke", "key": ""})", std::nullopt,
         "\"\" is not a key name; use a character, or one of " + kKeyNames},
        {R"({"kind": "keystroke", "key": "k", "modifiers": ["command", "Super"]})", std::nullopt,
         "\"Super\" is not a modifier; use control (Ctrl), option (Alt), shift or command (Super)"},
        {R"({"kind": "keystroke", "key": "k", "modifiers": 8})", std::nullopt,
         "with \"key\", \"modifiers\" is a list of names such as [\"command\", \"shift\"]"},
        {R"({"kind": "keystroke", "key": "k", "modifiers": "command"})", std::nullopt,
         "with \"key\", \"modifiers\" is a list of names such as [\"command\", \"shift\"]"},
        {R"({"kind": "keystroke", "key": "k", "modifiers": ["shift", 1]})", std::nullopt,
         "with \"key\", \"modifiers\" is a list of names such as [\"command\", \"shift\"]"},
        {R"({"kind": "keystroke", "key": 5})", std::nullopt, "is missing \"usage\""},
        {R"({"kind": "keystroke"})", std::nullopt, "is missing \"usage\""},
        {R"({"kind": "keystroke", "usage": "a"})", std::nullopt, "\"usage\" has the wrong type"},
        {R"({"kind": 3})", std::nullopt, "\"kind\" has the wrong type"},
        {R"({"url": "https://example.com"})", std::nullopt, "is missing \"kind\""},
        {R"({"kind": "Keystroke", "key": "k"})", std::nullopt, "Unknown action kind Keystroke"},
        {R"({"kind": null})", std::nullopt, "could not be read: expected a value but found null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto json = JSONValue::parse(c.json);
        // Stops here if a row is not valid JSON, since the next line dereferences the result.
        ASSERT_TRUE(json);
        const auto read = ScreenAction::parseAction(*json->objectValue());
        if (c.action) {
            // Printing the parser's message shows why a row that should be read was refused.
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_EQ(*read, *c.action);
        } else {
            // Has to hold before the error is read, as a successful result carries none.
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message, c.problem);
        }
    }
}

}  // namespace
}  // namespace tarn
