// The action editor offscreen, through a binding that records every write,
// over a real device manager and a Shortcuts catalog fed by a fake runner.
#include "views/action_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "macros/desktop_action_runner.h"
#include "macros/shortcuts_catalog.h"
#include "support/fake_app_chooser.h"
#include "support/fake_process_runner.h"
#include "support/fake_screenshot_tool.h"
#include "support/fake_workspace.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"
#include "views/app_icon_view.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/screen_picker.h"
#include "views/screen_recording_permission_row.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"

namespace tarn {
namespace {

using Mode = ScreenshotOptions::Mode;
using Destination = ScreenshotOptions::Destination;

QStringList items(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

// Each row's title: the label at its leading edge, or a bare text row's text.
QStringList rowTitles(const ActionEditor& editor) {
    // An editor without a section gives the same empty list as a section without rows, so a test
    // that cares which it is must check section() too.
    QStringList out;
    if (!editor.section()) return out;
    // QLabel derives from QFrame, so this search also returns the section's own labels, which the
    // loop has to skip. Looking at direct children only keeps frames nested inside a row from
    // being read as further groups of rows.
    for (QFrame* frame : editor.section()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel*>(frame)) continue;  // the header and footer
        QLayout* rows = frame->layout();
        for (int i = 0; i < rows->count(); ++i) {
            QWidget* row = rows->itemAt(i)->widget();
            if (auto* text = qobject_cast<QLabel*>(row)) {
                out << text->text();
                continue;
            }
            // A row that is no label must have a layout with at least one item, since both are
            // used unchecked. When that first item is not a label the title is an empty string, so
            // the list still has one entry for each row.
            auto* title = qobject_cast<QLabel*>(row->layout()->itemAt(0)->widget());
            out << (title ? title->text() : QString());
        }
    }
    return out;
}

// Tests drive the editor from both sides: through its widgets, reading the result in `writes`, or
// by setting `action` directly and calling update(), which leaves no entry in `writes`.
class ActionEditorTest : public ::testing::Test {
protected:
    ActionEditorTest() {
        // No application is installed but what a test puts here.
        ::setenv("XDG_DATA_HOME", (apps.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (apps.path() / "system").c_str(), 1);
    }

    ScreenPicker::Sources screens() {
        DeviceManager& manager = fixture.manager();
        return {manager.fields(), manager.navigator(), manager.customScreens()};
    }
    // All editors of one test share `action` and `writes`. Making another replaces the value that
    // an earlier editor's binding reads, and writes made before stay in the list, so tests look at
    // writes.back() or count from the start.
    std::unique_ptr<ActionEditor> editor(MacroAction start) {
        action = std::move(start);
        auto made = std::make_unique<ActionEditor>(Binding<MacroAction>{[this] { return action; },
                                                                        [this](MacroAction value) {
                                                                            // The copy has to be recorded before the value is
                                                                            // moved into `action`; the other way round a
                                                                            // moved-from action would be recorded.
                                                                            writes.push_back(value);
                                                                            action =
                                                                                std::move(value);
                                                                        }},
                                                   catalog, fixture.manager().screenshots(),
                                                   screens(), chooser);
        // Tests ask isVisible(), which is false for every child until the editor itself is shown.
        made->show();
        return made;
    }
    // load() has to come first: it starts the process that finishLast() then ends with status 0
    // and the listing, one shortcut name per line. An editor that is already open picks up the new
    // list.
    void loadShortcuts(const std::string& listing) {
        catalog.load();
        processes.finishLast(FakeProcessRunner::exited(0, listing));
    }

    // Members are built in this order and destroyed in reverse. The application comes before
    // everything that may make widgets, the fakes before the runner that is built from them, and
    // the runner before the catalog.
    QApplication& app = paneApplication();
    PaneFixture fixture;
    TempDir apps;
    FakeProcessRunner processes;
    FakeWorkspace workspace;
    FakeScreenshotTool screenshots;
    ManualScheduler clock;
    DesktopActionRunner runner{processes, workspace, screenshots, clock};
    ShortcutsCatalog catalog{runner};
    FakeAppChooser chooser;
    MacroAction action;
    std::vector<MacroAction> writes;
};

TEST_F(ActionEditorTest, EachKindShowsItsRowsInOrder) {
    struct Case {
        MacroAction action;
        QStringList titles;
    };
    // The titles are the whole expected list, so an extra, missing or reordered row fails the
    // case. The teams action ends in a bare text row, whose title is its hint.
    const Case cases[] = {
        {MacroAction::unassigned(), {}},
        {MacroAction::keystroke({4, {}}), {"Shortcut", "Key", "Modifiers"}},
        {MacroAction::media(MediaKey::mute), {"Media key"}},
        {MacroAction::openApp({"org.example.Mail", "Mail"}), {"App"}},
        {MacroAction::openURL("https://"), {"URL"}},
        {MacroAction::runShortcut(""), {"Shortcut"}},
        {MacroAction::typeText(""), {"Text"}},
        // The permission row shows whatever the destination.
        {MacroAction::screenshot({Mode::window, Destination::clipboard}),
         {"Capture", "Save to", "Permission"}},
        {MacroAction::showScreen("home"), {"Screen"}},
        {MacroAction::teams(TeamsControl::hand),
         {"Control", QString::fromStdString(teamsHint(TeamsControl::hand))}},
    };
    for (const Case& c : cases) {
        auto shown = editor(c.action);
        EXPECT_EQ(rowTitles(*shown), c.titles) << title(c.action.kind());
        // Only the unassigned action expects no titles, and it must have no section at all rather
        // than an empty one.
        EXPECT_EQ(shown->section() == nullptr, c.titles.isEmpty());
    }
    EXPECT_TRUE(writes.empty());

    auto screenshot = editor(MacroAction::screenshot({Mode::window, Destination::clipboard}));
    EXPECT_EQ(items(*screenshot->capturePicker()),
              (QStringList{"Selection", "Window", "Full Screen"}));
    EXPECT_EQ(screenshot->capturePicker()->currentIndex(), 1);
    EXPECT_EQ(screenshot->destinationPicker()->currentText(), "Clipboard");
    EXPECT_TRUE(screenshot->permissionRow()->isVisible());
}

TEST_F(ActionEditorTest, PickersWriteAWholeActionOfTheSameKind) {
    auto media = editor(MacroAction::media(MediaKey::playPause));
    EXPECT_EQ(media->mediaPicker()->count(), 10);
    EXPECT_EQ(media->mediaPicker()->currentText(), "Play/Pause");
    // Emitting activated() does not itself move the box to row 1. The "Next Track" text checked
    // below therefore shows that the editor took its display from the written action.
    emit media->mediaPicker()->activated(1);
    EXPECT_EQ(writes.back(), MacroAction::media(MediaKey::nextTrack));
    EXPECT_EQ(media->mediaPicker()->currentText(), "Next Track");

    auto shot = editor(MacroAction::screenshot({Mode::selection, Destination::clipboard}));
    emit shot->capturePicker()->activated(2);
    EXPECT_EQ(writes.back(), MacroAction::screenshot({Mode::fullScreen, Destination::clipboard}));
    // Full Screen, written just before, must survive this choice: the new action is built from the
    // current value, not from the Selection the editor was opened with.
    emit shot->destinationPicker()->activated(0);
    EXPECT_EQ(writes.back(), MacroAction::screenshot({Mode::fullScreen, Destination::file}));

    auto teams = editor(MacroAction::teams(TeamsControl::mute));
    EXPECT_EQ(teams->teamsHintText()->text().toStdString(), teamsHint(TeamsControl::mute));
    emit teams->teamsPicker()->activated(3);
    EXPECT_EQ(writes.back(), MacroAction::teams(TeamsControl::leave));
    // The hint belongs to the chosen control, so it has to change along with the write.
    EXPECT_EQ(teams->teamsHintText()->text().toStdString(), teamsHint(TeamsControl::leave));

    auto screen = editor(MacroAction::showScreen(""));
    emit screen->screenPicker()->activated(2);
    EXPECT_EQ(writes.back(), MacroAction::showScreen("stocks"));
}

TEST_F(ActionEditorTest, TypingKeepsTheFieldAndStoresTheTextAsTyped) {
    auto shown = editor(MacroAction::openURL(""));
    QLineEdit* field = shown->urlField();
    EXPECT_EQ(field->placeholderText(), "https://");
    field->setFocus();
    QTest::keyClicks(field, " https://x.org/a ");
    // One write for each of the 17 typed characters, the spaces at both ends included; nothing is
    // trimmed or held back until editing ends.
    EXPECT_EQ(writes.size(), 17u);
    EXPECT_EQ(writes.back(), MacroAction::openURL(" https://x.org/a "));
    // The editor's own writes must not rebuild the row: a new field would lose the focus and the
    // cursor in the middle of typing.
    EXPECT_EQ(shown->urlField(), field);
    EXPECT_EQ(field->cursorPosition(), 17);

    // A change from elsewhere follows in place; a new kind rebuilds the rows.
    action = MacroAction::openURL("https://example.org");
    shown->update();
    EXPECT_EQ(shown->urlField(), field);
    EXPECT_EQ(field->text(), "https://example.org");
    action = MacroAction::media(MediaKey::eject);
    shown->update();
    EXPECT_EQ(shown->urlField(), nullptr);
    EXPECT_EQ(shown->mediaPicker()->currentText(), "Eject");
    EXPECT_EQ(rowTitles(*shown), QStringList{"Media key"});
}

TEST_F(ActionEditorTest, PastedTextIsCutToTwoHundredCharacters) {
    auto shown = editor(MacroAction::typeText(""));
    EXPECT_EQ(shown->textField()->placeholderText(), "Text to type");
    QString pasted;
    // Even steps add an emoji of two UTF-16 units and odd steps a letter of one, so 250 characters
    // take 375 units. A limit counted in units would stop at 200 units, after only 133 characters,
    // and the comparison below would fail.
    for (int i = 0; i < 250; ++i) pasted += i % 2 ? QStringLiteral("é") : QStringLiteral("🎉");
    QGuiApplication::clipboard()->setText(pasted);
    shown->textField()->paste();
    // This must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(writes.empty());
    const QString first200 = pasted.left(300);  // 100 emoji of two units, 100 letters
    EXPECT_EQ(writes.back(), MacroAction::typeText(first200.toStdString()));
    EXPECT_EQ(shown->textField()->text(), first200);
}

TEST_F(ActionEditorTest, ShortcutPickerKeepsAMissingNameUntilTheCatalogListsIt) {
    auto shown = editor(MacroAction::runShortcut("Notes"));
    EXPECT_EQ(items(*shown->shortcutPicker()), (QStringList{"Choose Shortcut", "Notes"}));
    EXPECT_EQ(shown->shortcutPicker()->currentIndex(), 1);
    // The listed "notes" differs in case from the stored "Notes" and does not count as it, so the
    // stored name keeps its extra row 1 ahead of the catalog's names.
    loadShortcuts("notes\nTimer\n");
    EXPECT_EQ(items(*shown->shortcutPicker()),
              (QStringList{"Choose Shortcut", "Notes", "notes", "Timer"}));
    EXPECT_EQ(shown->shortcutPicker()->currentIndex(), 1);

    // Now the catalog has the exact name: the extra row goes, and the selection follows the name
    // from row 1 to row 2.
    loadShortcuts("notes\nNotes\nTimer\n");
    EXPECT_EQ(items(*shown->shortcutPicker()),
              (QStringList{"Choose Shortcut", "notes", "Notes", "Timer"}));
    EXPECT_EQ(shown->shortcutPicker()->currentText(), "Notes");
    EXPECT_EQ(shown->shortcutPicker()->currentIndex(), 2);

    emit shown->shortcutPicker()->activated(3);
    EXPECT_EQ(writes.back(), MacroAction::runShortcut("Timer"));
    // Row 0 is the prompt, not a shortcut; choosing it clears the stored name.
    emit shown->shortcutPicker()->activated(0);
    EXPECT_EQ(writes.back(), MacroAction::runShortcut(""));
    EXPECT_EQ(shown->shortcutPicker()->currentText(), "Choose Shortcut");
}

TEST_F(ActionEditorTest, ChoosingAnAppReplacesTheWholeTarget) {
    auto shown = editor(MacroAction::openApp({"org.example.Old", "Old"}));
    // No answer is set yet, so the chooser is asked but gives no app, and the stored target must
    // stay as it was.
    shown->chooseAppButton()->click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].message, "Choose the app this key opens.");
    EXPECT_FALSE(chooser.requests[0].allowsMultiple);
    EXPECT_TRUE(writes.empty());

