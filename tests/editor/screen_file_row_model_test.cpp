/*
 * Builds list rows, action menus and permission texts for custom screen files and compares them
 * with the wording, symbols and colours a user would see. The tests put JSON on disk, let a real
 * CustomScreenStore read it, and then combine the store's report, its parsed screen and the
 * ScreenTrust approvals into a row or a menu. The order matters: a written file counts only after
 * store.reload(), and a screen can be approved only once the store has parsed it. Rows and menus
 * are values taken at one moment, so they are built again after an approval or a reload.
 */
#include "editor/screen_file_row_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "editor/screen_document.h"
#include "screens/screen_trust.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using RowActionKind = ScreenFileAction::Kind;

// One text widget (a card would draw as several).
std::string cardAtColumn(int column, const std::string& value = "1") {
    // The value is pasted in without JSON escaping, so it must not hold quotes or backslashes. A
    // call with column 1 and "{{b}}" gives a text widget at [1, 0] that reads the key b.
    return R"({"type": "text", "at": [)" + std::to_string(column) + R"(, 0], "text": ")" + value +
           R"("})";
}

// Files as a user writes them, read by the real store with the editor's check.
struct RowFixture : ::testing::Test {
    // The declaration order is the construction order: trust keeps a pointer to settings, and
    // store is built from the temp path, trust and scheduler. Moving store up would hand it
    // members that do not exist yet.
    TempDir temp;
    ManualScheduler scheduler;
    MemorySettings settings;
    ScreenTrust trust{&settings, std::nullopt};
    CustomScreenStore store{temp.path(),
                            trust,
                            {.scheduler = scheduler, .editorCheck = ScreenDocument::editorProblem}};

    // ASSERT_TRUE leaves just this helper, so after a failed write the test is marked failed but
    // its body runs on.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(files::writeAtomically(temp.path() / name, text));
    }
    // Throwing ends the test at once when the store has no report under that name, for instance
    // because reload() was not called after the write. There is no sensible report to return
    // instead.
    const CustomScreenStore::FileReport& report(const std::string& name) {
        for (const auto& r : store.reports())
            if (r.fileName == name) return r;
        throw std::runtime_error("no report for " + name);
    }
    // The report tells how the file on disk read, while the screen comes from a lookup by ID and
    // may be an earlier version that loaded. The two can disagree, which the clock.json test
    // relies on. By default no source has failed and the device shows its home screen.
    ScreenFileRowModel row(const std::string& name, const std::vector<SourceFailure>& failures = {},
                           const DeviceScreen& active = DeviceScreen::home()) {
        return screenFileRow(report(name), store.screen(screenIDOfFile(name)), trust, active,
                             failures);
    }
    std::vector<ScreenFileAction> actions(const std::string& name) {
        return screenFileActions(report(name), store.screen(screenIDOfFile(name)), trust);
    }
};

// Dividers become "-", so one list comparison checks the grouping of a menu as well as its titles.
std::vector<std::string> titles(const std::vector<ScreenFileAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a.kind == RowActionKind::divider ? "-" : a.title);
    return out;
}

