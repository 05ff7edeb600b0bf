// The screen editor in the Custom Screens pane, offscreen over a real device
// manager and the real screen store on a temporary Screens folder.
#include "views/screen_editor_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "base/files.h"
#include "base/launch_arguments.h"
#include "base/undo_manager.h"
#include "device/device_manager.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/xdg_workspace.h"
#include "screens/custom_screen_store.h"
#include "support/pane_fixture.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"
#include "support/window_geometry_checks.h"
#include "views/accessible_controls.h"
#include "views/custom_screens_view.h"
#include "views/page_inspector.h"
#include "views/screen_canvas.h"
#include "views/widget_inspector.h"

namespace tarn {
namespace {

// A valid screen with one card and no sources, so any {{name}} put into it refers to nothing.
// Tests also compare the file with these exact bytes.
constexpr std::string_view kSystem = R"({"title": "System", "grid": {"cols": 2, "rows": 2},
  "widgets": [{"type": "card", "at": [0, 0], "caption": "Up", "value": "1"}]})";

// Reads up to 1 GiB. An unreadable file gives "<gone>", which matches no expected content and
// shows up plainly in a failure message.
std::string editorTestFileText(const std::filesystem::path& path) {
    auto bytes = files::readRegular(path, size_t{1} << 30);
    return bytes ? *bytes : std::string("<gone>");
}

// Member order matters: the application comes first because the widgets need it, and the view last
// so that it is destroyed before the pane whose manager and undo it was given.
struct ScreenEditorViewTest : ::testing::Test {
    QApplication& app = paneApplication();
    PaneFixture pane;
    std::filesystem::path folder = pane.services.customScreens.folder();
    std::filesystem::path file = folder / "system.json";
    std::unique_ptr<CustomScreensView> view;

    // Puts the screen on disk, has the store reread the folder, then starts the pane as if
    // launched with -editScreen. The file must be there before the reload, and the reload must
    // precede the view, which looks up the launch value when it is built. A second call in one
    // test replaces the view.
    void open(std::string_view bytes, std::string launchValue = "system") {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(files::writeAtomically(file, bytes));
        pane.manager().customScreens().reload();
        const std::string args[] = {"tarn", "-editScreen", launchValue};
        LaunchArguments arguments(args);
        LaunchArgument editScreen("editScreen", arguments);
        view = std::make_unique<CustomScreensView>(pane.manager(), pane.undo(), editScreen);
        view->resize(1000, 700);
        view->show();
    }
    // Dereferences without a check, so use it only while an editor is open; after back() succeeds,
    // view->editor() is null.
    ScreenEditorView& editor() { return *view->editor(); }
    ScreenEditorModel& model() { return editor().model(); }
    std::string onDisk() { return editorTestFileText(file); }
    // Edits through the model, so the change is undoable and its save waits for the fake
    // scheduler: the file stays as it was until time is advanced or the editor is left.
    void changeCaption(const std::string& text) {
        model().updateWidget(model().document()->widgets[0].id, "Change Caption", "caption",
                             [&](ScreenDocument::Widget& w) { w.setString("caption", text); });
    }
};

TEST_F(ScreenEditorViewTest, OpensTheLaunchValueAndShowsTheScreen) {
    open(kSystem);
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_TRUE(editor().hasAppeared());
    EXPECT_EQ(editor().navigationTitle(), QStringLiteral("system.json"));
    EXPECT_FALSE(editor().showPending());
    EXPECT_EQ(pane.manager().navigator().fields().activeScreen, DeviceScreen::custom("system"));
    EXPECT_EQ(editor().statusLine()->counter().text(), QStringLiteral("3 of 108 nodes"));
    EXPECT_TRUE(editor().inspectorColumn().isVisible());
}

// The pane as big as the default window and the maximised one give it: the
// page with long commands, then a small button with its action editor, a
// recorded Ctrl+Space and the small-target warning.
TEST_F(ScreenEditorViewTest, InspectorColumnNeedsNoSidewaysScrolling) {
    open(R"({"title": "Desk", "grid": {"cols": 6, "rows": 6},
      "sources": {
        "load": {"shell": "sysctl -n vm.loadavg | awk '{print $2}' | tr -d ',' | cut -c1-4 | sed 's/^/~/'"},
        "disk": {"shell": "df -h / | tail -1 | awk '{print $5}' | tr -d '%' | head -c 3 | xargs echo"}},
      "widgets": [{"type": "button", "at": [0, 0], "label": "{{load}}",
                   "action": {"kind": "keystroke", "usage": 44, "modifiers": 1}}]})");
    // The pane's share of the default window, set before the inspectors are measured.
    view->resize(880, 640);
    model().setSelection(ScreenEditorModel::Selection::page());
    expectFitsAtDefaultAndMaximised(*view, "page inspector");
    model().setSelection(ScreenEditorModel::Selection::widget(model().document()->widgets[0].id));
    expectFitsAtDefaultAndMaximised(*view, "button inspector");
}

