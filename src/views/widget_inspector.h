#pragma once
// The inspector of the selected widget: its placement, the fields its kind
// offers (and the action of a button), the collapsed "Advanced" group with
// its visibility condition, and Duplicate and Delete. The host makes one per
// selected widget. It follows the document in place and rebuilds its body
// only when the widget's kind changes, so a field being typed into keeps its
// focus and a run of keystrokes stays one undo step. Every edit finds the
// widget again by its identifier; once it is gone the inspector is empty and
// edits do nothing. Moves, resizes and duplicates the model refuses leave the
// controls on the values the document still has.
#include <QWidget>
#include <memory>
#include <optional>

#include "base/signal.h"
#include "base/uuid.h"
#include "editor/screen_document.h"
#include "macros/action_kind_memory.h"
#include "views/screen_picker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tarn {

class ActionEditor;
class AlignmentPicker;
class ColorField;
class DisclosureButton;
class FormSection;
class IconPicker;
class DesktopActionRunner;
class ScreenEditorModel;
class ScreenshotTool;
class ShortcutsCatalog;
class SizePicker;
class SourceTries;
class StepperLine;
class ValueField;
class WarningLine;

class WidgetInspector : public QWidget {
public:
    // The Shortcuts of the action editor are listed through the runner.
    WidgetInspector(ScreenEditorModel& model, const UUID& widgetID, SourceTries& tries,
                    ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                    DesktopActionRunner& runner, QWidget* parent = nullptr);
    ~WidgetInspector() override;

    // Shows the widget as the document has it now.
    void refresh();
    // The widget is gone, or there is no document.
    bool isEmpty() const { return !widget_; }
    // As the document had it at the last refresh.
    const std::optional<ScreenDocument::Widget>& widget() const { return widget_; }
    ShortcutsCatalog& shortcuts() const { return *shortcuts_; }

    // Placement.
    FormSection* placementSection() const { return placement_; }
    StepperLine* columnStepper() const { return column_; }
    StepperLine* rowStepper() const { return row_; }
    StepperLine* widthStepper() const { return width_; }
    StepperLine* heightStepper() const { return height_; }
    // "On the device" and its size; hidden when the widget cannot be placed.
    QWidget* deviceLine() const { return deviceLine_; }
    QLabel* deviceSize() const { return deviceSize_; }
    WarningLine* smallTargetWarning() const { return smallTarget_; }

    // The kind's controls; null where the kind has none.
    ValueField* captionField() const { return caption_; }
    ValueField* valueField() const { return value_; }
    ValueField* labelField() const { return label_; }
    ValueField* textField() const { return text_; }
    SizePicker* sizePicker() const { return size_; }
    AlignmentPicker* alignmentPicker() const { return alignment_; }
    ColorField* colorField() const { return color_; }
    QLineEdit* fullAtField() const { return fullAt_; }
    StepperLine* pointsStepper() const { return points_; }
    IconPicker* iconPicker() const { return icon_; }
    QComboBox* actionPicker() const { return actionPicker_; }
    ActionEditor* actionEditor() const { return actionEditor_; }

    // Advanced and the last section.
    DisclosureButton* advancedToggle() const { return advancedToggle_; }
    QWidget* advancedGroup() const { return advanced_; }
    QComboBox* shownPicker() const { return shown_; }
    ValueField* conditionField() const { return condition_; }
    QLabel* conditionHelp() const { return conditionHelp_; }
    QPushButton* duplicateButton() const { return duplicate_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    void rebuild();
    void buildPlacement();
    void buildKind(ScreenDocument::Kind kind);
    void buildAdvanced();
    void refreshPlacement();
    void refreshKind();
    void refreshAdvanced();
    void commitFullAt();

    ScreenEditorModel& model_;
    UUID id_;
    // What the button had of each kind the Action picker passed over.
    ActionKindMemory actionKinds_;
    SourceTries& tries_;
    ScreenshotTool& screenshots_;
    ScreenPicker::Sources screens_;
    std::unique_ptr<ShortcutsCatalog> shortcuts_;
    std::optional<ScreenDocument::Widget> widget_;
    std::optional<ScreenDocument::Kind> builtKind_;
    QWidget* body_ = nullptr;

    FormSection* placement_ = nullptr;
    StepperLine* column_ = nullptr;
    StepperLine* row_ = nullptr;
    StepperLine* width_ = nullptr;
    StepperLine* height_ = nullptr;
    QWidget* deviceLine_ = nullptr;
    QLabel* deviceSize_ = nullptr;
    WarningLine* smallTarget_ = nullptr;

    FormSection* kindSection_ = nullptr;
    ValueField* caption_ = nullptr;
    ValueField* value_ = nullptr;
    ValueField* label_ = nullptr;
    ValueField* text_ = nullptr;
    SizePicker* size_ = nullptr;
    AlignmentPicker* alignment_ = nullptr;
    ColorField* color_ = nullptr;
    QLineEdit* fullAt_ = nullptr;
    StepperLine* points_ = nullptr;
    QComboBox* vertical_ = nullptr;
    IconPicker* icon_ = nullptr;
    FormSection* actionSection_ = nullptr;
    QComboBox* actionPicker_ = nullptr;
    ActionEditor* actionEditor_ = nullptr;

    DisclosureButton* advancedToggle_ = nullptr;
    QWidget* advanced_ = nullptr;
    QComboBox* shown_ = nullptr;
    ValueField* condition_ = nullptr;
    QLabel* conditionHelp_ = nullptr;
    QPushButton* duplicate_ = nullptr;
    QPushButton* delete_ = nullptr;

    Connection modelChanged_;
};

}  // namespace tarn