// Four files cover a plain screen, one with sources, one that is valid JSON but breaks the screen
// rules, and one that is not JSON. All are written before a single reload, so the store holds them
// side by side.
TEST_F(RowFixture, DetailStatusAndNotesFollowTheFile) {
    // With one widget and no sources the detail must use the singular and leave the sources part
    // out: "one.json · 1 widget".
    write("one.json", R"({"title": "One", "grid": {"cols": 3, "rows": 2}, "widgets": [)" + cardAtColumn(0) + "]}");
    // Push sources run nothing on this machine, so this screen needs no approval even though it
    // has sources.
    write("three.json",
          R"({"title": "Three", "grid": {"cols": 3, "rows": 2}, "sources": {"a": {"push": "a"}, "b": {"push": "b"}},
              "widgets": [)" + cardAtColumn(0, "{{a}}") + "," + cardAtColumn(1, "{{b}}") + "," + cardAtColumn(2) + "]}");
    // Two faults in one widget, a number as caption and no value, must give two separate notes,
    // with the caption first. The edit help quotes just the first of them.
    write("broken.json", R"({"grid": {"cols": 3, "rows": 2}, "widgets": [{"type": "card", "at": [0, 0], "caption": 5}]})");
    // The lone brace takes column 1, so the parser misses the key at column 2, the position that
    // the note and the edit help both repeat.
    write("garbled.json", "{");
    store.reload();

    // An empty editHelp stands for the usual "Open … in the screen editor" text, which the loop
    // builds from the file name. The other fields are compared as they are.
    struct Case {
        std::string file, title, detail, symbol;
        RowColor color;
        std::string help, name;
        std::vector<std::string> notes;
        std::string editHelp;
    };
    const Case cases[] = {
        {"one.json", "One", "one.json · 1 widget", "rectangle.on.rectangle", RowColor::secondary,
         "", "Page on the device", {}, ""},
        {"three.json", "Three", "three.json · 3 widgets · 2 sources", "rectangle.on.rectangle",
         RowColor::secondary, "", "Page on the device", {}, ""},
        {"broken.json", "broken.json", "broken.json · not loaded", "xmark.octagon.fill",
         RowColor::red, "This file has errors", "Has errors",
         {"widgets[0].caption: must be text in quotes",
          "widgets[0].value: is missing or empty: the text along the card's bottom edge, usually a "
          "{{key}}"},
         "Opens as text: the editor cannot take this file (widgets[0].caption has an error: must "
         "be text in quotes)"},
        {"garbled.json", "garbled.json", "garbled.json · not loaded", "xmark.octagon.fill",
         RowColor::red, "This file has errors", "Has errors", {"not valid JSON: expected a key at line 1, column 2"},
         "Opens as text: the editor cannot take this file (not valid JSON: expected a key at line "
         "1, column 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ScreenFileRowModel r = row(c.file);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.detail, c.detail);
        // The line shown equals the plain detail here because no screen in this table waits for
        // approval; a waiting one gets a prefix.
        EXPECT_EQ(r.detailLine, c.detail);
        EXPECT_EQ(r.statusSymbol, c.symbol);
        EXPECT_EQ(r.statusColor, c.color);
        EXPECT_EQ(r.statusHelp, c.help);
        EXPECT_EQ(r.statusName, c.name);
        EXPECT_FALSE(r.pendingScreen);
        std::vector<std::string> notes;
        // Symbol and colour are checked inside the loop because every note in these cases is an
        // error. Warnings look different and have their own test.
        for (const auto& note : r.notes) {
            notes.push_back(note.text);
            EXPECT_EQ(note.symbol, "exclamationmark.octagon");
            EXPECT_EQ(note.color, RowColor::red);
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(r.editHelp,
                  c.editHelp.empty() ? "Open " + c.file + " in the screen editor" : c.editHelp);
        EXPECT_EQ(r.actionsLabel, "Actions for " + c.file);
    }
    // Screens that run nothing offer no review and may be shown; one that did
    // not parse may not.
    EXPECT_THAT(titles(actions("three.json")),
                ::testing::ElementsAre("Show on Device", "-", "Edit", "Edit as Text", "Duplicate",
                                       "Reveal in File Manager", "-", "Move to Trash…"));
    // Index 0 is "Show on Device". It stays in the menu for a file that did not load but is
    // disabled, so the positions after it do not depend on the load result.
    EXPECT_TRUE(actions("three.json")[0].enabled);
    EXPECT_FALSE(actions("broken.json")[0].enabled);
    // "Edit" is gone because the editor's check turned the file down, leaving "Edit as Text" as
    // the way to repair it.
    EXPECT_THAT(titles(actions("broken.json")),
                ::testing::ElementsAre("Show on Device", "-", "Edit as Text", "Duplicate",
                                       "Reveal in File Manager", "-", "Move to Trash…"));
    EXPECT_TRUE(actions("broken.json").back().destructive);
}

// Follows one screen with a shell source through both states. Nothing on disk changes between
// them, so each difference in the row, the menu and the texts comes from the approval alone.
TEST_F(RowFixture, AScreenThatRunsCommandsWaitsUntilAllowed) {
    write("waiting.json", R"({"title": "Uptime", "grid": {"cols": 3, "rows": 2}, "sources": {"up": {"shell": "uptime"}},
                              "widgets": [)" + cardAtColumn(0, "{{up}}") + "]}");
    store.reload();

    ScreenFileRowModel r = row("waiting.json");
    // Must be an ASSERT, since the next line dereferences pendingScreen.
    ASSERT_TRUE(r.pendingScreen);
    EXPECT_EQ(r.pendingScreen->id, "waiting");
    EXPECT_EQ(r.statusSymbol, "hand.raised.fill");
    EXPECT_EQ(r.statusColor, RowColor::orange);
    EXPECT_EQ(r.statusHelp, "Waiting for your approval: not on the device, and nothing in it runs");
    EXPECT_EQ(r.statusName, "Waiting for approval");
    // While the screen waits, the status name is put in front of the detail; after the approval
    // the same line starts with the file name again.
    EXPECT_EQ(r.detailLine, "Waiting for approval · waiting.json · 1 widget · 1 source");
    EXPECT_EQ(r.allowHelp, "See what waiting.json runs, and allow it");
    auto menu = actions("waiting.json");
    // A screen that runs something has its review entry at index 1, where three.json had a
    // divider. The entry remains after approval under another title.
    EXPECT_EQ(menu[1].title, "Review and Allow…");
    EXPECT_EQ(menu[1].symbol, "hand.raised");
    EXPECT_FALSE(menu[0].enabled);
    auto texts = screenPermissionsTexts(*store.screen("waiting"), trust);
    EXPECT_FALSE(texts.approved);
    EXPECT_EQ(texts.title, "Allow “waiting.json”?");

    // No reload follows: the approval lives in trust, which row() and actions() consult on each
    // call. The old r and menu would still describe the waiting screen.
    trust.approve(*store.screen("waiting"));
    r = row("waiting.json");
    EXPECT_FALSE(r.pendingScreen);
    EXPECT_EQ(r.statusSymbol, "rectangle.on.rectangle");
    EXPECT_EQ(r.detailLine, "waiting.json · 1 widget · 1 source");
    menu = actions("waiting.json");
    EXPECT_EQ(menu[1].title, "What It Runs…");
    EXPECT_TRUE(menu[0].enabled);
    texts = screenPermissionsTexts(*store.screen("waiting"), trust);
    EXPECT_TRUE(texts.approved);
    EXPECT_EQ(texts.title, "What “waiting.json” Runs");
}

