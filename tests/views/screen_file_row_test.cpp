// The screen file rows and the review sheet over a real device manager, offscreen.
#include "views/screen_file_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>

#include "platform/file_revealer.h"
#include "support/accessibility_checks.h"
#include "support/fake_workspace.h"
#include "support/pane_fixture.h"
#include "views/screen_permissions_sheet.h"

namespace tarn {
namespace {

// Drives screen file rows and the permissions sheet with simulated clicks and keys, and checks
// what they show and what gets approved. The row fixture writes two screen files and reloads the
// store before a test body runs. Rows and menus then work on that store, and handlers append to
// vectors instead of acting. An approval made in a sheet goes to a trust object, and rows and open
// sheets on that trust are expected to update without being rebuilt. The sheet tests use their own
// settings and trust, so what they store can be compared exactly.
const std::string kGrid = R"("grid": {"cols": 3, "rows": 2}, )";
// Has a shell source, so it waits for approval. kGrid ends in a comma and must be followed by
// another key. It also has to stay defined above, because strings at namespace scope in one file
// are initialised in order of definition.
const std::string kCommandScreen =
    R"({"title": "Uptime", )" + kGrid + R"("sources": {"up": {"shell": "uptime", "every": 60}},
        "widgets": [{"type": "text", "at": [0, 0], "text": "{{up}}"}]})";
// Has no sources, so it needs no approval and its menu has no review entry.
const std::string kQuietScreen = R"({"title": "Quiet", )" + kGrid +
                                 R"("widgets": [{"type": "text", "at": [0, 0], "text": "Hi"}]})";

// Keeps the paths in call order instead of opening a file manager.
class RecordingRevealer : public FileRevealer {
public:
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
    std::vector<std::filesystem::path> revealed;
};

class ScreenFileRowTest : public ::testing::Test {
protected:
    // The folder comes first because an ofstream creates no directories and would fail without a
    // word. The reload comes last so that report() finds both files.
    ScreenFileRowTest() {
        std::filesystem::create_directories(store().folder());
        write("uptime.json", kCommandScreen);
        write("quiet.json", kQuietScreen);
        store().reload();
    }
    CustomScreenStore& store() { return fixture.services.customScreens; }
    // Replaces the whole file. The temporary stream is flushed and closed at the end of the
    // statement, so a reload right after it reads the full text. The store knows nothing of the
    // change until that reload.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(store().folder() / name) << text;
    }
    // Throws for an unknown name, so a misspelt file ends the test with a message instead of
    // returning a reference to nothing.
    const CustomScreenStore::FileReport& report(const std::string& name) {
        for (const auto& r : store().reports())
            if (r.fileName == name) return r;
        throw std::runtime_error("no report for " + name);
    }
    // The one way to fileActions for a row's own menu, menuTitles and menuItem, so the tests read
    // the same entries a row would offer. The report is looked up on each call and so reflects the
    // last reload.
    void fillMenu(QMenu& menu, const std::string& name) {
        fileActions(menu, store(), fixture.manager().navigator(), report(name), workspace, revealer,
                    formHandlers);
    }
    // A row wired as the form wires it: its menu is fileActions.
    std::unique_ptr<ScreenFileRow> row(const std::string& name) {
        // The lambda copies the name because the row keeps it after this call returns. It also
        // holds this, so a row must not outlive the fixture; as locals of a test body, rows are
        // gone first.
        auto made = std::make_unique<ScreenFileRow>(
            fixture.manager().navigator(), store(), fixture.manager().screenData(), name,
            [this, name](QMenu& menu) { fillMenu(menu, name); });
        // The row only asks for a review. The id lands in the same vector as the menu's review
        // handler uses, and a test that wants the sheet opens it itself.
        QObject::connect(made.get(), &ScreenFileRow::reviewRequested,
                         [this](const CustomScreen& screen) { reviewed.push_back(screen.id); });
        QObject::connect(made.get(), &ScreenFileRow::openRequested,
                         [this, name] { opened.push_back(name); });
        return made;
    }
    // Flattens a freshly filled menu to text so that order, separators and enabled state compare
    // in one go. A separator becomes "-", and a disabled "Show on Device" becomes "Show on Device
    // (off)".
    QStringList menuTitles(const std::string& name) {
        QMenu menu;
        fillMenu(menu, name);
        QStringList out;
        for (QAction* action : menu.actions())
            out << (action->isSeparator() ? "-"
                                          : action->text() + (action->isEnabled() ? "" : " (off)"));
        return out;
    }
    // The menu belongs to the caller, so it is still alive when the returned action is triggered.
    // Gives null when no title matches exactly.
    QAction* menuItem(QMenu& menu, const std::string& name, const QString& title) {
        fillMenu(menu, name);
        for (QAction* action : menu.actions())
            if (action->text() == title) return action;
        return nullptr;
    }

    PaneFixture fixture;
    FakeWorkspace workspace;
    RecordingRevealer revealer;
    // The entries differ in kind: reviewed holds screen ids such as "uptime", edited holds full
    // paths, and the others hold file names such as "quiet.json".
    std::vector<std::string> reviewed, opened, edited, duplicated, trashed;
    // These only record. The file is neither copied nor removed, so a test can run every menu
    // entry on it in one loop.
    ScreenFileActionHandlers formHandlers{
        .review = [this](const CustomScreen& screen) { reviewed.push_back(screen.id); },
        .edit = [this](const std::filesystem::path& file) { edited.push_back(file.string()); },
        .duplicate = [this](const auto& r) { duplicated.push_back(r.fileName); },
        .trash = [this](const auto& r) { trashed.push_back(r.fileName); }};
};

