/*
 * Checks how a screen document names keys and writes actions as JSON. One test looks up names by
 * key usage; the other serializes whole actions, compares the exact text and reads each value back
 * through a button. The order of members and the spacing are therefore fixed as well.
 */
#include <gtest/gtest.h>

#include "editor/screen_document.h"

namespace tarn {
namespace {

TEST(ScreenActionValue, NamesKeysAsAButtonWritesThem) {
    struct Row {
        uint16_t usage;
        std::optional<std::string> name;
    };
    // Many rows are the ends of a run: 4 to 29 are the letters, 30 to 39 the digits with 0 last,
    // and the function keys come in two runs, 58 to 69 and 104 to 111.
    const Row rows[] = {
        {40, "return"},  // never "enter"
        {41, "escape"}, {76, "forwarddelete"}, {82, "up"},
        {58, "f1"},     {69, "f12"},           {104, "f13"}, {111, "f20"},
        {4, "a"},       {29, "z"},             {30, "1"},    {39, "0"},
        {49, "\\"},     {53, "`"},             {56, "/"},
        {57, std::nullopt},   // caps lock: no candidate
        {112, std::nullopt},  // past f20
        {0, std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(ScreenDocument::keyName(row.usage), row.name) << row.usage;
}

TEST(ScreenActionValue, WritesChordsShortAndOtherActionsInTheStoredForm) {
    const auto chord = [](uint16_t usage, uint8_t modifiers) {
        return MacroAction::keystroke(KeyChord{usage, HIDModifiers{modifiers}});
    };
    struct Row {
        MacroAction action;
        std::string_view text;
    };
    // Modifier names come in a fixed order, control first and command last. The mask 15 has four
    // bits set and gives four names, while a mask of 0 leaves "modifiers" out.
    const Row rows[] = {
        {chord(20, HIDModifiers::kCommand | HIDModifiers::kControl),
         R"({ "kind": "keystroke", "key": "q", "modifiers": ["control", "command"] })"},
        {chord(40, 0), R"({ "kind": "keystroke", "key": "return" })"},
        {chord(104, 15),
         R"({ "kind": "keystroke", "key": "f13", "modifiers": ["control", "option", "shift", "command"] })"},
        // A key without a name (caps lock) keeps its usage.
        {chord(57, HIDModifiers::kShift), R"({ "kind": "keystroke", "modifiers": 2, "usage": 57 })"},
        {MacroAction::showScreen("home"), R"({ "kind": "showScreen", "screen": "home" })"},
        {MacroAction::openApp({"org.x.App", "App"}),
         R"({ "kind": "openApp", "bundleID": "org.x.App", "name": "App" })"},
        {MacroAction::screenshot({ScreenshotOptions::Mode::window,
                                  ScreenshotOptions::Destination::clipboard}),
         R"({ "kind": "screenshot", "destination": "clipboard", "mode": "window" })"},
        {MacroAction::unassigned(), R"({ "kind": "unassigned" })"},
    };
    for (const Row& row : rows) {
        const JSONValue value = ScreenDocument::actionValue(row.action);
        EXPECT_EQ(value.serialized(), row.text);
        // What the editor writes reads back as the same action.
        ScreenDocument::Widget button;
        button.kind = ScreenDocument::Kind::button;
        button.fields.setValue("action", value);
        // Equal text alone would not show that the reader accepts it, so each row is also read
        // back, including the one that stores a usage number.
        EXPECT_EQ(button.action(), std::optional(row.action)) << row.text;
    }
}

}  // namespace
}  // namespace tarn
