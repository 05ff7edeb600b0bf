// The Custom Screens list over a real store and trust in a temporary Screens
// folder, a fake workspace and the pane's real editor stack, offscreen.
#include "views/custom_screen_files_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "base/launch_arguments.h"
#include "platform/file_revealer.h"
#include "platform/trash.h"
#include "support/open_context_menu.h"
#include "support/pane_fixture.h"
#include "support/window_geometry_checks.h"
#include "views/custom_screens_view.h"
#include "views/pane_kit.h"
#include "views/screen_editor_view.h"
#include "views/screen_file_row.h"
#include "views/screen_permissions_sheet.h"

namespace tarn {
namespace {

// Its one source runs a shell command, so the file waits for approval: the list shows its Allow
// button until the store's trust holds it. Tests also compare this text with files on disk byte
// for byte, so its inner line breaks count.
const std::string kFormUptimeScreen =
    R"({"title": "Uptime", "grid": {"cols": 3, "rows": 2},
        "sources": {"up": {"shell": "uptime", "every": 60}},
        "widgets": [{"type": "text", "at": [0, 0], "text": "{{up}}"}]})";

// Tests drive the form with clicks and menu items, then check three places: the files on disk, the
// rows, and the URLs the fake workspace was asked to open. A file written or removed behind the
// form's back shows up only after store().reload(). Member order matters: the view is built last
// from the fixture's manager and undo, and so is destroyed first.
class CustomScreenFilesFormTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the store is already there to take the replaced
    // action. The action sends files to trashDir, which keeps tests out of the user's own Trash.
    // It reads trashFailure each time it is called, so a test can switch between refusal and
    // success halfway through.
    CustomScreenFilesFormTest() {
        store().moveToTrashAction =
            [this](const std::filesystem::path& file) -> Result<Unit, files::FileError> {
            // The refusal comes before the move, so a refused file is still in its folder.
            if (trashFailure) return fail(files::FileError{*trashFailure});
            auto moved = trash::moveToTrash(file, trashDir.path());
            if (!moved) return fail(moved.error());
            return Unit{};
        };
    }

    CustomScreenStore& store() { return fixture.services.customScreens; }
    FakeWorkspace& workspace() { return *fixture.services.workspace; }
    CustomScreenFilesForm& form() { return view->form(); }
    std::filesystem::path folder() { return store().folder(); }

    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder());
        std::ofstream(folder() / name) << text;
    }
    // A file that cannot be opened reads as an empty string, so a comparison with the expected
    // text fails instead of throwing.
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Names keep the order of the rows, so comparing them checks the sorting too. A numbered copy
    // comes before its source: "uptime-2.json" and "uptime.json" first differ at '-' (45) and '.'
    // (46).
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (ScreenFileRow* row : form().rows()) names.push_back(row->model().fileName);
        return names;
    }
    std::vector<std::string> openedURLs() {
        std::vector<std::string> urls;
        for (const auto& opening : workspace().urls) urls.push_back(opening.url);
        return urls;
    }
    // An empty result means that no editor is open.
    std::string editedFile() {
        return view->editor() ? view->editor()->navigationTitle().toStdString() : "";
    }
    // An unknown name throws, which ends the test with that name in the message, so callers need
    // no check of their own.
    const CustomScreenStore::FileReport& reportNamed(const std::string& name) {
        for (const auto& report : store().reports())
            if (report.fileName == name) return report;
        throw std::runtime_error("no report for " + name);
    }
    // The whole text must match, including the "…" of items that ask first. No match gives null,
    // which callers assert on before they trigger anything.
    static QAction* itemOf(QMenu& menu, const QString& title) {
        for (QAction* action : menu.actions())
            if (action->text() == title) return action;
        return nullptr;
    }
    // Runs an item of a row's actions menu, filled as when it opens.
    void runRowItem(size_t row, const QString& title) {
        QMenu* menu = form().rows().at(row)->actionsButton().menu();
        // The menu never pops up here, so the signal is sent by hand. The lookup has to come after
        // it, since the items are filled in response.
        emit menu->aboutToShow();
        QAction* action = itemOf(*menu, title);
        // An assertion in a helper leaves only the helper. The test itself carries on, so a
        // missing item is followed by failures in the checks after the call.
        ASSERT_TRUE(action) << title.toStdString();
        action->trigger();
    }
    void runNewScreen(const QString& title) {
        QAction* action = itemOf(form().newScreenMenu(), title);
        ASSERT_TRUE(action) << title.toStdString();
        action->trigger();
    }

    PaneFixture fixture;
    TempDir trashDir;
    std::optional<std::string> trashFailure;
    // Made from empty arguments, so the command line of the test program has no say in what the
    // view opens with. It must stand before the view, whose initializer uses it.
    const LaunchArgument noEditScreen{"editScreen", LaunchArguments()};
    std::unique_ptr<CustomScreensView> view =
        std::make_unique<CustomScreensView>(fixture.manager(), fixture.undo(), noEditScreen);
};