// Follows one row from waiting to approved. The row is made once and never rebuilt, so the later
// checks prove that it listens to the trust.
TEST_F(ScreenFileRowTest, AWaitingRowIsAllowedThroughTheSheetAndFollowsInPlace) {
    auto waiting = row("uptime.json");
    EXPECT_EQ(waiting->detailLabel().text(),
              "Waiting for approval · uptime.json · 1 widget · 1 source");
    EXPECT_EQ(waiting->statusIcon().toolTip(),
              "Waiting for your approval: not on the device, and nothing in it runs");
    EXPECT_EQ(waiting->statusIcon().accessibleName(), "Waiting for approval");
    EXPECT_FALSE(waiting->allowButton().isHidden());
    EXPECT_EQ(waiting->allowButton().toolTip(), "See what uptime.json runs, and allow it");
    EXPECT_EQ(waiting->actionsButton().accessibleName(), "Actions for uptime.json");
    // The page cannot be shown before approval, so the first entry is off, and the second offers
    // the review.
    EXPECT_EQ(menuTitles("uptime.json"),
              (QStringList{"Show on Device (off)", "Review and Allow…", "-", "Edit", "Edit as Text",
                           "Duplicate", "Reveal in File Manager", "-", "Move to Trash…"}));

    waiting->allowButton().click();
    ASSERT_EQ(reviewed, std::vector<std::string>{"uptime"});
    // Uses the store's own trust. An approval in a separate trust object would not reach the row.
    ScreenPermissionsSheet sheet(*store().screen("uptime"), store().trust());
    EXPECT_EQ(sheet.titleLabel().text(), "Allow “uptime.json”?");
    sheet.show();
    // Return must land on Allow, the default button of a sheet whose screen is not approved yet.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(store().trust().isApproved(*store().screen("uptime")));

    // The row changed in place: no waiting state, the menu reads the approved way.
    EXPECT_EQ(waiting->detailLabel().text(), "uptime.json · 1 widget · 1 source");
    EXPECT_TRUE(waiting->allowButton().isHidden());
    EXPECT_EQ(waiting->statusIcon().toolTip(), "");
    EXPECT_EQ(waiting->statusIcon().accessibleName(), "Page on the device");
    // menuTitles fills a new menu each time, so these entries come from the approval just made and
    // not from the menu read earlier.
    EXPECT_EQ(menuTitles("uptime.json")[0], "Show on Device");
    EXPECT_EQ(menuTitles("uptime.json")[1], "What It Runs…");
    // The accepted sheet still exists and has changed its title too, from the question to the
    // plain statement.
    EXPECT_EQ(sheet.titleLabel().text(), "What “uptime.json” Runs");
}

TEST_F(ScreenFileRowTest, TheBadgeMovesWithThePageOnTheDevice) {
    auto uptime = row("uptime.json");
    auto quiet = row("quiet.json");
    EXPECT_TRUE(uptime->badge().isHidden());
    EXPECT_TRUE(quiet->badge().isHidden());

    // The page is changed by writing the field directly, and onChange is then run by hand to pass
    // the change on.
    fixture.manager().navigator().fields().activeScreen = DeviceScreen::custom("quiet");
    fixture.manager().navigator().onChange();
    EXPECT_TRUE(uptime->badge().isHidden());
    EXPECT_FALSE(quiet->badge().isHidden());

    // This screen is never approved in this test, yet its row gets the badge: the badge goes by
    // the active page alone.
    fixture.manager().navigator().fields().activeScreen = DeviceScreen::custom("uptime");
    fixture.manager().navigator().onChange();
    EXPECT_FALSE(uptime->badge().isHidden());
    EXPECT_TRUE(quiet->badge().isHidden());
}