// The button inspector in the column the default window gives it (the pane's
// 880 x 640 at 1080 x 640), with the actions whose rows are widest, Advanced
// shut and open: the column scrolls up and down only.
TEST_F(ScreenEditorViewTest, ButtonInspectorFitsItsColumnWhateverTheAction) {
    // One button action per case. mayCapture is what the fake screenshot service answers, because
    // the inspector's rows differ when the right is missing.
    struct Case {
        const char* name;
        const char* action;
        bool mayCapture;
    };
    const Case cases[] = {
        {"screenshot", R"({"kind": "screenshot", "mode": "window", "destination": "clipboard"})",
         true},
        {"screenshot without the right",
         R"({"kind": "screenshot", "mode": "selection", "destination": "file"})", false},
        {"long shortcut name",
         R"({"kind": "runShortcut", "shortcut": "Resize the pictures in Downloads and upload them"})",
         true},
        {"long app name",
         R"({"kind": "openApp", "bundleID": "org.example.Long", "name": "LibreOffice Impress Presentation Designer"})",
         true},
        {"keystroke", R"({"kind": "keystroke", "usage": 44, "modifiers": 1})", true},
    };
    for (const Case& c : cases) {
        // Set before open, so that the editor is built with the right already granted or refused.
        pane.services.screenshots->allowed = c.mayCapture;
        open(std::string(R"({"title": "Desk", "grid": {"cols": 6, "rows": 6},
          "widgets": [{"type": "button", "at": [0, 0], "label": "Go", "action": )") +
             c.action + "}]}");
        view->resize(880, 640);
        model().setSelection(
            ScreenEditorModel::Selection::widget(model().document()->widgets[0].id));
        // The cast gives access to the scroll area's content widget and viewport, which the
        // failure message below measures.
        auto& column = static_cast<QScrollArea&>(editor().inspectorColumn());
        for (const bool advanced : {false, true}) {
            // Null when the selection has not brought up a widget inspector; the assertion then
            // stops the test before the pointer is used.
            auto* inspector = dynamic_cast<WidgetInspector*>(editor().inspector().current());
            ASSERT_NE(inspector, nullptr) << c.name;
            inspector->advancedToggle()->setExpanded(advanced);
            // Handling one layout request can post another for an enclosing layout, so several
            // rounds run before the width is read. Measuring too early would see sizes from before
            // Advanced was toggled.
            for (int i = 0; i < 6; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            // A maximum of 0 means that the content is no wider than the viewport, so there is
            // nowhere to scroll sideways.
            EXPECT_EQ(column.horizontalScrollBar()->maximum(), 0)
                << c.name << (advanced ? ", Advanced open" : "") << ": content needs "
                << column.widget()->minimumSizeHint().width() << " px of "
                << column.viewport()->width();
        }
    }
}

// editTarget only works on paths, so the folder need not exist. A bare name gets ".json" once,
// whether or not it was typed, an absolute path is taken as it stands, and an empty value names no
// file.
TEST_F(ScreenEditorViewTest, LaunchValuesNameAFile) {
    const std::filesystem::path folder = "/data/Screens";
    EXPECT_EQ(CustomScreensView::editTarget("system", folder), folder / "system.json");
    EXPECT_EQ(CustomScreensView::editTarget("system.json", folder), folder / "system.json");
    EXPECT_EQ(CustomScreensView::editTarget("/tmp/x.json", folder),
              std::filesystem::path("/tmp/x.json"));
    EXPECT_EQ(CustomScreensView::editTarget("", folder), std::nullopt);
}

TEST_F(ScreenEditorViewTest, GoingBackSoonAfterAnEditKeepsIt) {
    open(kSystem);
    changeCaption("Uptime");
    EXPECT_TRUE(editor().statusLine()->saving().isVisibleTo(&editor()));
    // Too short for the delayed save to have run, so it is back() that has to write the edit.
    pane.services.scheduler.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(view->back());
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_NE(onDisk().find("\"Uptime\""), std::string::npos) << onDisk();
    // The undo steps belong to the editor that has just gone, so none may stay behind in the
    // pane's shared undo manager.
    EXPECT_FALSE(pane.undo()->canUndo());
}

TEST_F(ScreenEditorViewTest, EmptyStatesForAFileGoneOrEditedByHand) {
    open(kSystem);
    std::filesystem::remove(file);
    // The editor follows the store within this call: the checks come straight after it, with no
    // events processed in between.
    pane.manager().customScreens().reload();
    EXPECT_TRUE(editor().emptyState().isVisibleTo(&editor()));
    EXPECT_FALSE(editor().canvas()->isVisibleTo(&editor()));
    EXPECT_EQ(editor().emptyTitle().text(), QStringLiteral("Cannot Open"));
    EXPECT_EQ(editor().emptyDescription().text(), QStringLiteral("system.json is gone."));

    // Well-formed JSON, but with a key on the widget that the editor does not handle. The
    // description names the place by its index, here widgets[0].
    ASSERT_TRUE(files::writeAtomically(
        file,
        R"({"grid": {"cols": 2, "rows": 2}, "widgets": [{"type": "card", "at": [0, 0], "value": "1", "frames": []}]})"));
    pane.manager().customScreens().reload();
    EXPECT_TRUE(editor().emptyState().isVisibleTo(&editor()));
    EXPECT_EQ(editor().emptyTitle().text(), QStringLiteral("Edited by Hand"));
    EXPECT_EQ(editor().emptyDescription().text(), QStringLiteral("widgets[0] has frames"));
    EXPECT_TRUE(editor().emptyEditButton().isVisibleTo(&editor()));

    // A number the editor would write back as 0, under a key it does not model.
    const std::string huge =
        R"({"grid": {"cols": 2, "rows": 2}, "widgets": [{"type": "card", "at": [0, 0], "value": "1", "weight": 1e400}]})";
    // The largest double is about 1.8e308, so 1e400 cannot be held as one, and saving would change
    // the user's number.
    ASSERT_TRUE(files::writeAtomically(file, huge));
    pane.manager().customScreens().reload();
    EXPECT_EQ(editor().emptyTitle().text(), QStringLiteral("Edited by Hand"));
    EXPECT_EQ(
        editor().emptyDescription().text(),
        QStringLiteral("widgets[0].weight is a number too large for the editor to write back"));
    // Refusing to edit must leave the file byte for byte as the user wrote it.
    EXPECT_EQ(files::readRegular(file, size_t{1} << 30).value(), huge);

    // Mended by hand: the editor comes back.
    ASSERT_TRUE(files::writeAtomically(file, kSystem));
    pane.manager().customScreens().reload();
    EXPECT_FALSE(editor().emptyState().isVisibleTo(&editor()));
    EXPECT_TRUE(editor().canvas()->isVisibleTo(&editor()));
}

// Answers the next message box with the button of this text; its text lands in `shown`.
void answerNextBox(const QString& button, QString& shown, int tries = 100) {
    // Call this before the code that opens the box. The box runs its own event loop and blocks the
    // caller, so only a timer already set can reach it. With the default of 100 tries it looks 101
    // times, 10 ms apart, for about a second. `shown` is held by reference and must outlive the
    // timer.
    QTimer::singleShot(10, [button, &shown, tries] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (tries > 0) answerNextBox(button, shown, tries - 1);
            return;
        }
        // Copied before the click, which closes the box.
        shown = box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) return b->click();
        // No button has that text: close the box anyway, so that the test fails on its
        // expectations instead of hanging in the box.
        box->reject();
    });
}