// Reloading the store destroys the row that owns an open menu. The QPointers turn null when their
// objects are destroyed, so the test can look at both afterwards without touching freed memory.
TEST_F(CustomScreenFilesFormTest, ARowCanGoWhileItsMenuIsOpen) {
    write("a.json", kFormUptimeScreen);
    write("b.json", kFormUptimeScreen);
    store().reload();
    QPointer<ScreenFileRow> row = form().rows().front();
    // The file goes on disk and the folder is read again.
    auto fileGoes = [this] {
        std::filesystem::remove(folder() / "a.json");
        store().reload();
        // Objects handed to deleteLater() live on until this event is delivered. Sending it here
        // makes the deletion happen at a known point, not at some later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QPointer<QMenu> menu = openContextMenu(*row, fileGoes);
    ASSERT_FALSE(menu.isNull());
    fileGoes();
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(rowNames(), std::vector<std::string>{"b.json"});
}

// Walks one form through both of its states: the empty state with its buttons, then the list with
// its menu. Later steps build on the files that earlier ones made, so their order cannot be
// changed freely.
TEST_F(CustomScreenFilesFormTest, EmptyGridsOpenInTheEditorWhichASecondFileReplaces) {
    ASSERT_TRUE(form().showsEmptyState());
    EXPECT_TRUE(form().failureLine().isHidden());
    EXPECT_EQ(form().fromTemplateButton().text(), "From Template");
    QStringList templates;
    for (QAction* action : form().fromTemplateButton().menu()->actions())
        templates << action->text();
    EXPECT_EQ(templates,
              (QStringList{"System Stats", "Stat Cards", "Button Grid", "Pushed Values", "Blank"}));
    QStringList toolbar;
    for (QAction* action : view->actions())
        if (action->isVisible()) toolbar << action->text() + "|" + action->toolTip();
    EXPECT_EQ(toolbar,
              (QStringList{"New Screen|New Screen",
                           "Show in File Manager|Show the Screens folder in the file manager"}));

    QTest::mouseClick(&form().emptyGridButton(), Qt::LeftButton);
    EXPECT_EQ(read(folder() / "screen.json"), ScreenTemplate::emptyGrid().json);
    EXPECT_EQ(editedFile(), "screen.json");
    // The list's toolbar items leave with it.
    EXPECT_FALSE(view->actions().contains(form().toolbarActions().front()));
    // Going back returns to the list, which by now has a row for the file made from the empty
    // state.
    ASSERT_TRUE(view->back());
    EXPECT_TRUE(view->actions().contains(form().toolbarActions().front()));
    EXPECT_FALSE(form().showsEmptyState());
    EXPECT_EQ(rowNames(), std::vector<std::string>{"screen.json"});

    QStringList menu;
    for (QAction* action : form().newScreenMenu().actions())
        menu << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(menu, (QStringList{"Empty Grid", "-", "System Stats", "Stat Cards", "Button Grid",
                                 "Pushed Values", "Blank"}));
    // "screen.json" is taken by the first click, so the second empty grid gets the next free name,
    // counting from 2.
    runNewScreen("Empty Grid");
    EXPECT_EQ(editedFile(), "screen-2.json");

    // Opening another file replaces the editor; it never stacks a second.
    form().openFile(reportNamed("screen.json"));
    EXPECT_EQ(editedFile(), "screen.json");
    // Only direct children are searched, so a stacked widget deeper inside the list or the editor
    // cannot be picked up by mistake.
    auto* stack = view->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->count(), 2);  // the list and one editor
    ASSERT_TRUE(view->back());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"screen-2.json", "screen.json"}));

    // A file the editor cannot take opens with the default application.
    CustomScreenStore::FileReport report = reportNamed("screen-2.json");
    report.editorProblem = ScreenNotEditable{"widgets[0]", "is not a grid widget"};
    form().openFile(report);
    EXPECT_EQ(view->editor(), nullptr);
    // Comparing the whole list also proves that none of the earlier openings in the editor went
    // through the workspace.
    EXPECT_EQ(openedURLs(), std::vector<std::string>{fileURL(folder() / "screen-2.json")});
    // Row 1 is "screen.json", because "screen-2.json" sorts before it.
    QTest::mouseClick(&form().rows().at(1)->editButton(), Qt::LeftButton);
    EXPECT_EQ(editedFile(), "screen.json");
}