// The badge's small text on its own grey ground, antialiased as drawn, under
// each scheme.
TEST_F(ScreenFileRowTest, TheBadgeReadsUnderEveryScheme) {
    // The palette belongs to the whole application, so the starting one is kept to be put back for
    // the tests that follow.
    const QPalette light = QApplication::palette();
    fixture.manager().navigator().fields().activeScreen = DeviceScreen::custom("quiet");
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", breezeDarkPalette()},
          std::pair{"high contrast", highContrastPalette()}}) {
        // Set before the window and the row are built, so both start out under the scheme being
        // measured.
        QApplication::setPalette(palette);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto quiet = row("quiet.json");
        layout->addWidget(quiet.get());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Guards against an empty pass: if no text matched the badge, the ratio check below would
        // never run and the test would still succeed.
        bool measured = false;
        // Small and medium weight: measured as antialiased, as a person sees it.
        for (const TextContrast& text : textContrasts(window, Glyphs::asDrawn)) {
            // A description starts with the quoted text, which picks out the badge among the row's
            // other labels.
            if (!text.description.startsWith("'On Device'")) continue;
            measured = true;
            EXPECT_GE(text.ratio, 4.5) << name << ": " << text.description.toStdString();
        }
        EXPECT_TRUE(measured) << name;
        // addWidget made the window the row's parent while the unique_ptr owns it as well.
        // Detaching it leaves the unique_ptr as sole owner before both go out of scope.
        layout->removeWidget(quiet.get());
        quiet->setParent(nullptr);
    }
    QApplication::setPalette(light);
}

TEST_F(ScreenFileRowTest, FailingSourcesAndBrokenFilesShowAsNotes) {
    // Approved first, because nothing in a waiting screen runs and there would be no process to
    // fail.
    store().trust().approve(*store().screen("uptime"));
    auto uptime = row("uptime.json");
    EXPECT_TRUE(uptime->noteLabels().empty());

    ScreenDataSources& data = fixture.manager().screenData();
    // Names the screen as what the device client needs. reconcile acts on that, and the fake clock
    // is moved 10 ms so that the scheduled start happens without real waiting.
    data.clients[ScreenDataSources::Client::device] = *store().screen("uptime");
    data.reconcile();
    fixture.services.scheduler.advance(std::chrono::milliseconds(10));
    ASSERT_FALSE(fixture.services.sourceProcesses.runs.empty());
    // The fake process finishes only when done is called, so the test picks the moment and the
    // outcome: here exit status 2 with an error text.
    ProcessResult failed;
    failed.exitStatus = 2;
    failed.errorOutput = "uptime: not found";
    fixture.services.sourceProcesses.runs.back().done(failed);
    ASSERT_EQ(uptime->noteLabels().size(), 1u);
    EXPECT_TRUE(uptime->noteLabels()[0]->text().startsWith("{{up}}: "))
        << uptime->noteLabels()[0]->text().toStdString();

    // The file breaks: the last good note comes first, the row stays in place.
    write("uptime.json", R"({"title": "Uptime", )");
    store().reload();
    auto labels = uptime->noteLabels();
    // With the last good note first and the source's note last, three or more means at least one
    // note stands between them.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0]->text(), "The device shows the last version that loaded.");
    EXPECT_TRUE(labels.back()->text().startsWith("{{up}}: "));
    EXPECT_EQ(uptime->statusIcon().toolTip(), "This file has errors");
}

