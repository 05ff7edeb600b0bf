// The widget inspector offscreen over a real editor model and device manager.
#include "views/widget_inspector.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/editor_model_fixture.h"
#include "macros/desktop_action_runner.h"
#include "macros/shortcuts_catalog.h"
#include "support/accessibility_checks.h"
#include "support/fake_process_runner.h"
#include "support/fake_screenshot_tool.h"
#include "support/fake_workspace.h"
#include "support/pane_fixture.h"
#include "views/accessible_controls.h"
#include "views/action_editor.h"
#include "views/idle_source_tries.h"
#include "views/page_inspector.h"
#include "views/pane_kit.h"
#include "views/screen_picker.h"
#include "views/value_field.h"

namespace tarn {
namespace {

// Puts an inspector in a shown window over the base fixture's model, with a device manager behind
// it and fakes behind the action runner, so a process the runner starts is recorded in processes
// instead of run.
struct WidgetInspectorTest : EditorModelFixture {
    QApplication& app = paneApplication();
    PaneFixture pane;
    IdleSourceTries sources{clock};
    FakeProcessRunner processes;
    FakeWorkspace workspace;
    FakeScreenshotTool screenshots;
    // Built from the three fakes above and the base's clock, so it has to stay declared after
    // them.
    DesktopActionRunner runner{processes, workspace, screenshots, clock};
    // Declared after all that the inspector refers to, so the inspector is destroyed before any of
    // it.
    std::unique_ptr<QWidget> window;
    // Owned by the window: it dangles after window.reset() until show sets it again.
    WidgetInspector* inspector = nullptr;

    // Opens the screen and shows the inspector of its widget at the index.
    void show(std::string_view bytes, size_t index) {
        // The document has to be open before idAt can find the widget, and the selection is set
        // before the inspector is built. A test that calls show twice resets the window first, so
        // the old inspector is gone before its document is replaced.
        open(bytes);
        model->setSelection(ScreenEditorModel::Selection::widget(idAt(index)));
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        DeviceManager& manager = pane.manager();
        inspector = new WidgetInspector(
            *model, idAt(index), sources.tries, manager.screenshots(),
            {manager.fields(), manager.navigator(), manager.customScreens()}, runner);
        layout->addWidget(inspector);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    // Lowest and highest value as a pair, so one comparison checks both ends.
    static std::pair<int, int> range(const StepperLine& stepper) {
        return {stepper.minimum(), stepper.maximum()};
    }
    // True only if the warning is visible within the window and has this exact wording, so a
    // hidden label that keeps its text does not count.
    bool warns() const {
        return inspector->smallTargetWarning()->isVisibleTo(window.get()) &&
               inspector->smallTargetWarning()->message() ==
                   "Under 60 px is a small target for a finger.";
    }
};

TEST_F(WidgetInspectorTest, PlacementSteppersFollowTheGrid) {
    show(R"({"grid": {"cols": 3, "rows": 2}, "widgets": [
        {"type": "card", "at": [0, 0, 2, 1], "value": "1"},
        {"type": "card", "at": [2, 1], "value": "2"}]})",
         0);
    EXPECT_EQ(inspector->placementSection()->header().text(), "Card");
    // Columns count from 0. A card two wide in a grid of three can start at 0 or 1, as 3 - 2 = 1.
    EXPECT_EQ(range(*inspector->columnStepper()), std::pair(0, 1));
    // The limit comes from the grid's edge, not from the cells that are free: from column 0 there
    // is room for 3. Overlap is left to the model, which refuses it further down.
    EXPECT_EQ(range(*inspector->widthStepper()), std::pair(1, 3));
    // The label counts from 1, so stored column 0 reads as "Column 1".
    EXPECT_EQ(inspector->columnStepper()->label(), "Column 1");
    EXPECT_EQ(inspector->widthStepper()->label(), "Width 2 columns");
    EXPECT_EQ(inspector->heightStepper()->label(), "Height 1 row");
    EXPECT_TRUE(inspector->deviceLine()->isVisibleTo(window.get()));
    EXPECT_FALSE(warns());  // a card is never a small target

