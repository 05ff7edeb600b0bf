/*
 * Keeps a form in step with a screen editor model's document. An edit goes to the model through
 * updatePage() or setGridSize(), and the model's change signal leads back to refresh(), which
 * rewrites the widgets from the document. The header, count and gap handlers also call refresh()
 * themselves, so a widget falls back to the document's value when the model did not take the edit.
 * A StepperLine never moves its own value on a click: it hands the wanted value to its callback
 * and waits for setValue().
 */
#include "views/page_inspector.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/page_inspector_texts.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/qt_text.h"
#include "screens/screen_grid.h"
#include "views/color_well.h"
#include "views/pane_kit.h"
#include "views/value_field.h"

namespace tarn {
namespace {

using Texts = std::vector<std::string>;
// Stepping to this gap clears the document's entry instead of writing a number.
constexpr int kDefaultGap = 8;

// The word on the left, its value on the right.
QWidget* labelledLine(const QString& label, const QString& value) {
    // Made without a parent; the layout it is added to gives it one, and with it an owner.
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label));
    layout->addStretch(1);
    // A long command is shortened, whole in its tooltip.
    auto* text = new ElidedLabel(value);
    // StepperLine gives its value label the same object name, so one lookup finds the value in
    // either kind of line.
    text->setObjectName("value");
    layout->addWidget(text);
    return line;
}

}  // namespace

// Both bounds belong to the range. The line holds 0 and an empty text until the first setValue(),
// so call that before showing it.
StepperLine::StepperLine(const QString& label, int minimum, int maximum,
                         std::function<void(int)> step, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(std::move(step)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(label);
    layout->addWidget(label_);
    layout->addStretch(1);
    text_ = new QLabel;
    text_->setObjectName("value");
    layout->addWidget(text_);
    down_ = new QToolButton;
    down_->setText("\u2212");
    // A bare sign says little when read aloud, so each arrow is named after the line it belongs
    // to.
    down_->setAccessibleName(label + " down");
    up_ = new QToolButton;
    up_->setText("+");
    up_->setAccessibleName(label + " up");
    layout->addWidget(down_);
    layout->addWidget(up_);
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
}

// Shows what it is given without clamping and without calling `step_`, so a refresh cannot turn
// into an edit. A value outside the range still leaves the arrow that leads back: with 1 to 6 and
// a value of 8, up is off and down hands on 6, since 7 is clamped.
void StepperLine::setValue(int value, const QString& text) {
    value_ = value;
    text_->setText(text);
    down_->setEnabled(value > minimum_);
    up_->setEnabled(value < maximum_);
}

void StepperLine::setLabel(const QString& label) {
    label_->setText(label);  // the arrows keep the names they were made with
}

// A maximum below the minimum is raised to it, because std::clamp in stepBy() needs ordered
// bounds: 5 and 3 become 5 to 5. The value stays as it is; setting it again works out the arrows
// anew.
void StepperLine::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    setValue(value_, text_->text());
}

QString StepperLine::label() const {
    return label_->text();
}

QString StepperLine::valueText() const {
    return text_->text();
}

// At an end of the range the clamped result equals the current value and nothing is called: 6 plus
// 1 in a range of 1 to 6 stays 6. `value_` is left alone here, as the callback's owner decides
// whether the step counts.
void StepperLine::stepBy(int delta) {
    const int next = std::clamp(value_ + delta, minimum_, maximum_);
    if (next != value_ && step_) step_(next);
}