// Triggers each entry once and then checks where it went: the navigator, a form handler, the
// workspace or the revealer.
TEST_F(ScreenFileRowTest, TheMenuRunsTheFormsOperationsAndTheDesktops) {
    auto quiet = row("quiet.json");
    EXPECT_TRUE(quiet->allowButton().isHidden());
    EXPECT_EQ(quiet->editButton().toolTip(), "Open quiet.json in the screen editor");
    EXPECT_EQ(menuTitles("quiet.json"),
              (QStringList{"Show on Device", "-", "Edit", "Edit as Text", "Duplicate",
                           "Reveal in File Manager", "-", "Move to Trash…"}));
    const std::filesystem::path file = store().folder() / "quiet.json";
    for (const char* title : {"Show on Device", "Edit", "Edit as Text", "Duplicate",
                              "Reveal in File Manager", "Move to Trash…"}) {
        // A new menu for each title, since menuItem adds a full set of entries to the menu it is
        // given.
        QMenu menu;
        QAction* action = menuItem(menu, "quiet.json", title);
        ASSERT_TRUE(action) << title;
        action->trigger();
    }
    EXPECT_EQ(fixture.manager().navigator().fields().activeScreen, DeviceScreen::custom("quiet"));
    EXPECT_EQ(edited, std::vector<std::string>{file.string()});
    // "Edit as Text" goes out through the workspace as a file URL, while "Edit" goes to the form's
    // handler. One entry in each shows that neither takes the other's path.
    ASSERT_EQ(workspace.urls.size(), 1u);
    EXPECT_EQ(workspace.urls[0].url, fileURL(file));
    EXPECT_EQ(duplicated, std::vector<std::string>{"quiet.json"});
    EXPECT_EQ(revealer.revealed, std::vector<std::filesystem::path>{file});
    EXPECT_EQ(trashed, std::vector<std::string>{"quiet.json"});

    // A double click emits openRequested, which is recorded apart from the menu's "Edit".
    QTest::mouseDClick(quiet.get(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"quiet.json"});
}

// The five sheets share one trust, so the order of the blocks matters: two leave without allowing,
// the third allows, the fourth opens on the approved screen, and the fifth revokes.
TEST(ScreenPermissionsSheetTest, AllowRevokeAndCancelGoThroughTheTrust) {
    PaneFixture fixture;  // the application
    MemorySettings settings;
    settings.set(ScreenTrust::storageKey, StoredValue::Dictionary{});
    // Separate from the trust behind the store. The sheets are given this one, so just their own
    // approvals show up in settings.
    ScreenTrust trust(&settings, std::nullopt);
    CustomScreenStore& store = fixture.services.customScreens;
    std::filesystem::create_directories(store.folder());
    std::ofstream(store.folder() / "uptime.json") << kCommandScreen;
    store.reload();
    const CustomScreen screen = *store.screen("uptime");
    // Reads the settings anew on each call, so every check sees what is stored at that moment.
    auto stored = [&] { return settings.object(ScreenTrust::storageKey); };
    // Equal to what was stored at the start. Revoking must come back to this empty dictionary.
    const StoredValue none{StoredValue::Dictionary{}};

    {
        ScreenPermissionsSheet sheet(screen, trust);
        EXPECT_EQ(sheet.width(), 520);
        EXPECT_EQ(sheet.list().maximumHeight(), 320);
        EXPECT_EQ(sheet.explanation().text(),
                  "Until you allow it, this screen is not a page on the device and nothing in it "
                  "runs. Only allow files you wrote or trust.");
        EXPECT_TRUE(sheet.revokeButton().isHidden());
        EXPECT_TRUE(sheet.allowButton().isDefault());
        auto details = sheet.list().findChildren<QLabel*>("permissionDetail");
        // One source gives one detail label: the bare command, in a fixed-pitch font.
        ASSERT_EQ(details.size(), 1);
        EXPECT_EQ(details[0]->text(), "uptime");
        EXPECT_TRUE(details[0]->font().fixedPitch());
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_EQ(stored(), none);
    }
    {
        ScreenPermissionsSheet sheet(screen, trust);
        sheet.show();
        sheet.cancelButton().click();
        EXPECT_EQ(stored(), none);
    }
    {
        ScreenPermissionsSheet sheet(screen, trust);
        sheet.show();
        sheet.allowButton().click();
        // An approval is stored as the screen's id mapped to its identity, and the dictionary
        // holds nothing else.
        EXPECT_EQ(stored(),
                  StoredValue(StoredValue::Dictionary{{"uptime", *ScreenTrust::identity(screen)}}));
        EXPECT_TRUE(sheet.isHidden());
    }
    {
        ScreenPermissionsSheet sheet(screen, trust);
        EXPECT_EQ(sheet.titleLabel().text(), "What “uptime.json” Runs");
        EXPECT_TRUE(sheet.allowButton().isHidden());
        EXPECT_TRUE(sheet.doneButton().isDefault());
        sheet.show();
        // Allow is hidden for an approved screen, so Return goes to Done and must leave the
        // approval as it was.
        QTest::keyClick(&sheet, Qt::Key_Return);  // Done
        EXPECT_TRUE(trust.isApproved(screen));
    }
    {
        ScreenPermissionsSheet sheet(screen, trust);
        sheet.show();
        sheet.revokeButton().click();
        EXPECT_EQ(stored(), none);
        EXPECT_FALSE(trust.isApproved(screen));
    }
}