    // Moves the card to columns 0 and 1 of the second row, beside the other card at column 2,
    // which sets up the refused widening below.
    inspector->rowStepper()->up().click();
    EXPECT_EQ(widgetAt(0).at.row, 1);
    EXPECT_EQ(undo->undoActionName(), "Move Card");
    EXPECT_EQ(inspector->rowStepper()->label(), "Row 2");

    // Widening over the other card is refused and the stepper stays.
    inspector->widthStepper()->up().click();
    EXPECT_EQ(model->refusal(), "Those cells are not free.");
    EXPECT_EQ(widgetAt(0).at.columnSpan, 2);
    EXPECT_EQ(inspector->widthStepper()->label(), "Width 2 columns");

    window.reset();
    show(
        R"({"grid": {"cols": 3, "rows": 2}, "widgets": [{"type": "card", "at": [2, 0], "value": "1"}]})",
        0);
    // From column 2 only 3 - 2 = 1 column is left, so the width can't change, while a card one
    // wide can start anywhere from 0 to 2.
    EXPECT_EQ(range(*inspector->widthStepper()), std::pair(1, 1));
    EXPECT_EQ(range(*inspector->columnStepper()), std::pair(0, 2));
}

// The limit is tested from both sides: 59 px in either direction is enough to warn, and exactly 60
// by 60 is not.
TEST_F(WidgetInspectorTest, AButtonUnderSixtyPixelsWarnsOfASmallTarget) {
    struct Case {
        std::string_view screen;
        QString size;
        bool warns;
    };
    // The tracks add up to the same total in each case, 456 across and 242 down, so only the
    // button's own cell differs.
    const Case cases[] = {
        {R"({"grid": {"cols": [60, 396], "rows": [59, 183]}, "widgets": [
            {"type": "button", "at": [0, 0], "label": "A", "action": {"kind": "openURL", "url": "https://a"}}]})",
         "60 \u00D7 59 px", true},
        {R"({"grid": {"cols": [59, 397], "rows": [60, 182]}, "widgets": [
            {"type": "button", "at": [0, 0], "label": "A", "action": {"kind": "openURL", "url": "https://a"}}]})",
         "59 \u00D7 60 px", true},
        {R"({"grid": {"cols": [60, 396], "rows": [60, 182]}, "widgets": [
            {"type": "button", "at": [0, 0], "label": "A", "action": {"kind": "openURL", "url": "https://a"}}]})",
         "60 \u00D7 60 px", false},
    };
    for (const Case& c : cases) {
        // Does nothing on the first pass, then removes the previous case's inspector before the
        // next screen opens.
        window.reset();
        show(c.screen, 0);
        EXPECT_EQ(inspector->deviceSize()->text(), c.size);
        EXPECT_EQ(warns(), c.warns) << c.size.toStdString();
    }
}

TEST_F(WidgetInspectorTest, TypingACaptionKeepsTheFocusAndIsOneStep) {
    show(
        R"({"grid": {"cols": 1, "rows": 1}, "widgets": [{"type": "card", "at": [0, 0], "value": "1"}]})",
        0);
    // The reference is held through every edit and the undo, so the inspector must keep this same
    // field and not build a new one when the model changes.
    QLineEdit& field = inspector->captionField()->field();
    field.setFocus();
    QTest::keyClicks(&field, "Load");
    EXPECT_TRUE(field.hasFocus());
    EXPECT_EQ(field.text(), "Load");
    ASSERT_TRUE(widgetAt(0).fields.value("caption"));
    EXPECT_EQ(*widgetAt(0).fields.value("caption")->stringValue(), "Load");
    EXPECT_EQ(undo->undoActionName(), "Change Caption");
    undo->undo();
    // The caption is gone, not empty, and with nothing left to undo the four letters were a single
    // step.
    EXPECT_FALSE(widgetAt(0).fields.value("caption"));
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(field.text(), "");
}