// Loads a good version, approves it, then breaks the file. The row must report the broken file and
// still describe the version on the device.
TEST_F(RowFixture, TheLastGoodNoteComesFirstAndFailuresFollowInKeyOrder) {
    write("clock.json", R"({"title": "Clock", "grid": {"cols": 3, "rows": 2}, "sources": {"up": {"shell": "uptime"}},
                            "widgets": [)" + cardAtColumn(0, "{{up}}") + "]}");
    store.reload();
    // The approval has to come before the overwrite, while the screen on disk is the one being
    // approved. Without it the kept version would still be waiting and "Show on Device" would be
    // disabled.
    trust.approve(*store.screen("clock"));
    // The text stops inside the widget list, so it is not valid JSON and the reload cannot replace
    // the screen loaded before.
    write("clock.json", R"({"title": "Clock", "widgets": [)");
    store.reload();

    // The outer key is a screen ID, the inner one a source key. The entry for "other" must not
    // leak into the row for clock.json.
    const std::map<std::string, std::map<std::string, std::string>> failures{
        {"clock", {{"zeta", "timed out"}, {"alpha", "exit status 1"}}},
        {"other", {{"beta", "refused"}}}};
    // Takes a file name and finds the failures under its ID, here "clock". They come out sorted,
    // alpha before zeta, although zeta is written first above.
    const auto failing = sourceFailures(failures, "clock.json");
    EXPECT_TRUE(sourceFailures(failures, "none.json").empty());

    const ScreenFileRowModel r = row("clock.json", failing);
    // Four is the least possible: the last-good note, at least one parse error and two source
    // failures. The ASSERT also guards the index size() - 2 below.
    ASSERT_GE(r.notes.size(), 4u);
    EXPECT_EQ(r.notes.front(), (ScreenFileRowNote{"The device shows the last version that loaded.",
                                                  "clock.arrow.circlepath", RowColor::secondary}));
    EXPECT_EQ(r.notes[r.notes.size() - 2],
              (ScreenFileRowNote{"{{alpha}}: exit status 1",
                                 "antenna.radiowaves.left.and.right.slash", RowColor::orange}));
    EXPECT_EQ(r.notes.back().text, "{{zeta}}: timed out");
    // Still titled from the version the device shows; its parsed screen keeps
    // the actions that need one.
    EXPECT_EQ(r.detail, "clock.json · 1 widget · 1 source");
    // The error status wins over the approved screen that is still on show.
    EXPECT_EQ(r.statusSymbol, "xmark.octagon.fill");
    auto menu = actions("clock.json");
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_EQ(menu[1].title, "What It Runs…");
}