// What a sheet is opened on: the screens folder, and no screen allowed yet.
struct SheetFixture {
    // The body runs after all members are initialised, so the store reference declared last can
    // already be used here.
    SheetFixture() { std::filesystem::create_directories(store.folder()); }
    PaneFixture fixture;
    MemorySettings settings;
    // Stored before the trust reads it.
    bool noneAllowed = (settings.set(ScreenTrust::storageKey, StoredValue::Dictionary{}), true);
    // Holds the address of settings, which must therefore stay declared above it and so be
    // destroyed after it.
    ScreenTrust trust{&settings, std::nullopt};
    CustomScreenStore& store = fixture.services.customScreens;
};

// The sheet opens on the list of what the screen runs, named, each entry read
// whole, and every entry shows whole however far its text wraps.
TEST(ScreenPermissionsSheetTest, OpensOnANamedListReadEntryByEntry) {
    SheetFixture sheetFixture;
    ScreenTrust& trust = sheetFixture.trust;
    CustomScreenStore& store = sheetFixture.store;
    // The run of 30 x has no space to break at, and the rest is long enough to wrap. The command
    // has no double quote or backslash, so it can go into the JSON unescaped.
    const std::string longCommand = "echo " + std::string(30, 'x') + " && " +
                                    "printf '%s ' one two three four five six seven eight";
    std::ofstream(store.folder() / "den.json")
        << R"({"title": "Den", )" + kGrid + R"("sources": {
                "up": {"shell": ")" + longCommand + R"(", "every": 60},
                "web": {"url": "https://example.com/status", "every": 30}},
              "widgets": [{"type": "text", "at": [0, 0], "text": "{{up}} {{web}}"},
                          {"type": "button", "at": [1, 0], "label": "Lock",
                           "action": {"kind": "openURL", "url": "https://example.com"}}]})";
    store.reload();
    ASSERT_NE(store.screen("den"), nullptr);
    ScreenPermissionsSheet sheet(*store.screen("den"), trust);
    sheet.show();
    // Focus is given only in an active window, so the focus check below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));

    QListWidget& list = sheet.list();
    EXPECT_EQ(QApplication::focusWidget(), &list);
    EXPECT_EQ(list.accessibleName(), "What “den.json” runs");
    // The shell source, the URL source and the button's action make one entry each; the text
    // widget adds none.
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.currentRow(), 0);
    // The role assistive tools read: one sentence for the whole entry, with the command uncut.
    EXPECT_EQ(list.item(0)->data(Qt::AccessibleTextRole).toString().toStdString(),
              "Runs every 60 s: " + longCommand);
    EXPECT_EQ(list.item(1)->data(Qt::AccessibleTextRole).toString(),
              "Fetches every 30 s: https://example.com/status");
    EXPECT_TRUE(list.item(2)->data(Qt::AccessibleTextRole).toString().startsWith("Button “Lock”: "))
        << list.item(2)->data(Qt::AccessibleTextRole).toString().toStdString();
    int bottom = 0;
    for (int i = 0; i < list.count(); ++i) {
        QWidget* entry = list.itemWidget(list.item(i));
        ASSERT_NE(entry, nullptr);
        // heightForWidth gives the height the wrapped text needs at the entry's present width;
        // anything less would cut off lines.
        EXPECT_GE(entry->height(), entry->heightForWidth(entry->width())) << "entry " << i;
        EXPECT_GE(entry->y(), bottom) << "entry " << i << " overlaps the one above";
        EXPECT_LE(entry->geometry().right(), list.viewport()->width()) << "entry " << i;
        // QRect::bottom() is the last row inside the rectangle. An entry at y 0 with height 40 has
        // bottom 39, and the next one starts at 40 or lower, so touching entries pass.
        bottom = entry->geometry().bottom();
    }
    // The arrows go from entry to entry; Return still allows.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), 1);
    // Sent to the list, which has the focus, and still has to reach the default button.
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(trust.isApproved(*store.screen("den")));
}

