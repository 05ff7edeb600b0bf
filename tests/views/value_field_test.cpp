/*
 * Drives a caption field with its token buttons, colour fields, and size and alignment pickers as
 * real widgets, checking what reaches the screen document and the undo stack. The fixture joins
 * the caption field to the model through a getter and a setter, so a typed key ends in
 * updateWidget and the tests read the document back as well as the field. Colour fields take the
 * model and a widget id directly, while the two pickers at the end are bound to local variables
 * and need no document. Where a step replaces tokens or closes the picker, pending events are run
 * before the result is checked.
 */
#include "views/value_field.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/editor_model_fixture.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "views/color_well.h"
#include "views/idle_source_tries.h"
#include "views/size_picker.h"
#include "views/source_picker_view.h"

namespace tarn {
namespace {

// The tests go by index, so the order matters: widget 0 has neither caption nor colour, widget 1 a
// plain lower-case colour, widget 2 a list of stops.
constexpr std::string_view kScreen = R"({"grid": {"cols": 3, "rows": 1}, "sources": {"cpu": {"builtin": "cpu"}},
    "widgets": [{"type": "card", "at": [0, 0], "value": "1"},
                {"type": "bar", "at": [1, 0], "value": "{{cpu}}", "color": "#ff0000"},
                {"type": "bar", "at": [2, 0], "value": "{{cpu}}", "color": [{"at": 0, "color": "up"}]}]})";

// A value field bound to the first card's caption, beside another field to
// take the focus, in a shown window.
struct ValueFieldTest : EditorModelFixture {
    // Members are set up in order, so the application exists before SetUp makes a widget.
    QApplication& app = paneApplication();
    IdleSourceTries sources{clock};
    // Refers into sources, which must therefore stay declared above it.
    SourceTries& tries = sources.tries;
    // Owns both fields below through Qt's parent links. Declared after sources, it is destroyed
    // first, while the tries the field was given still exist.
    std::unique_ptr<QWidget> window;
    ValueField* value = nullptr;
    QLineEdit* other = nullptr;

    // A failed assertion here keeps the test body from running, so no test types into a field
    // without the focus.
    void SetUp() override {
        open(kScreen);
        const UUID card = idAt(0);
        // The getter reads the model on each call, and the card's id is captured by value because
        // it is a local of SetUp.
        Binding<std::string> caption{
            [this, card] {
                const auto* text = model->widget(card)->fields.value("caption");
                // A missing caption and one that is not a string both read as empty, so the field
                // alone can't tell them from "".
                return text && text->stringValue() ? *text->stringValue() : std::string();
            },
            [this, card](std::string text) {
                // The edit captures the text by reference, which holds only while this setter is
                // running.
                model->updateWidget(card, "Change Caption", "caption",
                                    [&](ScreenDocument::Widget& w) { w.setString("caption", text); });
            }};
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        value = new ValueField("Caption", caption, *model, tries);
        other = new QLineEdit;
        layout->addWidget(value);
        layout->addWidget(other);
        window->show();
        // A widget has the keyboard focus only in the active window, so this comes before
        // setFocus.
        QApplication::setActiveWindow(window.get());
        value->field().setFocus();
        ASSERT_TRUE(value->field().hasFocus());
    }

    // Reads the document, not the field, and keeps a missing caption, "(none)", apart from an
    // empty one.
    std::string caption() const {
        const auto* text = widgetAt(0).fields.value("caption");
        return text && text->stringValue() ? *text->stringValue() : "(none)";
    }
    void type(const char* keys) { QTest::keyClicks(&value->field(), keys); }
    void press(QKeySequence::StandardKey key) {
        const QKeySequence sequence(key);
        QTest::keySequence(&value->field(), sequence);
    }
    // Null when there is no token at that position, which the tests use to check that one has
    // gone.
    QToolButton* token(int position) const {
        return value->findChild<QToolButton*>(QString("token%1").arg(position));
    }
    // A failed assertion returns from this helper only, and the calling test goes on. Look tokens
    // up again afterwards instead of keeping a pointer.
    void choose(int position, const char* action) {
        auto* button = token(position);
        ASSERT_TRUE(button) << position;
        auto* found = button->menu()->findChild<QAction*>(action);
        ASSERT_TRUE(found) << action;
        found->trigger();
        QApplication::processEvents();  // the old tokens go
    }
};