// The empty state and the list carry different notes, so each is measured: first with no files,
// then with a single small screen that has no sources.
TEST_F(CustomScreenFilesFormTest, EmptyStateAndListShowTheirNotesWhole) {
    ASSERT_TRUE(form().showsEmptyState());
    view->resize(880, 640);
    expectFitsAtDefaultAndMaximised(*view, "no screens");
    write("system.json", R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})");
    store().reload();
    ASSERT_FALSE(form().showsEmptyState());
    expectFitsAtDefaultAndMaximised(*view, "one screen");
}

// A template always opens as text through the workspace, but the device switches to the new screen
// only if it can run without approval. System Stats and Stat Cards leave the active screen alone,
// while Blank and Pushed Values become it.
TEST_F(CustomScreenFilesFormTest, TemplatesOpenAsTextAndShowOnlyWhatNeedsNoApproval) {
    // Takes the name the first template would use, so that creating it below has to settle on
    // "system-2.json".
    write("system.json", ScreenTemplate::catalog().front().json);
    store().reload();
    const DeviceScreen before = fixture.manager().navigator().fields().activeScreen;

    runNewScreen("System Stats");
    runNewScreen("Stat Cards");
    EXPECT_EQ(fixture.manager().navigator().fields().activeScreen, before);
    runNewScreen("Blank");
    // A custom screen is known by its file name without the extension: "blank.json" becomes
    // custom("blank").
    EXPECT_EQ(fixture.manager().navigator().fields().activeScreen, DeviceScreen::custom("blank"));
    // This one goes through the button's menu, not the New Screen menu, so both ways in are shown
    // to do the same.
    QAction* pushed = itemOf(*form().fromTemplateButton().menu(), "Pushed Values");
    ASSERT_TRUE(pushed);
    pushed->trigger();
    EXPECT_EQ(fixture.manager().navigator().fields().activeScreen, DeviceScreen::custom("pushed"));

    EXPECT_EQ(read(folder() / "system-2.json"), ScreenTemplate::catalog()[0].json);
    EXPECT_EQ(read(folder() / "cards.json"), ScreenTemplate::catalog()[1].json);
    // The order is the order of creation, with one opening for each template and none for the
    // "system.json" written by hand.
    EXPECT_EQ(openedURLs(),
              (std::vector<std::string>{
                  fileURL(folder() / "system-2.json"), fileURL(folder() / "cards.json"),
                  fileURL(folder() / "blank.json"), fileURL(folder() / "pushed.json")}));
    EXPECT_EQ(view->editor(), nullptr);

    form().showInFileManagerAction().trigger();
    EXPECT_EQ(openedURLs().back(), fileURL(folder()));

    // The empty grid is Blank's text under its own name.
    runNewScreen("Empty Grid");
    EXPECT_EQ(read(folder() / "screen.json"), read(folder() / "blank.json"));
}

// The failure line belongs to the last action that failed. It has to show in the empty state as
// well, since a first create can fail before there is a row.
TEST_F(CustomScreenFilesFormTest, AFailedCreateShowsItsLineUntilALaterSuccess) {
    // A file where the folder should be: the folder cannot be made.
    std::filesystem::create_directories(folder().parent_path());
    // A plain file in the way stops the folder from being made even for root, whom permission bits
    // would not stop.
    std::ofstream(folder()) << "not a folder";
    QTest::mouseClick(&form().emptyGridButton(), Qt::LeftButton);
    ASSERT_TRUE(form().failure());
    EXPECT_TRUE(form().showsEmptyState());
    EXPECT_FALSE(form().failureLine().isHidden());
    EXPECT_EQ(form().failureLine().message().toStdString(), *form().failure());
    // The message names the folder, so the user can find what is in the way.
    EXPECT_NE(form().failure()->find(folder().string()), std::string::npos);
    EXPECT_EQ(view->editor(), nullptr);

    std::filesystem::remove(folder());
    runNewScreen("Stat Cards");
    EXPECT_EQ(form().failure(), std::nullopt);
    EXPECT_FALSE(form().showsEmptyState());
    EXPECT_TRUE(form().failureLine().isHidden());
}