// A file can load well and still be closed to the editor. Here the unused source gives a warning,
// while placement by x/y gives no note and shows up just in the edit help and the missing "Edit"
// action.
TEST_F(RowFixture, WarningsAreOrangeAndAFileTheEditorCannotTakeOpensAsText) {
    write("placed.json", R"({"title": "Placed", "grid": {"cols": 3, "rows": 2}, "sources": {"a": {"push": "a"}},
                             "widgets": [{"type": "text", "x": 0, "y": 40, "text": "Hi"}]})");
    store.reload();

    const ScreenFileRowModel r = row("placed.json");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].symbol, "exclamationmark.triangle");
    EXPECT_EQ(r.notes[0].color, RowColor::orange);
    EXPECT_EQ(r.notes[0].text, "sources.a: is not used by any widget, so it is never fetched");
    EXPECT_EQ(r.editHelp,
              "Opens as text: the editor cannot take this file (widgets[0] is placed by x/y)");
    EXPECT_THAT(titles(actions("placed.json")),
                ::testing::ElementsAre("Show on Device", "-", "Edit as Text", "Duplicate",
                                       "Reveal in File Manager", "-", "Move to Trash…"));

    // Saved by the editor, 1e400 would become 0.
    write("huge.json", R"({"title": "Huge", "grid": {"cols": 3, "rows": 2}, "limit": 1e400, "widgets": []})");
    store.reload();
    EXPECT_EQ(row("huge.json").editHelp,
              "Opens as text: the editor cannot take this file (limit is a number too large for "
              "the editor to write back)");
    EXPECT_THAT(titles(actions("huge.json")),
                ::testing::ElementsAre("Show on Device", "-", "Edit as Text", "Duplicate",
                                       "Reveal in File Manager", "-", "Move to Trash…"));
}

// The match is made on the whole ID. The backup has the same title and shares the start of its
// name, but its ID is not "one", and "One" fails because case counts.
TEST_F(RowFixture, OnlyTheScreenOnShowIsOnDevice) {
    write("one.json", R"({"title": "One", "grid": {"cols": 3, "rows": 2}, "widgets": [)" + cardAtColumn(0) + "]}");
    write("one.backup.json", R"({"title": "One", "grid": {"cols": 3, "rows": 2}, "widgets": [)" + cardAtColumn(0) + "]}");
    store.reload();
    EXPECT_TRUE(row("one.json", {}, DeviceScreen::custom("one")).isOnDevice);
    EXPECT_FALSE(row("one.backup.json", {}, DeviceScreen::custom("one")).isOnDevice);
    EXPECT_FALSE(row("one.json", {}, DeviceScreen::custom("One")).isOnDevice);
    EXPECT_FALSE(row("one.json", {}, DeviceScreen::home()).isOnDevice);
}

TEST(ScreenPermissionsTexts, SymbolsByKind) {
    EXPECT_EQ(permissionSymbol(CustomScreen::Permission::Kind::shell), "terminal");
    EXPECT_EQ(permissionSymbol(CustomScreen::Permission::Kind::url), "network");
    EXPECT_EQ(permissionSymbol(CustomScreen::Permission::Kind::action), "hand.tap");
}

}  // namespace
}  // namespace tarn
