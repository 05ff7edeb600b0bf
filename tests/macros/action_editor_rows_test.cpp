// What the action editor shows and stores, without widgets.
#include "macros/action_editor_rows.h"

#include <gtest/gtest.h>

#include "base/unicode.h"

namespace tarn {
namespace {

using Kind = MacroAction::Kind;
using Field = ActionEditorField;
using Strings = std::vector<std::string>;

// Collects the rows for each kind into two parallel lists, so a missing, extra or moved row fails
// as well as a wrong title. An unassigned action gives no rows at all. An empty title is a real
// expected value: the chord row and the Teams hint have a field but no caption.
TEST(ActionEditorRows, EachKindHasItsRowsInOrder) {
    struct Case {
        Kind kind;
        std::vector<Field> fields;
        Strings titles;
    };
    const Case cases[] = {
        {Kind::unassigned, {}, {}},
        {Kind::keystroke, {Field::chord}, {""}},
        {Kind::media, {Field::mediaKey}, {"Media key"}},
        {Kind::openApp, {Field::app}, {"App"}},
        {Kind::openURL, {Field::url}, {"URL"}},
        {Kind::runShortcut, {Field::shortcut}, {"Shortcut"}},
        {Kind::typeText, {Field::text}, {"Text"}},
        {Kind::screenshot,
         {Field::captureMode, Field::destination, Field::permission},
         {"Capture", "Save to", "Permission"}},
        {Kind::showScreen, {Field::screen}, {"Screen"}},
        {Kind::teams, {Field::teamsControl, Field::teamsHint}, {"Control", ""}},
    };
    for (const Case& c : cases) {
        std::vector<Field> fields;
        Strings titles;
        for (const ActionEditorRow& row : actionEditorRows(c.kind)) {
            fields.push_back(row.field);
            titles.push_back(row.title);
        }
        EXPECT_EQ(fields, c.fields) << title(c.kind);
        EXPECT_EQ(titles, c.titles) << title(c.kind);
    }
}

// Reads rows by index, which relies on the row order checked above: for a screenshot, row 0 is the
// capture mode and row 1 the destination. The choices are compared as whole lists, so their order
// counts too.
TEST(ActionEditorRows, FixedChoicesAndPlaceholders) {
    EXPECT_EQ(actionEditorRows(Kind::media)[0].choices,
              (Strings{"Play/Pause", "Next Track", "Previous Track", "Stop", "Mute", "Volume Up",
                       "Volume Down", "Brightness Up", "Brightness Down", "Eject"}));
    const auto screenshot = actionEditorRows(Kind::screenshot);
    EXPECT_EQ(screenshot[0].choices, (Strings{"Selection", "Window", "Full Screen"}));
    EXPECT_EQ(screenshot[1].choices, (Strings{"Screenshots folder", "Clipboard"}));
    EXPECT_EQ(actionEditorRows(Kind::teams)[0].choices,
              (Strings{"Mute / Unmute", "Camera", "Raise / Lower Hand", "Leave Call"}));
    EXPECT_EQ(actionEditorRows(Kind::openURL)[0].placeholder, "https://");
    EXPECT_EQ(actionEditorRows(Kind::typeText)[0].placeholder, "Text to type");
}

// Row 0 holds the empty name, and selected counts from that row. A saved name that is not in the
// catalog is put in at row 1 ahead of the catalog: "Notes" with {"notes"} gives "", "Notes",
// "notes" and selects 1. When the catalog has the exact name, its own place is selected instead,
// here 2.
TEST(ActionEditorRows, ShortcutRowsKeepAMissingNameVisible) {
    struct Case {
        std::string name;
        Strings catalog;
        Strings names;
        int selected;
    };
    const Case cases[] = {
        {"", {}, {""}, 0},
        {"", {"Notes", "Timer"}, {"", "Notes", "Timer"}, 0},
        // Not loaded yet, deleted, or differing only in letter case: its own row.
        {"Notes", {}, {"", "Notes"}, 1},
        {"Notes", {"notes"}, {"", "Notes", "notes"}, 1},
        // Listed exactly: the catalog's row, no extra one.
        {"Notes", {"notes", "Notes"}, {"", "notes", "Notes"}, 2},
    };
    for (const Case& c : cases) {
        const ShortcutPickerRows rows = shortcutPickerRows(c.name, c.catalog);
        EXPECT_EQ(rows.names, c.names) << c.name;
        EXPECT_EQ(rows.selected, c.selected) << c.name;
        // The text for the empty name doesn't depend on what is selected, so it is checked in each
        // case, including those where a name is chosen.
        EXPECT_EQ(rows.title(0), "Choose Shortcut");
    }
}

// The limit counts characters as a reader sees them, not bytes or code points, and a cut may not
// fall inside one. Text at or under the limit comes back unchanged.
TEST(ActionEditorRows, TypedTextKeepsTwoHundredCharacters) {
    // 250 user-perceived characters of 1 to 7 code points each.
    const std::string pieces[] = {"a", "e\u0301",      "👍🏽", "👨‍👩‍👧",
                                  "Z", "o\u0308\u0323"};
    std::string text, first200;
    for (int i = 0; i < 250; ++i) {
        text += pieces[i % 6];
        // The expected text is built from whole pieces. The last one kept is at i = 199, and 199 %
        // 6 is 1, so the text must end in an e with its combining accent. A cut by code points or
        // bytes would end somewhere else.
        if (i < 200) first200 += pieces[i % 6];
    }
    // The expected prefix is right only if neighbouring pieces don't join into one character, so
    // the test stops here if the count is not 250.
    ASSERT_EQ(unicode::graphemeCount(text), 250u);
    EXPECT_EQ(typedTextLimited(text), first200);
    EXPECT_EQ(typedTextLimited(first200), first200);
    EXPECT_EQ(typedTextLimited(std::string(250, 'x')), std::string(200, 'x'));
    // 200 characters in many more bytes stay whole.
    std::string accents;
    // Each of these characters takes two code points and three bytes, so 200 of them make 400 code
    // points and 600 bytes.
    for (int i = 0; i < 200; ++i) accents += "e\u0301";
    EXPECT_EQ(typedTextLimited(accents), accents);
    EXPECT_EQ(typedTextLimited(""), "");
}

// The label comes from the app's name alone: a target with an identifier but no name still reads
// "None". A choice becomes a target only when exactly one app was picked, so an empty list and a
// list of two both give nothing.
TEST(ActionEditorRows, AppLabelAndChosenApp) {
    EXPECT_EQ(openAppTitle({"org.example.Mail", "Mail"}), "Mail");
    EXPECT_EQ(openAppTitle({"org.example.Mail", ""}), "None");
    EXPECT_EQ(openAppTitle({}), "None");

    EXPECT_EQ(chosenAppTarget({}), std::nullopt);
    EXPECT_EQ(chosenAppTarget({{"a", "A"}, {"b", "B"}}), std::nullopt);
    EXPECT_EQ(chosenAppTarget({{"org.example.Mail", "Mail.app"}}),
              (AppTarget{"org.example.Mail", "Mail"}));
    // The text ".app" is taken out wherever it stands, not just at the end, which turns "My.apps
    // Tool" into "Mys Tool". An empty identifier doesn't prevent a target from being made.
    EXPECT_EQ(chosenAppTarget({{"", "My.apps Tool"}}), (AppTarget{"", "Mys Tool"}));
}

// Each helper returns a new value with one field replaced. The input is const, and the field that
// isn't being set must come back as it went in.
TEST(ActionEditorRows, AScreenshotFieldChangeKeepsTheOther) {
    using Mode = ScreenshotOptions::Mode;
    using Destination = ScreenshotOptions::Destination;
    const ScreenshotOptions clipboard{Mode::selection, Destination::clipboard};
    EXPECT_EQ(withMode(clipboard, Mode::fullScreen),
              (ScreenshotOptions{Mode::fullScreen, Destination::clipboard}));
    const ScreenshotOptions window{Mode::window, Destination::clipboard};
    EXPECT_EQ(withDestination(window, Destination::file),
              (ScreenshotOptions{Mode::window, Destination::file}));
}

TEST(ActionEditorRows, TeamsHintIsTheControlsSentenceThenTheLight) {
    // Shared by all four controls, leave included. It starts with a space because it is appended
    // straight after the control's own sentence.
    const std::string light =
        " The key lights up with the call: live, camera on or hand raised. Tarn needs "
        "Accessibility (Settings → Advanced).";
    const std::pair<TeamsControl, std::string> cases[] = {
        {TeamsControl::mute, "Tap to mute or unmute; hold to talk while muted."},
        {TeamsControl::camera,
         "Hold to turn the camera on, so a stray tap never shows you; tap to turn it off."},
        {TeamsControl::hand, "Tap to raise, tap again to lower."},
        {TeamsControl::leave, "Hold for a second to leave the call."},
    };
    for (const auto& [control, sentence] : cases)
        EXPECT_EQ(teamsHint(control), sentence + light) << title(control);
}

}  // namespace
}  // namespace tarn
