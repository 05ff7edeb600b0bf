#pragma once
// Edits one chord the host owns, as three rows of the host's form:
// "Shortcut" (the chord's text, "Record…" and the common system shortcuts),
// "Key" (a grouped pick of the key) and "Modifiers" (four toggles). Every
// change writes the whole chord through the binding; the host calls
// refresh() when the chord changes under it.
#include <QObject>
#include <QPointer>
#include <array>

#include "macros/key_chord.h"
#include "views/binding.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace tarn {

class FormSection;
class KeyCaptureTrust;
class ShortcutCapturePopover;

class ShortcutEditor : public QObject {
public:
    explicit ShortcutEditor(Binding<KeyChord> chord, QObject* parent = nullptr);
    ShortcutEditor(Binding<KeyChord> chord, KeyCaptureTrust& trust, QObject* parent = nullptr);
    ~ShortcutEditor() override;

    // Adds the three rows; the form owns their widgets from then on.
    void addTo(FormSection& form);
    void refresh();

    QComboBox& keyPicker() const { return *key_; }
    QLabel& chordField() const { return *field_; }
    QPushButton& recordButton() const { return *record_; }
    QToolButton& presetsButton() const { return *presets_; }
    // In the order Ctrl, Alt, Shift, Super.
    QToolButton& toggle(size_t index) const { return *toggles_[index]; }
    ShortcutCapturePopover& popover() const { return *popover_; }
    bool isRecording() const { return isRecording_; }

private:
    void write(KeyChord chord);
    void setRecording(bool recording);

    Binding<KeyChord> chord_;
    bool isRecording_ = false;
    QWidget* shortcutRow_;
    QLabel* field_;
    QPushButton* record_;
    QToolButton* presets_;
    QComboBox* key_;
    QWidget* modifiersRow_;
    std::array<QToolButton*, 4> toggles_{};
    QPointer<ShortcutCapturePopover> popover_;
    bool rowsAdded_ = false;
};

}  // namespace tarn
