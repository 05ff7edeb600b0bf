/*
 * Drives the header and page inspectors as a user would, with clicks and key presses, and checks
 * what reaches the document. Both inspectors share one ScreenEditorModel: an edit in either goes
 * through the model into the document, becomes a named undo step, and shows up again in both. Most
 * tests therefore look at three things together: the document, the name of the undo step and the
 * widgets' own text. show() has to run first in the fixture's tests, because it opens the document
 * and builds the inspectors. The last test sets up its own model over a file that can't be parsed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/files.h"
#include "editor/editor_model_fixture.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "views/color_well.h"
#include "views/header_inspector.h"
#include "views/idle_source_tries.h"
#include "views/page_inspector.h"
#include "views/pane_kit.h"
#include "views/value_field.h"

namespace tarn {
namespace {

using Selection = ScreenEditorModel::Selection;

// Both inspectors over one model, in a shown window.
struct PageInspectorsTest : EditorModelFixture {
    QApplication& app = paneApplication();
    IdleSourceTries sources{clock};
    // Refers into sources, so it must stay declared after it.
    SourceTries& tries = sources.tries;
    // Owns both inspectors through Qt's parent-child tree. Being declared after sources, it is
    // destroyed before it, and before the base class, so the inspectors go while what they refer
    // to still exists.
    std::unique_ptr<QWidget> window;
    // Not owned here, and null until show() has run; the same holds for page.
    HeaderInspector* header = nullptr;
    PageInspector* page = nullptr;

    // The document is opened before the inspectors are built, since their constructors take the
    // model by reference. The file name matters to tests where a new header takes its title from
    // it.
    void show(std::string_view bytes, const std::string& name = "demo.json") {
        open(bytes, name);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        header = new HeaderInspector(*model, tries);
        page = new PageInspector(*model);
        layout->addWidget(header);
        layout->addWidget(page);
        window->show();
        // Qt gives a widget keyboard focus only in the active window, and the typing tests depend
        // on setFocus() and hasFocus().
        QApplication::setActiveWindow(window.get());
    }

    // Empties the field with one key press on the selected text, as a user would.
    // QLineEdit::setText() would not do, as it doesn't emit textEdited.
    static void clear(QLineEdit& field) {
        field.setFocus();
        field.selectAll();
        QTest::keyClick(&field, Qt::Key_Backspace);
    }
    // Collects the label texts a user could read inside the widget. Visibility is judged relative
    // to the widget itself, so a hidden parent further up doesn't empty the list; labels without
    // text are skipped.
    static QStringList labels(QWidget& widget) {
        QStringList texts;
        for (auto* label : widget.findChildren<QLabel*>())
            if (label->isVisibleTo(&widget) && !label->text().isEmpty()) texts << label->text();
        return texts;
    }
};

// The card sits at [1, 0], in the second of two columns, so the grid can't drop to one column
// while it is there. Its caption is the name a refusal uses, and "size" is a header key that the
// document keeps among its extras.
constexpr std::string_view kWithHeader =
    R"({"title": "Desk", "header": {"title": "Top", "detail": "{{cpu}}", "size": 14},
        "grid": {"cols": 2, "rows": 2}, "sources": {"cpu": {"builtin": "cpu"}},
        "widgets": [{"type": "card", "at": [1, 0], "value": "1", "caption": "Load"}]})";

TEST_F(PageInspectorsTest, TheHeaderToggleTakesTheFileNameWithoutATitle) {
    // The document has no title, so the new header's title comes from the file name without its
    // extension: system.json gives "system".
    show(R"({"grid": {"cols": 2, "rows": 2}, "widgets": []})", "system.json");
    EXPECT_TRUE(header->isEmpty());
    EXPECT_FALSE(header->titleField().isVisibleTo(window.get()));
    EXPECT_FALSE(page->headerToggle().isChecked());

    page->headerToggle().click();
    ASSERT_TRUE(document().header);
    EXPECT_EQ(document().header->title, "system");
    EXPECT_FALSE(document().header->detail);
    EXPECT_EQ(undo->undoActionName(), "Add Header");
    EXPECT_TRUE(page->headerToggle().isChecked());
    EXPECT_TRUE(header->titleField().isVisibleTo(window.get()));
    EXPECT_EQ(header->titleField().text(), "system");

    undo->undo();
    EXPECT_FALSE(document().header);
    EXPECT_FALSE(page->headerToggle().isChecked());
    EXPECT_TRUE(header->isEmpty());
}

// A screen reader toggles the box through its accessibility action, which
// clicks nothing; and undo, which sets the box from the file, writes nothing
// back, so the step stays to be redone.
TEST_F(PageInspectorsTest, TheHeaderToggleActsThroughAccessibilityAndUndoDoesNotEchoBack) {
    show(R"({"grid": {"cols": 2, "rows": 2}, "widgets": []})", "system.json");
    ASSERT_TRUE(toggleThroughAccessibility(page->headerToggle()));
    ASSERT_TRUE(document().header);
    EXPECT_EQ(undo->undoActionName(), "Add Header");

    undo->undo();
    EXPECT_FALSE(document().header);
    EXPECT_FALSE(page->headerToggle().isChecked());
    EXPECT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_TRUE(page->headerToggle().isChecked());
    EXPECT_EQ(undo->undoActionName(), "Add Header");

    // The redo brought the header back and checked the box, so the same action now removes it.
    ASSERT_TRUE(toggleThroughAccessibility(page->headerToggle()));
    EXPECT_FALSE(document().header);
    EXPECT_EQ(undo->undoActionName(), "Remove Header");
}

TEST_F(PageInspectorsTest, EmptyTextsKeepTheHeaderTitleAndRemoveTheOthers) {
    show(kWithHeader);
    EXPECT_EQ(header->titleField().text(), "Top");
    EXPECT_EQ(header->detailField().field().text(), "{{cpu}}");
    EXPECT_EQ(page->titleField().text(), "Desk");
    EXPECT_TRUE(labels(*header).contains(
        "The title at the top left and a muted detail at the right, under the status bar."));

    clear(header->titleField());
    ASSERT_TRUE(document().header);
    // The header's title becomes an empty string and the header stays, whereas an emptied detail
    // or page title is removed from the document altogether.
    EXPECT_EQ(document().header->title, "");
    EXPECT_EQ(undo->undoActionName(), "Change Header");

    clear(header->detailField().field());
    ASSERT_TRUE(document().header);
    EXPECT_FALSE(document().header->detail);
    ASSERT_TRUE(document().header->extra.value("size"));  // other keys stay

    clear(page->titleField());
    EXPECT_FALSE(document().title);
    EXPECT_EQ(undo->undoActionName(), "Change Title");
    // "Desk" appears in the sample only as the page title, so its absence shows that nothing of
    // the title is left in the text.
    EXPECT_EQ(document().jsonText().find("Desk"), std::string::npos);
}

TEST_F(PageInspectorsTest, TypingIntoThePageTitleIsOneStep) {
    show(R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})");
    page->titleField().setFocus();
    QTest::keyClicks(&page->titleField(), "abc");
    EXPECT_EQ(document().title, "abc");
    EXPECT_EQ(page->titleField().text(), "abc");
    // Each key press changes the document while the user is still typing, and the refresh that
    // follows must not take the focus away.
    EXPECT_TRUE(page->titleField().hasFocus());
    EXPECT_EQ(undo->undoActionName(), "Change Title");
    // Sent to the line edit, which has a text undo of its own in Qt. The shortcut must take back
    // the document's step instead: one press removes all of "abc" and leaves nothing more to undo.
    QTest::keySequence(&page->titleField(), QKeySequence(QKeySequence::Undo));
    EXPECT_FALSE(document().title);
    EXPECT_EQ(page->titleField().text(), "");
    EXPECT_FALSE(undo->canUndo());

    // Leaving the field starts a new step.
    QTest::keyClicks(&page->titleField(), "ab");
    page->headerToggle().setFocus();
    page->titleField().setFocus();
    QTest::keyClicks(&page->titleField(), "c");
    // Takes back just the "c". Had the two visits to the field been joined, the title would be
    // gone.
    undo->undo();
    EXPECT_EQ(document().title, "ab");
}

TEST_F(PageInspectorsTest, RemoveHeaderSelectsThePageButTheToggleKeepsTheSelection) {
    show(kWithHeader);
    model->setSelection(Selection::header());
    page->headerToggle().click();
    EXPECT_FALSE(document().header);
    EXPECT_EQ(undo->undoActionName(), "Remove Header");
    // The selection stays on the header even though the document no longer has one, so switching
    // the box back on finds the user in the same place.
    EXPECT_EQ(model->selection(), Selection::header());
    EXPECT_TRUE(header->isEmpty());

    // Brings the header back, so the second way of removing it starts from the same document.
    undo->undo();
    ASSERT_TRUE(document().header);
    EXPECT_FALSE(header->isEmpty());
    header->removeButton().click();
    EXPECT_FALSE(document().header);
    EXPECT_EQ(undo->undoActionName(), "Remove Header");
    EXPECT_EQ(model->selection(), Selection::page());
}

TEST_F(PageInspectorsTest, GapStepsWriteANumberExceptTheDefault) {
    show(R"({"grid": {"cols": 2, "rows": 2, "gap": 9}, "widgets": []})");
    EXPECT_EQ(page->gap().valueText(), "9 px");
    EXPECT_FALSE(page->customGap().isVisibleTo(window.get()));

    page->gap().down().click();
    // 8 is the gap used when the key is absent, so stepping from 9 to 8 removes the key instead of
    // writing 8.
    EXPECT_FALSE(document().grid.gap);
    EXPECT_EQ(undo->undoActionName(), "Change Gap");
    EXPECT_EQ(page->gap().valueText(), "8 px");

    // From the default 8, four clicks give 9, 10, 11 and 12. Each is an undo step, so a single
    // undo lands on 11.
    for (int i = 0; i < 4; ++i) page->gap().up().click();
    ASSERT_TRUE(document().grid.gap);
    EXPECT_EQ(document().grid.gap->intValue(), 12);
    EXPECT_EQ(page->gap().valueText(), "12 px");
    EXPECT_NE(saved().find("\"gap\": 12"), std::string::npos);
    undo->undo();
    EXPECT_EQ(document().grid.gap->intValue(), 11);  // every step its own
}

TEST_F(PageInspectorsTest, AGapPairIsCustomWithoutAStepper) {
    show(R"({"grid": {"cols": 2, "rows": 2, "gap": [8, 4]}, "widgets": []})");
    // A stepper holds one number and [8, 4] has two, so a plain "custom" row takes its place.
    EXPECT_FALSE(page->gap().isVisibleTo(window.get()));
    EXPECT_TRUE(page->customGap().isVisibleTo(window.get()));
    EXPECT_EQ(labels(page->customGap()), (QStringList{"Gap", "custom"}));
}

TEST_F(PageInspectorsTest, CountsNameUnequalWeightsAndTheFooterHasThreeLines) {
    show(R"({"grid": {"cols": [2, 1, 1], "rows": [1, 1, 1]}, "widgets": []})");
    // The weights 2, 1, 1 differ and are named as custom; the rows' 1, 1, 1 are equal and read as
    // a plain count.
    EXPECT_EQ(page->columns().valueText(), "3, custom widths");
    EXPECT_EQ(page->rows().valueText(), "3");
    EXPECT_EQ(page->columns().value(), 3);
    // Two line breaks make three lines.
    EXPECT_EQ(page->gridSection().footer().text().count('\n'), 2);
    EXPECT_TRUE(
        page->gridSection().footer().text().startsWith(QString::fromUtf8("3\u00D73: columns")));

    // Stepping from 3 to 4 replaces the custom weights with four equal columns, while the rows
    // keep their count.
    page->columns().up().click();
    EXPECT_EQ(undo->undoActionName(), "Change Grid");
    EXPECT_EQ(document().grid.columns, ScreenDocument::GridSpec::Tracks::ofCount(4));
    EXPECT_EQ(page->columns().valueText(), "4");
    EXPECT_EQ(document().grid.rows.trackCount(), 3);
    EXPECT_TRUE(page->gridSection().footer().text().startsWith(QString::fromUtf8("4\u00D73")));
}

TEST_F(PageInspectorsTest, ARefusedCountLeavesTheStepperAtItsCount) {
    show(kWithHeader);
    const auto before = document().jsonText();
    // Going from 2 columns to 1 would cut off the card in the second column, so the model refuses.
    // The text, the stepper and the undo history must all stay as they were.
    page->columns().down().click();
    EXPECT_EQ(document().jsonText(), before);
    EXPECT_EQ(page->columns().value(), 2);
    EXPECT_EQ(page->columns().valueText(), "2");
    EXPECT_EQ(model->refusal(), "Move or delete \u201CLoad\u201D first.");
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(PageInspectorsTest, ValuesListTheSourcesOrSayNoneYet) {
    show(R"({"grid": {"cols": 1, "rows": 1}, "sources": {}, "widgets": []})");
    EXPECT_EQ(labels(page->valuesSection()),
              (QStringList{"Values", "None yet. Insert one from any value field."}));

    // Added after the inspector was built, so the list has to follow the model.
    model->addSource(JSONObject{{"push", "temp"}}, "temp");
    EXPECT_EQ(labels(page->valuesSection()), (QStringList{"Values", "{{temp}}", "Pushed as temp"}));
    // The list is for reading only; hidden buttons would be found here too.
    EXPECT_TRUE(page->valuesSection().findChildren<QAbstractButton*>().isEmpty());
}

TEST_F(PageInspectorsTest, TheBackgroundWellWritesTheColourText) {
    show(R"({"background": "#102030", "grid": {"cols": 1, "rows": 1}, "widgets": []})");
    EXPECT_EQ(page->background().value(), "#102030");
    page->background().pick(QColor(0xFF, 0x00, 0x80));
    ASSERT_TRUE(document().background);
    // The background is a JSON value that may not be a string. The fallback to "" makes that case
    // fail the comparison instead of dereferencing nothing.
    EXPECT_EQ(document().background->stringValue() ? *document().background->stringValue() : "",
              "#FF0080");
    EXPECT_EQ(undo->undoActionName(), "Change Background");
    EXPECT_EQ(page->background().value(), "#FF0080");
}

TEST(PageInspectorsWithoutDocument, AreEmptyAndDoNothing) {
    // Called for its effect: the application must exist before the inspectors below are built.
    paneApplication();
    TempDir dir;
    const auto file = dir.path() / "broken.json";
    // The text breaks off inside the array, so it doesn't parse and the model is left without a
    // document.
    ASSERT_TRUE(files::writeAtomically(file, "{\"widgets\": ["));
    ManualScheduler clock;
    ScreenEditorModel model(file, nullptr, clock);
    ASSERT_FALSE(model.document());
    IdleSourceTries sources{clock};
    HeaderInspector header(model, sources.tries);
    PageInspector page(model);
    EXPECT_TRUE(header.isEmpty());
    EXPECT_TRUE(page.isEmpty());
    EXPECT_FALSE(page.gridSection().isVisibleTo(&page));
    // Calls the steppers directly although their section is hidden, so the edits reach the model
    // with no document behind it.
    page.columns().stepBy(1);
    page.gap().stepBy(1);
    header.removeButton().click();
    EXPECT_FALSE(model.document());
    // Without a document an edit is dropped silently; a refusal is kept for edits that a real
    // document can't take.
    EXPECT_FALSE(model.refusal());
}

}  // namespace
}  // namespace tarn