TEST_F(ValueFieldTest, TypingIsOneStepThatTheFieldsUndoKeysStep) {
    type("CPU");
    EXPECT_EQ(caption(), "CPU");
    EXPECT_EQ(undo->undoActionName(), "Change Caption");
    EXPECT_TRUE(value->field().hasFocus());
    EXPECT_EQ(value->field().cursorPosition(), 3);

    press(QKeySequence::Undo);
    // Undo takes the key out of the document instead of leaving an empty string, and one press
    // covers all three letters.
    EXPECT_EQ(caption(), "(none)");
    EXPECT_EQ(value->field().text(), "");
    EXPECT_FALSE(undo->canUndo());

    press(QKeySequence::Redo);
    EXPECT_EQ(caption(), "CPU");
    EXPECT_EQ(value->field().text(), "CPU");
}

// "CP" and "U" are typed either side of a focus change, so the first undo stops at "CP" and the
// second removes the caption.
TEST_F(ValueFieldTest, LeavingTheFieldStartsANewStep) {
    type("CP");
    other->setFocus();
    value->field().setFocus();
    type("U");
    EXPECT_EQ(caption(), "CPU");
    undo->undo();
    EXPECT_EQ(caption(), "CP");
    EXPECT_EQ(value->field().text(), "CP");
    undo->undo();
    EXPECT_EQ(caption(), "(none)");
}

TEST_F(ValueFieldTest, AnInsertionFromThePickerEndsTheRunAndClosesIt) {
    type("Load");
    value->insertButton().click();
    ASSERT_TRUE(value->isPicking());
    auto* cpu = value->picker()->findChild<QPushButton*>("builtin:CPU");
    ASSERT_TRUE(cpu);
    cpu->click();
    QApplication::processEvents();
    EXPECT_FALSE(value->isPicking());
    // The insertion adds a space after "Load" and uses the name the screen already gives its cpu
    // source.
    EXPECT_EQ(caption(), "Load {{cpu}}");
    ASSERT_TRUE(token(0));
    EXPECT_EQ(token(0)->text(), "cpu");
    EXPECT_EQ(token(0)->toolTip(), "Change how {{cpu}} is shown");

    value->field().setFocus();
    type("!");
    // Takes back the "!" alone, as the insertion was a step of its own.
    undo->undo();
    EXPECT_EQ(caption(), "Load {{cpu}}");
}

TEST_F(ValueFieldTest, ClosingThePickerClearsPicking) {
    value->insertButton().click();
    ASSERT_TRUE(value->picker());
    value->picker()->close();
    QApplication::processEvents();
    EXPECT_FALSE(value->isPicking());
}

TEST_F(ValueFieldTest, TokensChangeTheirOwnPlaceholder) {
    value->field().setText("{{cpu}}/{{cpu}}");
    // setText does not emit textEdited, so the signal a typing user would cause is sent by hand.
    Q_EMIT value->field().textEdited(value->field().text());
    ASSERT_TRUE(token(1));
    EXPECT_FALSE(token(2));

    choose(1, "percent");
    EXPECT_EQ(caption(), "{{cpu}}/{{cpu | percent}}");
    EXPECT_EQ(token(1)->text(), "cpu | percent");
    EXPECT_TRUE(token(1)->menu()->findChild<QAction*>("percent")->isChecked());
    EXPECT_FALSE(token(0)->menu()->findChild<QAction*>("percent")->isChecked());

    // Removing token 0 leaves the slash, and the old token 1 moves down to position 0.
    choose(0, "remove");
    EXPECT_EQ(caption(), "/{{cpu | percent}}");
    EXPECT_FALSE(token(1));
    // A stale token's menu does nothing: its position has gone.
    value->replaceToken(1, std::nullopt);
    EXPECT_EQ(caption(), "/{{cpu | percent}}");
}