// The model is held by reference and must outlive this widget.
PageInspector::PageInspector(ScreenEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    page_ = new FormSection("Page");
    title_ = new QLineEdit;
    title_->setObjectName("pageTitle");
    title_->setAccessibleName("Title");
    new DocumentFieldKeys(model_, *title_);
    page_->addRow("Title", title_);
    // textEdited comes from typing and not from setText(), so refresh() can write the title
    // without causing an edit. An emptied field removes the title rather than storing an empty
    // one.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        model_.updatePage("Change Title", "title",
                          [text = typed.toStdString()](ScreenDocument& document) {
                              document.title = text.empty() ? std::nullopt : std::optional(text);
                          });
    });
    header_ = new QCheckBox;
    header_->setObjectName("headerToggle");
    header_->setAccessibleName("Header");
    page_->addRow("Header", header_);
    // Unlike textEdited, toggled also fires when code sets the box, which is why refresh() blocks
    // the signal around its setChecked().
    connect(header_, &QCheckBox::toggled, this, [this](bool on) {
        if (!model_.document()) return;
        model_.updatePage(on ? "Add Header" : "Remove Header", std::nullopt,
                          [this, on](ScreenDocument& document) {
                              // A header that is already there is kept with its contents instead
                              // of being replaced by a new one.
                              if (on == document.header.has_value()) return;
                              if (on)
                                  document.header =
                                      PageInspectorTexts::newHeader(document, model_.filePath());
                              else
                                  document.header.reset();
                          });
        refresh();
    });
    background_ = new ColorWell("Background", "bg", [this](const std::string& text) {
        // The background is a JSON value, and the well writes it as a string. refresh() shows it
        // again only in that form.
        model_.updatePage("Change Background", "background",
                          [&](ScreenDocument& document) { document.background = JSONValue(text); });
    });
    page_->addRow(background_);
    layout->addWidget(page_);

    grid_ = new FormSection("Grid");
    // The model takes both counts at once, so the one that is not being stepped is read from the
    // document: in a grid of 3 columns and 2 rows, a step up on the columns asks for 4 and 2.
    auto setCounts = [this](bool isColumns) {
        return [this, isColumns](int count) {
            if (const auto& document = model_.document()) {
                const int columns = static_cast<int>(document->grid.columns.trackCount());
                const int rows = static_cast<int>(document->grid.rows.trackCount());
                model_.setGridSize(isColumns ? count : columns, isColumns ? rows : count);
            }
            refresh();  // a refusal leaves the count as it was
        };
    };
    columns_ = new StepperLine("Columns", 1, 6, setCounts(true));
    rows_ = new StepperLine("Rows", 1, 6, setCounts(false));
    // From 7 a step up removes the entry, as 8 is the default; the next one stores the number 9.
    gap_ = new StepperLine("Gap", 0, 32, [this](int gap) {
        model_.updatePage("Change Gap", std::nullopt, [gap](ScreenDocument& document) {
            document.grid.gap =
                gap == kDefaultGap ? std::nullopt : std::optional(JSONValue(int64_t{gap}));
        });
        refresh();
    });
    customGap_ = labelledLine("Gap", "custom");
    customGap_->setObjectName("customGap");
    grid_->addRow(columns_);
    grid_->addRow(rows_);
    grid_->addRow(gap_);
    grid_->addRow(customGap_);
    layout->addWidget(grid_);

    values_ = new FormSection("Values");
    // This holder stays for good, while refreshValues() swaps the widget inside it.
    auto* holder = new QWidget;
    valuesHolder_ = new QVBoxLayout(holder);
    valuesHolder_->setContentsMargins(0, 0, 0, 0);
    values_->addRow(holder);
    layout->addWidget(values_);
    layout->addStretch(1);

    // The model's other fields do not appear in this form, so their changes are ignored.
    modelChanged_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
        if (field == ScreenEditorModel::Field::document ||
            field == ScreenEditorModel::Field::screen)
            refresh();
    });
    refresh();
}

bool PageInspector::isEmpty() const {
    return !model_.document();
}

// Without a document the sections are hidden and keep their old contents, which the next refresh
// with a document overwrites before they matter.
void PageInspector::refresh() {
    const auto& document = model_.document();
    for (QWidget* section : {page_, grid_, values_}) section->setVisible(document.has_value());
    if (!document) return;

    syncText(*title_, qs(document->title.value_or(std::string())));
    {
        const QSignalBlocker blocker(header_);
        header_->setChecked(document->header.has_value());
    }
    // A missing background and one that is not a string both show as no colour.
    const JSONValue* background = document->background ? &*document->background : nullptr;
    const std::string* color = background ? background->stringValue() : nullptr;
    background_->setValue(color ? std::optional(*color) : std::nullopt);

    const auto& grid = document->grid;
    columns_->setValue(
        static_cast<int>(grid.columns.trackCount()),
        qs(PageInspectorTexts::trackValueText(grid.columns, PageInspectorTexts::kCustomWidths)));
    rows_->setValue(
        static_cast<int>(grid.rows.trackCount()),
        qs(PageInspectorTexts::trackValueText(grid.rows, PageInspectorTexts::kCustomHeights)));
    const auto gap = grid.gapPixels();
    // The stepper can show nothing but a pixel count, so exactly one of the two gap rows is
    // visible.
    gap_->setVisible(gap.has_value());
    customGap_->setVisible(!gap);
    if (gap) gap_->setValue(static_cast<int>(*gap), QString::number(*gap) + " px");
    grid_->setFooter(qs(PageInspectorTexts::gridFooter(model_.grid())));

    refreshValues();
}

// Needs a document; refresh() has checked for one. The rows are flattened to label, description,
// label, description and compared with what is shown, so edits elsewhere do not rebuild the list.
// The initial "-" in `shownValues_` matches no empty list, so the first call builds the "no
// values" line even when there are no rows.
void PageInspector::refreshValues() {
    const auto rows = PageInspectorTexts::valueRows(model_.document()->sources);
    Texts texts;
    for (const auto& row : rows) texts.insert(texts.end(), {row.label, row.description});
    if (texts == shownValues_) return;
    shownValues_ = texts;
    // Deleting the widget takes its rows along and removes it from the holder's layout. On the
    // first call the pointer is null, which delete accepts.
    delete valueRows_;
    valueRows_ = new QWidget;
    auto* layout = new QVBoxLayout(valueRows_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (rows.empty()) layout->addWidget(secondaryLabel(qs(PageInspectorTexts::kNoValues)));
    for (const auto& row : rows)
        layout->addWidget(labelledLine(qs(row.label), qs(row.description)));
    valuesHolder_->addWidget(valueRows_);
    valueRows_->show();  // a layout shows a late child only on the next event loop pass
}

}  // namespace tarn