// The sheet looks under a scheme the desktop switches to while it is open as
// a sheet opened under that scheme does, pixel for pixel; either way its
// texts read at 4.5:1 (the commands on the list's ground too, where the
// scheme names no alternate ground), its controls stand out at 3:1, and
// under high contrast its buttons' edges and its list's scroll bar at 3:1.
TEST(ScreenPermissionsSheetTest, LooksUnderASchemeChangedWhileOpenAsOpenedUnderIt) {
    SheetFixture sheetFixture;
    ScreenTrust& trust = sheetFixture.trust;
    CustomScreenStore& store = sheetFixture.store;
    // Enough commands for the list to scroll.
    std::string sources, shown;
    // The first round gives "s0": {"shell": "uptime -0", "every": 60}, and later rounds put a
    // comma in front, so the list has no trailing comma. The shown text grows alongside as
    // {{s0}}{{s1}} and so on.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "s" + std::to_string(i);
        sources += (i ? ", \"" : "\"") + name + R"(": {"shell": "uptime -)" + std::to_string(i) +
                   R"(", "every": 60})";
        shown += "{{" + name + "}}";
    }
    std::ofstream(store.folder() / "den.json")
        << R"({"title": "Den", )" + kGrid + R"("sources": {)" + sources +
               R"(}, "widgets": [{"type": "text", "at": [0, 0], "text": ")" + shown + R"("}]})";
    store.reload();
    ASSERT_NE(store.screen("den"), nullptr);

    const QPalette light = QApplication::palette();
    // from is the palette the sheet opens under, and to is the one it is switched to. highContrast
    // describes to, and turns on the scroll bar and edge checks.
    struct Change {
        const char* name;
        QPalette from, to;
        bool highContrast;
    };
    const Change kChanges[] = {
        {"light to high contrast", light, highContrastPalette(), true},
        {"high contrast to light", highContrastPalette(), light, false},
        {"light to dark", light, breezeDarkPalette(), false},
        {"light to dark without an alternate ground", light, darkPaletteWithoutAlternateBase(),
         false},
    };
    auto settle = [] {
        // The panes follow a palette change by queued calls.
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    };
    auto expectReadable = [](ScreenPermissionsSheet& sheet, const std::string& what,
                             bool highContrast) {
        for (const TextContrast& text : textContrasts(sheet))
            EXPECT_GE(text.ratio, 4.5) << what << ": " << text.description.toStdString();
        for (const TextContrast& control : controlContrasts(sheet))
            EXPECT_GE(control.ratio, 3) << what << ": " << control.description.toStdString();
        if (!highContrast) return;
        const std::vector<TextContrast> handles = scrollBarContrasts(sheet);
        // Exactly one handle also proves that the twelve commands do make the list scroll; with
        // none, the loop below would check nothing.
        EXPECT_EQ(handles.size(), 1u) << what;
        for (const TextContrast& one : handles)
            EXPECT_GE(one.ratio, 3) << what << ": " << one.description.toStdString();
        for (const TextContrast& edge : buttonEdgeContrasts(sheet))
            EXPECT_GE(edge.ratio, 3) << what << ": " << edge.description.toStdString();
    };
    for (const Change& change : kChanges) {
        QApplication::setPalette(change.from);
        QImage changed;
        {
            // Lives in its own block so that it is gone before the second sheet opens under the
            // same palette.
            ScreenPermissionsSheet sheet(*store.screen("den"), trust);
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
            QApplication::setPalette(change.to);
            settle();
            expectReadable(sheet, std::string(change.name) + ", while open", change.highContrast);
            // Grabbed after settling, or the picture could still hold parts drawn for the old
            // scheme.
            changed = sheet.grab().toImage();
        }
        ScreenPermissionsSheet sheet(*store.screen("den"), trust);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        settle();
        expectReadable(sheet, std::string(change.name) + ", opened after", change.highContrast);
        const QImage opened = sheet.grab().toImage();
        // Checked apart from the pixels, because the loops cover just the area both pictures
        // share.
        EXPECT_EQ(changed.size(), opened.size()) << change.name;
        int differing = 0;
        QPoint first;
        for (int y = 0; y < std::min(changed.height(), opened.height()); ++y)
            for (int x = 0; x < std::min(changed.width(), opened.width()); ++x)
                if (changed.pixel(x, y) != opened.pixel(x, y) && differing++ == 0) first = {x, y};
        EXPECT_EQ(differing, 0) << change.name << ": first at " << first.x() << "," << first.y()
                                << ": " << QColor(changed.pixel(first)).name().toStdString()
                                << " where one opened after has "
                                << QColor(opened.pixel(first)).name().toStdString();
    }
    QApplication::setPalette(light);
}

}  // namespace
}  // namespace tarn
