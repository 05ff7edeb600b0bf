/*
 * Builds the controls for one widget and keeps them in step with the document. A change of the
 * document or the screen leads to refresh, which copies the widget from the model into widget_,
 * rebuilds the body if the kind differs from the one it was built for, and then writes the current
 * values into the controls. Edits go the other way: handlers and bindings write to the model by
 * id_, and several then call refresh so that a refused change is shown as the document still has
 * it. The build and refresh helpers read widget_ without checking it, so they may run only from a
 * refresh that found the widget.
 */
#include "views/widget_inspector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/editor_canvas.h"
#include "editor/screen_editor_model.h"
#include "editor/widget_inspector_rules.h"
#include "macros/shortcuts_catalog.h"
#include "platform/linux/qt_text.h"
#include "views/accessible_controls.h"
#include "views/action_editor.h"
#include "views/color_well.h"
#include "views/icon_picker.h"
#include "views/page_inspector.h"
#include "views/pane_kit.h"
#include "views/size_picker.h"
#include "views/symbol_icons.h"
#include "views/value_field.h"

namespace tarn {
namespace {

namespace Rules = WidgetInspectorRules;
using Kind = ScreenDocument::Kind;

// The word on the left and its control or value on the right.
QWidget* line(const QString& label, QWidget* trailing) {
    // The row has no parent yet; adding it to a layout or section gives it an owner, and the
    // trailing control is owned by the row. The stretch pushes the control to the right edge.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(trailing);
    labelControl(*title, *trailing);
    return row;
}

// A secondary label at 85 percent of its own point size, so 10 points become 8.5.
QLabel* captionLabel(std::string_view text) {
    QLabel* label = secondaryLabel(qs(text));
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

// Sets a box from the document without its change signals going out. An index of -1 leaves the box
// with no choice shown, which the callers use for a value that is not in their list.
void selectIndex(QComboBox& box, int index) {
    if (box.currentIndex() == index) return;
    const QSignalBlocker blocker(&box);
    box.setCurrentIndex(index);
}

// The fewest digits that read back as the same number, written the way the user's locale does.
// commitFullAt parses with the same locale, so a half shown as "0,5" in German is also read as a
// half.
QString localNumberText(double value) {
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

WidgetInspector::WidgetInspector(ScreenEditorModel& model, const UUID& widgetID, SourceTries& tries,
                                 ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                                 DesktopActionRunner& runner, QWidget* parent)
    : QWidget(parent),
      model_(model),
      id_(widgetID),
      tries_(tries),
      screenshots_(screenshots),
      screens_(screens),
      shortcuts_(std::make_unique<ShortcutsCatalog>(runner)) {
    // This outer layout stays for the inspector's whole life, while rebuild swaps the body inside
    // it. It has to exist before the first refresh, which may already add a body.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Other fields of the model do not alter what is shown here, so their changes are passed over.
    modelChanged_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
        if (field == ScreenEditorModel::Field::document ||
            field == ScreenEditorModel::Field::screen)
            refresh();
    });
    refresh();
}

// Defined here and not in the header because the unique_ptr needs the full ShortcutsCatalog type
// to delete it, and the header only declares that class.
WidgetInspector::~WidgetInspector() = default;

void WidgetInspector::refresh() {
    // The widget is copied, so the helpers and handlers do not hold a pointer into a document that
    // may change under them.
    const ScreenDocument::Widget* current = model_.widget(id_);
    widget_ = current ? std::optional(*current) : std::nullopt;
    // The body is only hidden, not thrown away. If the widget comes back with the same kind, the
    // next refresh shows the same controls again with fresh values.
    if (!widget_) {
        if (body_) body_->hide();
        return;
    }
    // builtKind_ starts empty, and an empty optional differs from any kind, so the first refresh
    // that finds the widget builds the body.
    if (builtKind_ != widget_->kind) rebuild();
    body_->show();
    // Read with the widget they act on, unlike the toolbar's Duplicate.
    const std::string name =
        std::string(ScreenDocument::kindTitle(widget_->kind)) + " " + widget_->displayName();
    // The names carry the kind and the widget's own name, so they are set again at each refresh
    // and follow a renamed widget.
    duplicate_->setAccessibleName(qs("Duplicate " + name));
    delete_->setAccessibleName(qs("Delete " + name));
    refreshPlacement();
    refreshKind();
    refreshAdvanced();
}

// Replaces the whole body for the kind in widget_. The sections appear in the order of the build
// calls, since each one appends to the body's layout.
void WidgetInspector::rebuild() {
    if (body_) {
        // A control of the old body may be the one reporting this change.
        layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // refreshKind takes a null pointer to mean that the kind lacks the control, so what only some
    // kinds have must be cleared, or it would write to controls of the body being deleted. The
    // placement and Advanced pointers need no clearing because the build calls below set them
    // anew.
    caption_ = value_ = label_ = text_ = condition_ = nullptr;
    size_ = nullptr;
    alignment_ = nullptr;
    color_ = nullptr;
    fullAt_ = nullptr;
    points_ = nullptr;
    vertical_ = nullptr;
    icon_ = nullptr;
    actionSection_ = nullptr;
    actionPicker_ = nullptr;
    actionEditor_ = nullptr;

    builtKind_ = widget_->kind;
    body_ = new QWidget;
    auto* sections = new QVBoxLayout(body_);
    sections->setContentsMargins(0, 0, 0, 0);
    // The build helpers reach their layout through body_, so the body and its layout must be in
    // place before they run.
    layout()->addWidget(body_);
    buildPlacement();
    buildKind(widget_->kind);
    buildAdvanced();
    // Takes up the spare height at the bottom, so the sections stay together at the top.
    sections->addStretch(1);
}

void WidgetInspector::buildPlacement() {
    const QString title = qs(ScreenDocument::kindTitle(widget_->kind));
    placement_ = new FormSection(title);
    // Makes the handler for one axis and takes the other from the last refresh. With the widget at
    // column 2, row 1, stepping Column to 3 calls moveWidget with 3 and 1.
    auto move = [this](bool isColumn) {
        return [this, isColumn](int to) {
            if (!widget_) return;
            const GridCell& at = widget_->at;
            model_.moveWidget(id_, isColumn ? to : at.column, isColumn ? at.row : to);
            refresh();  // a refusal leaves the place as it was
        };
    };
    // The same for the spans: a widget 2 wide and 1 high whose Width goes to 3 is resized to 3 by
    // 1.
    auto resize = [this](bool isWidth) {
        return [this, isWidth](int to) {
            if (!widget_) return;
            const GridCell& at = widget_->at;
            model_.resizeWidget(id_, isWidth ? to : at.columnSpan, isWidth ? at.rowSpan : to);
            refresh();
        };
    };
    // These ranges are only a start. refreshPlacement sets the real ones from the grid and the
    // widget's place before the refresh that built the body ends.
    column_ = new StepperLine("Column", 0, 0, move(true));
    row_ = new StepperLine("Row", 0, 0, move(false));
    width_ = new StepperLine("Width", 1, 1, resize(true));
    height_ = new StepperLine("Height", 1, 1, resize(false));
    for (StepperLine* stepper : {column_, row_, width_, height_}) placement_->addRow(stepper);

    deviceSize_ = new QLabel;
    // Keeps QLabel from guessing whether the text is rich text.
    deviceSize_->setTextFormat(Qt::PlainText);
    deviceLine_ = line(qs(Rules::kDeviceLine), deviceSize_);
    placement_->addRow(deviceLine_);
    smallTarget_ = new WarningLine;
    placement_->addRow(smallTarget_);
    body_->layout()->addWidget(placement_);
}

void WidgetInspector::buildKind(Kind kind) {
    kindSection_ = new FormSection(qs(ScreenDocument::kindTitle(kind)));
    // One text property under its document key. The undo name goes into the binding, so each field
    // names its own step in the undo history.
    auto valueField = [this](const QString& title, const char* key, const char* undoName) {
        auto* field =
            new ValueField(title, Rules::stringBinding(model_, id_, key, undoName), model_, tries_);
        kindSection_->addRow(field);
        return field;
    };
    auto sizePicker = [this](std::vector<int> sizes) {
        size_ = new SizePicker(Rules::integerBinding(model_, id_, "size", "Change Size"),
                               std::move(sizes));
        kindSection_->addRow(size_);
    };
    auto colorField = [this](const QString& title) {
        color_ = new ColorField(title, model_, id_);
        kindSection_->addRow(color_);
    };
    // The fallback differs by kind: a card passes right and a text passes left.
    auto alignmentPicker = [this](CustomScreen::Alignment fallback) {
        alignment_ = new AlignmentPicker(Rules::alignmentBinding(model_, id_, fallback));
        kindSection_->addRow(alignment_);
    };

    switch (kind) {
        case Kind::card:
            caption_ = valueField("Caption", "caption", "Change Caption");
            value_ = valueField("Value", "value", "Change Value");
            sizePicker({18, 24, 34});
            colorField("Color");
            alignmentPicker(CustomScreen::Alignment::right);
            break;
        case Kind::button: {
            label_ = valueField("Label", "label", "Change Label");
            // Only the first binding reaches the document. The other two always read as empty and
            // false and drop what they are given.
            IconFields fields{
                Rules::iconBinding(model_, id_),
                {[] { return std::optional<std::string>(); }, [](std::optional<std::string>) {}},
                {[] { return false; }, [](bool) {}}};
            icon_ = new IconPicker(std::move(fields), false, std::nullopt);
            icon_->addTo(*kindSection_);
            colorField("Color");
            break;
        }
        case Kind::bar: {
            value_ = valueField("Value", "value", "Change Value");
            fullAt_ = new QLineEdit;
            fullAt_->setObjectName("fullAt");
            fullAt_->setAccessibleName("Full at");
            fullAt_->setAlignment(Qt::AlignRight);
            new DocumentFieldKeys(model_, *fullAt_);
            // editingFinished comes on Return or when the focus leaves, so the number goes to the
            // document as a whole and not at each keystroke.
            connect(fullAt_, &QLineEdit::editingFinished, this, [this] { commitFullAt(); });
            kindSection_->addRow("Full at", fullAt_);
            colorField("Fill");
            break;
        }
        case Kind::sparkline: {
            value_ = valueField("Value", "value", "Change Value");
            points_ = new StepperLine("Points", Rules::kMinimumPoints, Rules::kMaximumPoints,
                                      [this](int points) {
                                          // The refresh puts the stepper back on what the document
                                          // holds, whatever the binding made of the number.
                                          Rules::pointsBinding(model_, id_).set(points);
                                          refresh();
                                      });
            kindSection_->addRow(points_);
            colorField("Color");
            break;
        }
        case Kind::text: {
            text_ = valueField("Text", "text", "Change Text");
            sizePicker({14, 18, 24, 34});
            colorField("Color");
            alignmentPicker(CustomScreen::Alignment::left);
            vertical_ = new QComboBox;
            vertical_->setAccessibleName("Vertical");
            for (std::string_view title : Rules::kVerticalTitles) vertical_->addItem(qs(title));
            // activated comes only from a user's choice, so selectIndex in a refresh cannot write
            // back to the document. The index picks from kVerticalValues, so that array and
            // kVerticalTitles must keep the same order.
            connect(vertical_, &QComboBox::activated, this, [this](int index) {
                if (index < 0 || index >= static_cast<int>(std::size(Rules::kVerticalValues)))
                    return;
                Rules::verticalBinding(model_, id_)
                    .set(std::string(Rules::kVerticalValues[static_cast<size_t>(index)]));
                refresh();
            });
            kindSection_->addRow("Vertical", vertical_);
            break;
        }
    }
    body_->layout()->addWidget(kindSection_);
    // The other kinds end here and leave the action pointers null, which refreshKind checks.
    if (kind != Kind::button) return;

    actionSection_ = new FormSection("Action");
    actionPicker_ = new QComboBox;
    actionPicker_->setAccessibleName("Action");
    const auto kinds = Rules::actionKinds();
    for (MacroAction::Kind actionKind : kinds) actionPicker_->addItem(qs(title(actionKind)));
    // The handler keeps its own copy of the list that filled the box, so an index stands for the
    // entry the user saw.
    connect(actionPicker_, &QComboBox::activated, this, [this, kinds](int index) {
        if (index < 0 || static_cast<size_t>(index) >= kinds.size()) return;
        Rules::chooseActionKind(model_, id_, kinds[static_cast<size_t>(index)], actionKinds_);
        refresh();
    });
    actionSection_->addRow("Action", actionPicker_);
    actionEditor_ =
        new ActionEditor(Rules::actionBinding(model_, id_), *shortcuts_, screenshots_, screens_);
    actionSection_->addRow(actionEditor_);
    body_->layout()->addWidget(actionSection_);
    // The action editor lists the user's Shortcuts while this section shows.
    shortcuts_->load();
}

// The visibility group and the closing Duplicate and Delete section, which are the same for each
// kind.
void WidgetInspector::buildAdvanced() {
    auto* section = new FormSection;
    advancedToggle_ = new DisclosureButton("Advanced");
    section->addRow(advancedToggle_);

    advanced_ = new QWidget;
    auto* rows = new QVBoxLayout(advanced_);
    rows->setContentsMargins(0, 0, 0, 0);
    shown_ = new QComboBox;
    for (std::string_view title : Rules::kShownTitles) shown_->addItem(qs(title));
    connect(shown_, &QComboBox::activated, this, [this](int index) {
        // The index is cast straight to Rules::Shown and refreshAdvanced casts it back, so
        // kShownTitles must list its entries in the order of that enum.
        if (index < 0 || index >= static_cast<int>(std::size(Rules::kShownTitles))) return;
        Rules::chooseShown(model_, id_, static_cast<Rules::Shown>(index));
        refresh();  // without a source the choice writes nothing
    });
    rows->addWidget(line("Shown", shown_));
    condition_ = new ValueField("Value", Rules::conditionBinding(model_, id_), model_, tries_);
    rows->addWidget(condition_);
    conditionHelp_ = captionLabel(Rules::kConditionHelp);
    rows->addWidget(conditionHelp_);
    rows->addWidget(captionLabel(Rules::kEditAsText));
    // A new body starts with the group hidden, so a change of kind folds it up even if it was open
    // before.
    advanced_->setVisible(false);
    section->addRow(advanced_);
    connect(advancedToggle_, &DisclosureButton::expandedChanged, advanced_, &QWidget::setVisible);
    body_->layout()->addWidget(section);

    auto* last = new FormSection;
    duplicate_ = new QPushButton(symbolIcon("plus.square.on.square"), "Duplicate");
    connect(duplicate_, &QPushButton::clicked, this, [this] { model_.duplicateSelection(id_); });
    delete_ = new QPushButton(symbolIcon("trash"), "Delete");
    setTextColor(*delete_, kFailureRed);
    connect(delete_, &QPushButton::clicked, this, [this] {
        // The keyboard goes on with the widget next to the one deleted.
        const auto next = EditorCanvas::neighbourAfterDelete(model_, id_);
        // The neighbour is worked out before this call, while the widget still has a place in the
        // document to search from.
        model_.deleteWidget(id_);
        // The selection moves on only if the widget is really gone; otherwise it stays where it
        // is.
        if (next && !model_.widget(id_)) model_.setSelection(ScreenEditorModel::Selection::widget(*next));
    });
    last->addRow(duplicate_);
    last->addRow(delete_);
    body_->layout()->addWidget(last);
}

void WidgetInspector::refreshPlacement() {
    const GridCell& at = widget_->at;
    // The limits depend on the grid as well as on the widget's own place and spans, so they are
    // worked out anew at each refresh.
    const auto [columns, rows] = Rules::gridCounts(model_);
    const Rules::PlacementRanges ranges = Rules::placementRanges(at, columns, rows);
    auto show = [](StepperLine& stepper, const Rules::StepperRange& range, int value,
                   const std::string& label) {
        stepper.setLabel(qs(label));
        // The range goes in before the value, so that the value meets its own limits and not those
        // of the last refresh or the 0 to 0 of a new stepper.
        stepper.setRange(range.minimum, range.maximum);
        stepper.setValue(value, {});
    };
    show(*column_, ranges.column, at.column, Rules::columnLabel(at.column));
    show(*row_, ranges.row, at.row, Rules::rowLabel(at.row));
    show(*width_, ranges.width, at.columnSpan, Rules::widthLabel(at.columnSpan));
    show(*height_, ranges.height, at.rowSpan, Rules::heightLabel(at.rowSpan));

    const auto rect = model_.widgetRect(*widget_);
    // Without a rectangle there is no size to tell, so the line is hidden and its old text does
    // not matter.
    deviceLine_->setVisible(rect.has_value());
    if (rect) deviceSize_->setText(qs(Rules::deviceSizeText(*rect)));
    // An empty message clears the warning, also when the widget has no rectangle to judge.
    smallTarget_->setMessage(
        rect && Rules::isSmallTarget(widget_->kind, *rect) ? qs(Rules::kSmallTarget) : QString());
}

// Touches only the controls this kind has. The value fields are missing here because they follow
// their bindings on their own.
void WidgetInspector::refreshKind() {
    if (size_) size_->refresh();
    if (alignment_) alignment_->refresh();
    if (icon_) icon_->refresh();
    // A number being typed is kept until it is committed.
    if (fullAt_ && !fullAt_->isModified())
        syncText(*fullAt_, localNumberText(Rules::maximumBinding(model_, id_).get()));
    if (points_) {
        const int points = Rules::pointsBinding(model_, id_).get();
        points_->setValue(points, qs(Rules::pointsText(points)));
    }
    if (vertical_) {
        const std::string value = Rules::verticalBinding(model_, id_).get();
        // Stays -1 if the document has a value the list does not know, and the box then shows no
        // choice instead of a wrong one.
        int index = -1;
        for (size_t i = 0; i < std::size(Rules::kVerticalValues); ++i)
            if (Rules::kVerticalValues[i] == value) index = static_cast<int>(i);
        selectIndex(*vertical_, index);
    }
    if (actionPicker_) {
        const auto kinds = Rules::actionKinds();
        const MacroAction::Kind current = Rules::currentAction(*widget_).kind();
        const auto found = std::find(kinds.begin(), kinds.end(), current);
        // An action of a kind the picker does not offer leaves it blank; the document is not
        // changed to fit.
        selectIndex(*actionPicker_,
                    found == kinds.end() ? -1 : static_cast<int>(found - kinds.begin()));
        actionEditor_->update();
        tabAfter(*actionPicker_, *actionEditor_);
    }
}

// The condition field and its help make sense only for a widget that is not always shown, so both
// go away with that choice.
void WidgetInspector::refreshAdvanced() {
    const Rules::Shown shown = Rules::shown(*widget_);
    selectIndex(*shown_, static_cast<int>(shown));
    const bool hasCondition = shown != Rules::Shown::always;
    condition_->setVisible(hasCondition);
    conditionHelp_->setVisible(hasCondition);
}

void WidgetInspector::commitFullAt() {
    // A field can still report that editing ended when its widget has gone, and then there is
    // nothing to write to.
    if (!fullAt_ || !widget_) return;
    bool ok = false;
    const double typed = QLocale().toDouble(fullAt_->text().trimmed(), &ok);
    // Cleared before the write, because refreshKind leaves a modified field alone and would
    // otherwise go on skipping this one. Typing " 2.50" in an English locale trims to "2.50",
    // stores 2.5 and ends up showing "2.5".
    fullAt_->setModified(false);
    if (ok) Rules::maximumBinding(model_, id_).set(typed);
    // What the bar now has; text that is not a number goes back to it.
    syncText(*fullAt_, localNumberText(Rules::maximumBinding(model_, id_).get()));
}

}  // namespace tarn