// One failure line serves both actions, and the steps follow its life: a failed duplicate sets it,
// cancelling leaves it, a refused move replaces it and a successful move clears it.
TEST_F(CustomScreenFilesFormTest, DuplicateAndTrashFailOrSucceedUnderTheRows) {
    write("uptime.json", kFormUptimeScreen);
    store().reload();
    // A copy, because the approval is still looked up by this screen after the store has dropped
    // the file.
    const CustomScreen uptime = *store().screen("uptime");
    store().trust().approve(uptime);

    runRowItem(0, "Duplicate");
    EXPECT_EQ(read(folder() / "uptime-2.json"), kFormUptimeScreen);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"uptime-2.json", "uptime.json"}));

    // A file gone from disk before the list heard of it cannot be read.
    std::filesystem::remove(folder() / "uptime-2.json");
    // The folder has not been read again, so row 0 is still the vanished "uptime-2.json".
    runRowItem(0, "Duplicate");
    ASSERT_TRUE(form().failure());
    EXPECT_EQ(*form().failure(), "uptime-2.json could not be read");
    EXPECT_EQ(form().failureLine().message(), "uptime-2.json could not be read");
    EXPECT_FALSE(form().failureLine().isHidden());
    // Drops the stale row, which makes "uptime.json" row 0 for the steps below.
    store().reload();

    // Cancelling keeps the file.
    runRowItem(0, "Move to Trash…");
    // The name is held only while the question is open; an answer clears it along with the box.
    EXPECT_EQ(form().trashing(), "uptime.json");
    QMessageBox* box = form().trashConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Move “uptime.json” to the Trash?");
    EXPECT_EQ(box->informativeText(),
              "Its page leaves the device. You can put the file back from the Trash; it will ask "
              "for approval again.");
    box->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(form().trashing(), std::nullopt);
    EXPECT_EQ(form().trashConfirmation(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder() / "uptime.json"));
    // Cancelling is not a success, so the message of the failed duplicate stays.
    EXPECT_TRUE(form().failure());

    // A trash that refuses the file reports why and changes nothing.
    trashFailure = "Cannot move uptime.json to the Trash: Permission denied";
    runRowItem(0, "Move to Trash…");
    QPushButton* move = nullptr;
    // This button is found by its label because it is not one of the standard buttons that
    // button() can look up, as Cancel is above.
    for (QAbstractButton* button : form().trashConfirmation()->buttons())
        if (button->text() == "Move to Trash") move = static_cast<QPushButton*>(button);
    ASSERT_TRUE(move);
    move->click();
    EXPECT_EQ(form().failure(), trashFailure);
    EXPECT_TRUE(std::filesystem::exists(folder() / "uptime.json"));
    // The approval outlives a refused move. It may be dropped only once the file has really gone,
    // or a failed attempt would make the user approve the same screen again.
    EXPECT_TRUE(store().trust().isApproved(uptime));

    // Confirming moves it, drops its approval and clears the line.
    trashFailure.reset();
    runRowItem(0, "Move to Trash…");
    for (QAbstractButton* button : form().trashConfirmation()->buttons())
        if (button->text() == "Move to Trash") button->click();
    EXPECT_EQ(form().failure(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder() / "uptime.json"));
    // Files land in the "files" folder of the trash directory, the layout that Linux desktops
    // share.
    EXPECT_TRUE(std::filesystem::exists(trashDir.path() / "files" / "uptime.json"));
    EXPECT_FALSE(store().trust().isApproved(uptime));
    EXPECT_TRUE(form().showsEmptyState());
    EXPECT_TRUE(form().failureLine().isHidden());
}

// Approval through the sheet has to reach three places: the sheet closes, the trust holds the
// screen and the row hides its button.
TEST_F(CustomScreenFilesFormTest, AllowOpensTheReviewSheetWhichClosesOnAllow) {
    write("uptime.json", kFormUptimeScreen);
    store().reload();
    // The same pointer is used again after the approval, so the form must update this row in place
    // and not build a new one.
    ScreenFileRow* row = form().rows().front();
    EXPECT_FALSE(row->allowButton().isHidden());
    QTest::mouseClick(&row->allowButton(), Qt::LeftButton);
    ScreenPermissionsSheet* sheet = form().reviewSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel().text(), "Allow “uptime.json”?");
    sheet->allowButton().click();
    EXPECT_EQ(form().reviewSheet(), nullptr);
    EXPECT_TRUE(store().trust().isApproved(*store().screen("uptime")));
    EXPECT_TRUE(row->allowButton().isHidden());
}

}  // namespace
}  // namespace tarn