TEST_F(WidgetInspectorTest, DeleteAsksNothingAndUndoBringsTheWidgetBack) {
    show(
        R"({"grid": {"cols": 2, "rows": 1}, "widgets": [{"type": "text", "at": [0, 0], "text": "Hi"}]})",
        0);
    inspector->duplicateButton()->click();
    ASSERT_EQ(document().widgets.size(), 2u);
    // The copy goes to the free cell beside the original, which the two-column grid leaves open.
    EXPECT_EQ(widgetAt(1).at.column, 1);
    EXPECT_EQ(undo->undoActionName(), "Duplicate Text");

    inspector->deleteButton()->click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(document().widgets.size(), 1u);
    EXPECT_EQ(undo->undoActionName(), "Delete Text");
    // The inspector stays with the widget it was made for, so it goes empty although the copy is
    // still in the document.
    EXPECT_TRUE(inspector->isEmpty());
    undo->undo();
    ASSERT_EQ(document().widgets.size(), 2u);
    EXPECT_EQ(*widgetAt(0).fields.value("text")->stringValue(), "Hi");
}

TEST_F(WidgetInspectorTest, FullAtReadsAndShowsTheUsersLocale) {
    show(
        R"({"grid": {"cols": 1, "rows": 1}, "widgets": [{"type": "bar", "at": [0, 0], "value": "1"}]})",
        0);
    QLineEdit& field = *inspector->fullAtField();
    // With no maximum stored, the field shows the default of 100.
    EXPECT_EQ(field.text(), "100");
    struct Case {
        QLocale locale;
        QString typed;
        std::string max;  // "" for none
        QString shown;
    };
    // The cases run in order on one widget, and each starts from what the last one left. That is
    // why text that is no number keeps 12.5 from the German case but shows it with a point. Typing
    // 100, the default, removes the stored maximum, and -5 is refused and changes nothing.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "80", "80", "80"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1,250.5", "1250.5", "1,250.5"},
        {QLocale(QLocale::German, QLocale::Germany), "12,5", "12.5", "12,5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "not a number", "12.5", "12.5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "100", "", "100"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "-5", "", "100"},
    };
    for (const Case& c : cases) {
        // Set before typing, because both reading the number and showing it follow the default
        // locale: "12,5" is twelve and a half in German.
        QLocale::setDefault(c.locale);
        field.setFocus();
        // Selects the old text so that the typed keys replace it.
        field.selectAll();
        QTest::keyClicks(&field, c.typed);
        // Return commits the entry, after which the field shows the accepted number again.
        QTest::keyClick(&field, Qt::Key_Return);
        const JSONValue* max = widgetAt(0).fields.value("max");
        EXPECT_EQ(max ? max->compactSerialized() : "", c.max) << c.typed.toStdString();
        EXPECT_EQ(field.text(), c.shown) << c.typed.toStdString();
    }
    // The default locale belongs to the whole process, so it is put back for later tests and for
    // the text expected below.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The field follows an undo while it keeps the focus.
    QTest::keySequence(&field, QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(field.hasFocus());
    // Undoes the typed 100, which had removed the maximum, and so brings back 12.5. The refused -5
    // left no step to undo first.
    EXPECT_EQ(field.text(), "12.5");
    EXPECT_EQ(undo->undoActionName(), "Change Maximum");
}