TEST_F(ValueFieldTest, ColourFieldsWriteOnlyWhatDiffers) {
    ColorField plain("Color", *model, idAt(0));
    ColorField red("Color", *model, idAt(1));
    ColorField stops("Color", *model, idAt(2));

    // The fields are never shown, so isVisibleTo asks whether each part would be visible if its
    // field were.
    EXPECT_FALSE(stops.well().isVisibleTo(&stops));
    EXPECT_TRUE(stops.followsValue().isVisibleTo(&stops));
    EXPECT_EQ(stops.followsValue().text(), "Follows the value (edit as text)");
    EXPECT_TRUE(red.well().isVisibleTo(&red));
    EXPECT_EQ(red.well().shownColor(), QColor(255, 0, 0));

    // A lower-case value comes back upper-case even for the same colour.
    red.well().pick(QColor(255, 0, 0));
    EXPECT_EQ(*widgetAt(1).fields.value("color"), JSONValue("#FF0000"));
    EXPECT_EQ(undo->undoActionName(), "Change Color");
    // Empties the stack so that canUndo tells whether the second, identical pick recorded
    // anything.
    undo->removeAllActions();
    red.well().pick(QColor(255, 0, 0));
    EXPECT_FALSE(undo->canUndo());

    // Picking the fallback where there is no value writes it.
    EXPECT_EQ(plain.well().value(), std::nullopt);
    const QColor fallback = plain.well().shownColor();
    plain.well().pick(fallback);
    EXPECT_EQ(*widgetAt(0).fields.value("color"), JSONValue(fallback.name().toUpper().toStdString()));
    EXPECT_EQ(plain.well().value(), fallback.name().toUpper().toStdString());

    // Through the dialog, from another colour space.
    plain.well().swatch().click();
    ASSERT_TRUE(plain.well().dialog());
    EXPECT_FALSE(plain.well().dialog()->testOption(QColorDialog::ShowAlphaChannel));
    // White given as HSV must still be stored as "#FFFFFF".
    plain.well().dialog()->setCurrentColor(QColor::fromHsv(0, 0, 255));
    plain.well().dialog()->accept();
    EXPECT_EQ(*widgetAt(0).fields.value("color"), JSONValue("#FFFFFF"));
}

TEST(SizeAndAlignmentPickers, ReadAndWriteTheirBindings) {
    paneApplication();
    std::optional<int> size = 20;
    // "Default" comes before the sizes and stands for no value, so 20 sits at index 2.
    SizePicker sizes({[&] { return size; }, [&](std::optional<int> s) { size = s; }}, {14, 20, 28});
    QStringList labels;
    for (int i = 0; i < sizes.choices().count(); ++i) labels << sizes.choices().itemText(i);
    EXPECT_EQ(labels, QStringList({"Default", "14 px", "20 px", "28 px"}));
    EXPECT_EQ(sizes.choices().currentIndex(), 2);
    Q_EMIT sizes.choices().activated(0);
    EXPECT_EQ(size, std::nullopt);
    // A size outside the list selects nothing, and refresh is needed because the picker can't see
    // the variable change.
    size = 99;
    sizes.refresh();
    EXPECT_EQ(sizes.choices().currentIndex(), -1);

    auto alignment = CustomScreen::Alignment::center;
    int writes = 0;
    AlignmentPicker align({[&] { return alignment; },
                           [&](CustomScreen::Alignment a) { alignment = a, ++writes; }});
    QStringList names;
    for (auto* button : align.segments().buttons()) names << button->accessibleName();
    EXPECT_EQ(names, QStringList({"Left", "Centre", "Right"}));
    EXPECT_TRUE(align.segments().buttons()[1]->isChecked());
    align.segments().buttons()[2]->click();
    EXPECT_EQ(alignment, CustomScreen::Alignment::right);
    // Clicking the segment already chosen writes nothing, so the count stays at 1.
    align.segments().buttons()[2]->click();
    EXPECT_EQ(writes, 1);
    alignment = CustomScreen::Alignment::left;
    // Refreshing moves the checked segment without writing back through the binding.
    align.refresh();
    EXPECT_TRUE(align.segments().buttons()[0]->isChecked());
    EXPECT_EQ(writes, 1);
    // A screen reader toggles a segment through its accessibility action.
    ASSERT_TRUE(toggleThroughAccessibility(*align.segments().buttons()[1]));
    EXPECT_EQ(alignment, CustomScreen::Alignment::center);
    EXPECT_EQ(writes, 2);
}

}  // namespace
}  // namespace tarn