TEST_F(ScreenEditorViewTest, LeavingRefusedEditsAsksFirst) {
    open(kSystem);
    // The screen has no source called nope, so the save is refused and the edit lives only in the
    // editor.
    model().updateWidget(model().document()->widgets[0].id, "Change Value", std::nullopt,
                         [](ScreenDocument::Widget& w) { w.setString("value", "{{nope}}"); });
    // Runs the delayed save, which is what finds the problem; before it the edit is merely
    // unsaved.
    pane.services.scheduler.advance(std::chrono::seconds(1));
    ASSERT_TRUE(editor().holdsRefusedEdits());
    EXPECT_TRUE(editor().statusLine()->problemRow().isVisibleTo(&editor()));

    // Closing the window keeps the editor as it is.
    view->hide();
    // Hiding the view is not leaving the editor: it stays appeared and keeps its undo steps, so
    // that the edits are still there when the window returns.
    EXPECT_TRUE(editor().hasAppeared());
    EXPECT_TRUE(pane.undo()->canUndo());
    view->show();

    QString asked;
    answerNextBox(QStringLiteral("Keep Editing"), asked);
    // Keep Editing makes back() return false, with the editor and its refused edits untouched.
    EXPECT_FALSE(view->back());
    EXPECT_EQ(asked, QStringLiteral("The last changes to system.json could not be saved."));
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_TRUE(editor().holdsRefusedEdits());

    answerNextBox(QStringLiteral("Leave Without Them"), asked);
    EXPECT_TRUE(view->back());
    EXPECT_EQ(view->editor(), nullptr);
    // The refused save never reached the disk, and leaving without the edits does not write them
    // either.
    EXPECT_EQ(onDisk(), std::string(kSystem));
    EXPECT_FALSE(pane.undo()->canUndo());
}