    // The chooser gives a file name; the ".app" ending is dropped before the name is stored and
    // shown.
    chooser.answer = {{"org.example.Mail", "Mail.app"}};
    shown->chooseAppButton()->click();
    EXPECT_EQ(writes.back(), MacroAction::openApp({"org.example.Mail", "Mail"}));
    EXPECT_EQ(shown->appName()->text(), "Mail");

    // A file that is no installed application: no identifier is kept from before.
    chooser.answer = {{"", "Tool"}};
    shown->chooseAppButton()->click();
    EXPECT_EQ(writes.back(), MacroAction::openApp({"", "Tool"}));
    // Two writes for three clicks: the first, unanswered one added none.
    EXPECT_EQ(writes.size(), 2u);
}

TEST_F(ActionEditorTest, TheAppRowShowsTheNameBesideItsIconOrNone) {
    // Not installed: the name stays, beside the placeholder symbol.
    auto missing = editor(MacroAction::openApp({"org.example.Missing", "Missing"}));
    EXPECT_TRUE(missing->appName()->isVisible());
    EXPECT_EQ(missing->appName()->text(), "Missing");
    EXPECT_TRUE(missing->appIcon()->isVisible());
    EXPECT_EQ(missing->appIcon()->app().appID, "org.example.Missing");
    EXPECT_EQ(appIconImage("org.example.Missing"), std::nullopt);
    EXPECT_EQ(missing->chooseAppButton()->text(), "Choose…");

    // The name alone decides here: a target with an identifier but no name reads "None", just like
    // an empty target.
    for (const AppTarget& target : {AppTarget{"org.example.Mail", ""}, AppTarget{}}) {
        auto unnamed = editor(MacroAction::openApp(target));
        EXPECT_FALSE(unnamed->appName()->isVisible());
        EXPECT_FALSE(unnamed->appIcon()->isVisible());
        QStringList texts;
        // The search also returns hidden labels, such as the one for the app's name, so only
        // visible ones are collected. The button's text is not among them because a QPushButton is
        // no QLabel.
        for (QLabel* label : unnamed->section()->findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        EXPECT_EQ(texts, (QStringList{"App", "None"})) << target.appID;
    }
}

}  // namespace
}  // namespace tarn
