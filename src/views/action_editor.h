#pragma once
// The form rows that edit one action's parameters, for whichever host owns the
// action (a key, a screen button). The host picks the kind above it; every
// change is written at once through the binding as a whole action of the same
// kind. The host calls update() after its model changes: the rows are rebuilt
// only when the kind changed and otherwise follow in place, so a field being
// typed into keeps its focus, cursor and undo.
#include <QWidget>
#include <memory>

#include "base/binding.h"
#include "base/signal.h"
#include "macros/action_editor_rows.h"
#include "views/screen_picker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarn {

class AppChooser;
class AppIconView;
class ElidedLabel;
class FormSection;
class ScreenRecordingPermissionRow;
class ScreenshotTool;
class ShortcutEditor;
class ShortcutsCatalog;

class ActionEditor : public QWidget {
public:
    // Chooses apps in the desktop's file dialog.
    // The screenshot tool is asked about the screen recording permission;
    // the screens are what the Show Screen picker offers.
    ActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                 ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                 QWidget* parent = nullptr);
    ActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                 ScreenshotTool& screenshots, ScreenPicker::Sources screens, AppChooser& chooser,
                 QWidget* parent = nullptr);
    ~ActionEditor() override;

    // Follows the bound action; hides QWidget::update(), which a host has no
    // other reason to call.
    void update();
    // Follows another host's action: a recording begun for the old one ends.
    void showAnother();
    // What "Choose…" runs: one app, written whole; a cancel writes nothing.
    void chooseApp();

    MacroAction::Kind kind() const { return kind_; }
    // Holds the current kind's rows; none for an unassigned action.
    FormSection* section() const { return section_; }

    // The controls of the current kind; null for another kind.
    QComboBox* mediaPicker() const { return media_; }
    ElidedLabel* appName() const { return appName_; }
    AppIconView* appIcon() const { return appIcon_; }
    QPushButton* chooseAppButton() const { return chooseApp_; }
    QLineEdit* urlField() const { return url_; }
    QComboBox* shortcutPicker() const { return shortcut_; }
    QLineEdit* textField() const { return text_; }
    QComboBox* capturePicker() const { return capture_; }
    QComboBox* destinationPicker() const { return destination_; }
    ScreenRecordingPermissionRow* permissionRow() const { return permission_; }
    ScreenPicker* screenPicker() const { return screen_; }
    ShortcutEditor* shortcutEditor() const { return chord_.get(); }
    QComboBox* teamsPicker() const { return teams_; }
    QLabel* teamsHintText() const { return teamsHint_; }

private:
    ActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                 ScreenshotTool& screenshots, ScreenPicker::Sources screens, AppChooser* chooser,
                 QWidget* parent);
    MacroAction current() const;
    void rebuild();
    void addRow(const ActionEditorRow& row);
    void refreshRows();
    void refreshShortcuts();
    void write(MacroAction action);

    Binding<MacroAction> action_;
    ShortcutsCatalog& shortcuts_;
    ScreenshotTool& screenshots_;
    ScreenPicker::Sources screens_;
    std::unique_ptr<AppChooser> ownChooser_;
    AppChooser* chooser_ = nullptr;
    MacroAction::Kind kind_ = MacroAction::Kind::unassigned;
    ShortcutPickerRows shortcutRows_;
    Connection namesChanged_;

    FormSection* section_ = nullptr;
    std::unique_ptr<ShortcutEditor> chord_;
    QComboBox* media_ = nullptr;
    AppIconView* appIcon_ = nullptr;
    ElidedLabel* appName_ = nullptr;
    QLabel* noApp_ = nullptr;
    QPushButton* chooseApp_ = nullptr;
    QLineEdit* url_ = nullptr;
    QComboBox* shortcut_ = nullptr;
    QLineEdit* text_ = nullptr;
    QComboBox* capture_ = nullptr;
    QComboBox* destination_ = nullptr;
    ScreenRecordingPermissionRow* permission_ = nullptr;
    ScreenPicker* screen_ = nullptr;
    QComboBox* teams_ = nullptr;
    QLabel* teamsHint_ = nullptr;
};

}  // namespace tarn