TEST_F(ScreenEditorViewTest, LeavingWithinTheSaveDelayJudgesByThatSave) {
    open(kSystem);
    int asked = 0;
    // Stands in for the message box and counts the questions. It always answers no, so a back()
    // that returns true below cannot have asked.
    view->confirmLeave = [&](ScreenEditorView&) {
        ++asked;
        return false;
    };
    auto setValue = [&](const std::string& value) {
        model().updateWidget(model().document()->widgets[0].id, "Change Value", std::nullopt,
                             [&](ScreenDocument::Widget& w) { w.setString("value", value); });
    };
    setValue("{{nope}}");
    pane.services.scheduler.advance(std::chrono::seconds(1));
    ASSERT_TRUE(editor().holdsRefusedEdits());

    // Still refused when the save runs: asked.
    setValue("{{nope.again}}");
    // No time has passed since the second bad value, so its save is still pending. back() runs
    // that save first and asks only because it is refused too.
    EXPECT_FALSE(view->back());
    EXPECT_EQ(asked, 1);

    // The pending save mends it: nothing to ask.
    setValue("2");
    pane.services.scheduler.advance(std::chrono::milliseconds(100));
    // The editor still held refused edits from the earlier save, but the value "2" can be written.
    // back() must judge by the outcome of the pending save, not by that older state, so the count
    // stays at 1.
    EXPECT_TRUE(view->back());
    EXPECT_EQ(asked, 1);
    EXPECT_NE(onDisk().find("\"2\""), std::string::npos) << onDisk();
}

TEST_F(ScreenEditorViewTest, DuplicateFollowsTheSelectedWidgetDisabledNotHidden) {
    open(kSystem);
    QAction& duplicate = editor().duplicateAction();
    // Visible first, enabled second. The action must stay visible throughout, and only a selected
    // widget enables it: the page and the header leave it at (true, false).
    auto state = [&] { return std::pair(duplicate.isVisible(), duplicate.isEnabled()); };
    EXPECT_EQ(state(), std::pair(true, false));
    model().setSelection(ScreenEditorModel::Selection::header());
    EXPECT_EQ(state(), std::pair(true, false));
    model().setSelection(ScreenEditorModel::Selection::widget(model().document()->widgets[0].id));
    EXPECT_EQ(state(), std::pair(true, true));
    duplicate.trigger();
    ASSERT_EQ(model().document()->widgets.size(), 2u);
    // The copy goes to the end of the list and becomes the selection, so a further Duplicate would
    // act on the copy.
    EXPECT_EQ(model().selectedWidget()->id, model().document()->widgets[1].id);
    model().deleteWidget(model().selectedWidget()->id);
    // Deleting the copy leaves no widget selected, although the original card is still in the
    // document.
    EXPECT_EQ(state(), std::pair(true, false));
}

