#pragma once
// The inspector column of the macro keys pane: the form that edits the key at
// one position of the active profile's current grid. Built once and moved from
// key to key (showKey), so a screen reader hears only what changed; the host
// hands it the key again after every change (setButton) and it follows in
// place, so the Label field keeps its focus and each typed
// character stays one step. Every write goes through the profile store as one
// named undo step on the key the store holds at the position now; an icon
// choice is one "Change Icon" step. Test Key (Ctrl+T) runs the key as a tap
// on the device would; Clear Key blanks it.
#include <QAbstractButton>
#include <cstddef>
#include <functional>
#include <string_view>

#include "base/signal.h"
#include "macros/action_kind_memory.h"
#include "macros/key_inspector_model.h"
#include "views/pane_kit.h"
#include "views/screen_picker.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarn {

class ActionEditor;
class AppChooser;
class IconPicker;
class KeyPresses;
class ProfileStore;
class ScreenshotTool;
class ShortcutsCatalog;

// A tint's swatch: a filled circle, ringed when it is the key's tint, which
// the button's checked state carries. Pressing it leaves the checked state to
// the host.
class TintSwatchButton : public QAbstractButton {
public:
    static constexpr int kSwatchSide = 16;
    static constexpr int kRingSide = 22;
    static constexpr int kRingWidth = 2;

    explicit TintSwatchButton(const TintSwatch& swatch, QWidget* parent = nullptr);
    KeyTint tint() const { return swatch_.tint; }
    QSize sizeHint() const override { return {kRingSide, kRingSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    TintSwatch swatch_;
};

class KeyInspector : public FormPage {
public:
    // Edits go to the profile store; Test Key presses through the key presses
    // and follows the connection in screens.fields; the action editor gets
    // the screenshot tool, the screens and the shortcuts. Chooses apps in the
    // desktop's file dialog unless a chooser is given.
    KeyInspector(ProfileStore& profiles, KeyPresses& keys, ScreenshotTool& screenshots,
                 ScreenPicker::Sources screens, size_t index, MacroButton button,
                 ShortcutsCatalog& shortcuts, QWidget* parent = nullptr);
    KeyInspector(ProfileStore& profiles, KeyPresses& keys, ScreenshotTool& screenshots,
                 ScreenPicker::Sources screens, size_t index, MacroButton button,
                 ShortcutsCatalog& shortcuts, AppChooser& chooser, QWidget* parent = nullptr);
    ~KeyInspector() override;

    size_t index() const { return index_; }
    const MacroButton& button() const { return button_; }
    // The key as the store now holds it at this position.
    void setButton(MacroButton button);
    // Another key: nothing begun on the old one (an open popup, a field's own
    // undo, a remembered action) carries over.
    void showKey(size_t index, MacroButton button);

    // What Test Key and Ctrl+T run, while Test Key is shown and enabled.
    void testKey();
    void clearKey();
    // Where the keyboard goes when clearing hides the control holding it.
    QWidget* focusHome = nullptr;

    FormSection& keySection() const { return *keySection_; }
    FormSection& appearanceSection() const { return *appearance_; }
    FormSection& behaviorSection() const { return *behavior_; }
    FormSection& buttonsSection() const { return *buttons_; }
    QComboBox& actionPicker() const { return *actionPicker_; }
    ActionEditor& actionEditor() const { return *actionEditor_; }
    QLineEdit& labelField() const { return *label_; }
    IconPicker& iconPicker() const { return *iconPicker_; }
    TintSwatchButton& swatch(KeyTint tint) const;
    QCheckBox& latchingSwitch() const { return *latching_; }
    QPushButton& testKeyButton() const { return *testKey_; }
    QPushButton& clearKeyButton() const { return *clearKey_; }

private:
    KeyInspector(ProfileStore& profiles, KeyPresses& keys, ScreenshotTool& screenshots,
                 ScreenPicker::Sources screens, size_t index, MacroButton button,
                 ShortcutsCatalog& shortcuts, AppChooser* chooser, QWidget* parent);
    void edit(std::string_view actionName, const std::function<void(MacroButton&)>& change);
    void pickKind(int row);
    void refresh();
    void refreshTestKey();

    ProfileStore& profiles_;
    KeyPresses& keys_;
    const DeviceState& fields_;
    size_t index_;
    MacroButton button_;
    // What the key had of each kind the Action picker passed over.
    ActionKindMemory kinds_;
    Connection stateChanged_;

    FormSection* keySection_;
    FormSection* appearance_;
    FormSection* behavior_;
    FormSection* buttons_;
    QComboBox* actionPicker_;
    ActionEditor* actionEditor_;
    QLineEdit* label_;
    IconPicker* iconPicker_;
    std::vector<TintSwatchButton*> swatches_;
    QCheckBox* latching_;
    QPushButton* testKey_;
    QPushButton* clearKey_;
    QAction* testKeyShortcut_;
};

}  // namespace tarn