TEST_F(WidgetInspectorTest, AButtonWithoutAValidActionShowsTheHomeScreen) {
    show(R"({"grid": {"cols": 1, "rows": 1}, "widgets": [
        {"type": "button", "at": [0, 0], "label": "Go", "action": {"kind": "showScreen", "screen": "x"}}]})",
         0);
    EXPECT_TRUE(inspector->shortcuts().isLoading());  // listed for the action editor
    // Listing the shortcuts starts a single process, caught by the fake.
    EXPECT_EQ(processes.runs.size(), 1u);
    // Puts in an action of an unknown kind while the inspector is open, so it has to cope with the
    // change as well as with what it first read.
    model->updateWidget(idAt(0), "Break", std::nullopt, [](ScreenDocument::Widget& widget) {
        widget.fields.setValue("action", JSONValue(JSONObject{{"kind", "nonsense"}}));
    });
    // Taken after the break, to show below that displaying a substitute action does not write it
    // to the document.
    const std::string broken = document().jsonText();
    EXPECT_EQ(inspector->actionPicker()->currentText(), "Show Screen");
    EXPECT_EQ(inspector->actionPicker()->count(), 9);
    ASSERT_TRUE(inspector->actionEditor()->screenPicker());
    EXPECT_EQ(document().jsonText(), broken);

    QComboBox& picker = *inspector->actionPicker();
    picker.setCurrentIndex(picker.findText("Open URL"));
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so it is sent by hand.
    emit picker.activated(picker.currentIndex());
    // Choosing a kind replaces the whole action with a starting one, and nothing of the broken
    // action remains.
    EXPECT_EQ(widgetAt(0).fields.value("action")->compactSerialized(),
              R"({"kind":"openURL","url":"https://"})");
    EXPECT_EQ(undo->undoActionName(), "Change Action");
    ASSERT_TRUE(inspector->actionEditor()->urlField());
    EXPECT_EQ(inspector->actionEditor()->urlField()->text(), "https://");

    // Typing into the action editor is one "Edit Action" step.
    QLineEdit& url = *inspector->actionEditor()->urlField();
    url.setFocus();
    url.end(false);
    QTest::keyClicks(&url, "ab");
    EXPECT_TRUE(url.hasFocus());
    EXPECT_EQ(widgetAt(0).fields.value("action")->compactSerialized(),
              R"({"kind":"openURL","url":"https://ab"})");
    EXPECT_EQ(undo->undoActionName(), "Edit Action");
    // One undo takes back both letters but not the change of kind before them, so the address
    // returns to its starting text.
    undo->undo();
    EXPECT_EQ(url.text(), "https://");
}

TEST_F(WidgetInspectorTest, AdvancedStartsCollapsedAndShowsTheConditionItHas) {
    show(R"({"grid": {"cols": 1, "rows": 1}, "sources": {"cpu": {"builtin": "cpu"}},
        "widgets": [{"type": "sparkline", "at": [0, 0], "value": "{{cpu}}"}]})",
         0);
    EXPECT_FALSE(inspector->advancedGroup()->isVisibleTo(window.get()));
    // Each point counts as two nodes, so 12 points give 24.
    EXPECT_EQ(inspector->pointsStepper()->valueText(), "12 (24 nodes)");
    // A screen reader hears a collapsed disclosure, and opens it.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(inspector->advancedToggle());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "Advanced");
    EXPECT_TRUE(read->state().expandable);
    EXPECT_FALSE(read->state().expanded);
    ASSERT_TRUE(doAccessibleAction(*inspector->advancedToggle(),
                                   QAccessibleActionInterface::pressAction()));
    // The interface fetched before the press reports the new state, so it reads the control live.
    EXPECT_TRUE(read->state().expanded);
    EXPECT_TRUE(inspector->advancedGroup()->isVisibleTo(window.get()));
    EXPECT_EQ(inspector->shownPicker()->currentText(), "Always");
    EXPECT_FALSE(inspector->conditionField()->isVisibleTo(window.get()));

    QComboBox& shown = *inspector->shownPicker();
    shown.setCurrentIndex(2);
    // Sent by hand, as with the action picker above, since setting the index alone does not count
    // as a choice.
    emit shown.activated(2);
    EXPECT_EQ(shown.currentText(), "Hidden while");
    EXPECT_TRUE(inspector->conditionField()->isVisibleTo(window.get()));
    // Choosing a condition fills in a placeholder at once, here the same one the widget's value
    // uses, so the field does not open blank.
    EXPECT_EQ(inspector->conditionField()->field().text(), "{{cpu}}");
    EXPECT_TRUE(inspector->conditionHelp()->isVisibleTo(window.get()));
    EXPECT_TRUE(inspector->advancedGroup()->isVisibleTo(window.get()));  // still open

    // More clicks than the range has room for: the value stops at 4 points, or 8 nodes, the button
    // goes disabled, and clicks on a disabled button do nothing.
    for (int i = 0; i < 20; ++i) inspector->pointsStepper()->down().click();
    EXPECT_EQ(inspector->pointsStepper()->valueText(), "4 (8 nodes)");
    EXPECT_FALSE(inspector->pointsStepper()->down().isEnabled());
}

}  // namespace
}  // namespace tarn