// The widget inspector's own Delete button takes its widget away, and with
// it the inspector that holds the button.
TEST_F(ScreenEditorViewTest, TheInspectorsDeleteButtonRemovesItsWidget) {
    open(kSystem);
    model().setSelection(ScreenEditorModel::Selection::widget(model().document()->widgets[0].id));
    // A QPointer turns null when its object is destroyed, which lets the last line see whether the
    // inspector really went.
    QPointer<WidgetInspector> inspector =
        dynamic_cast<WidgetInspector*>(editor().inspector().current());
    ASSERT_FALSE(inspector.isNull());
    QPushButton* remove = inspector->deleteButton();
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(model().document()->widgets.empty());
    // The model reads the widget's id after telling of the change: the
    // inspector that holds it must still be there.
    EXPECT_EQ(model().selection(), ScreenEditorModel::Selection::page());
    // The page inspector takes over at once, while the old inspector may still be waiting for its
    // deletion.
    EXPECT_NE(dynamic_cast<PageInspector*>(editor().inspector().current()), nullptr);
    // deleteLater only posts an event, and nothing here returns to an event loop that would
    // deliver it, so it is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(inspector.isNull());
}

// "Edit as Text" through the desktop's opener: a stand-in xdg-open first on
// PATH notes the URL it got and the file's text at that moment.
class EditAsTextTest : public ::testing::Test {
protected:
    EditAsTextTest() : savedPath_(::getenv("PATH")) {
        paneApplication();
        const auto bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
        opened = dir.path() / "opened";
        // Each note is written under another name and renamed, so that it
        // appears whole; the URL's comes last.
        const std::string note = opened.string();
        EXPECT_TRUE(files::writeAtomically(bin / "xdg-open",
                                           "#!/bin/sh\ncat \"${1#file://}\" > '" + note +
                                               ".text.part' && mv '" + note + ".text.part' '" +
                                               note + ".text'\nprintf '%s' \"$1\" > '" + note +
                                               ".part' && mv '" + note + ".part' '" + note + "'\n",
                                           0755));
        ::setenv("PATH", (bin.string() + ":" + savedPath_).c_str(), 1);
        DeviceServices made = services.make();
        made.workspace = std::make_unique<XdgWorkspace>(runner);
        manager = std::make_unique<DeviceManager>(std::move(made), false);
    }
    ~EditAsTextTest() override {
        // The manager goes first, while the runner its workspace uses is still alive. PATH is then
        // put back for the tests that follow in this process.
        manager.reset();
        ::setenv("PATH", savedPath_.c_str(), 1);
    }
    // Until the opener has written what it got.
    bool waitForOpener() {
        // The opener is a separate process and runs in its own time, so this waits up to 20
        // seconds instead of advancing the fake scheduler. The URL note is written last, so its
        // presence means that the script is done with the text.
        return waitFor([&] { return std::filesystem::exists(opened); }, std::chrono::seconds(20));
    }

    std::string savedPath_;
    TempDir dir;
    FakeDeviceServices services;
    // Built from services.scheduler, so it has to be declared after services; being declared
    // before the manager, it also outlives it.
    PosixProcessRunner runner{services.scheduler};
    std::unique_ptr<DeviceManager> manager;
    std::filesystem::path opened;
};

TEST_F(EditAsTextTest, SavesThenOpensTheFileInTheDesktopsEditor) {
    const auto folder = services.customScreens.folder();
    std::filesystem::create_directories(folder);
    const auto file = folder / "my-screen.json";
    ASSERT_TRUE(files::writeAtomically(file, kSystem));
    const std::string args[] = {"tarn", "-editScreen", "my-screen"};
    LaunchArguments arguments(args);
    // A local, so it is destroyed before the fixture's destructor resets the manager it refers to.
    CustomScreensView view(*manager, std::make_shared<UndoManager>(),
                           LaunchArgument("editScreen", arguments));
    view.show();
    ASSERT_NE(view.editor(), nullptr);
    ScreenEditorModel& model = view.editor()->model();
    model.updateWidget(model.document()->widgets[0].id, "Change Caption", "caption",
                       [](ScreenDocument::Widget& w) { w.setString("caption", "Uptime"); });

    // The scheduler has not been advanced since the edit, so the delayed save cannot have run: the
    // action itself has to save before it starts the opener.
    view.editor()->editAsTextAction().trigger();
    ASSERT_TRUE(waitForOpener());
    // The name given without ".json" at launch arrives as the full file URL.
    EXPECT_EQ(editorTestFileText(opened), "file://" + folder.string() + "/my-screen.json");
    // Saved before the editor opens it.
    EXPECT_NE(editorTestFileText(opened.string() + ".text").find("\"Uptime\""), std::string::npos);
    // The save made for the opener counts as the real one, so nothing is left pending.
    EXPECT_FALSE(model.hasUnsavedChanges());
}

}  // namespace
}  // namespace tarn
