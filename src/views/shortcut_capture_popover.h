#pragma once
// The popup where a chord is recorded by pressing it, under the "Record…"
// button. It shows the modifiers held down; the first other key with a usage
// becomes the chord and closes it, and Escape alone closes it unchanged.
// Listens through a KeyMonitor only while shown.
#include <QPointer>

#include "macros/key_chord.h"
#include "views/binding.h"
#include "views/pane_kit.h"

class QLabel;
class QPushButton;

namespace tarn {

class KeyCaptureTrust;
class KeyMonitor;

class ShortcutCapturePopover : public AnchoredPopup {
public:
    static constexpr int kWidth = 260;

    ShortcutCapturePopover(QWidget& anchor, Binding<KeyChord> chord, Binding<bool> isPresented,
                           KeyCaptureTrust& trust);
    ~ShortcutCapturePopover() override;

    // The held modifiers' glyphs, or "Waiting…".
    QString heldText() const;
    bool isTrusted() const { return trusted_; }
    KeyMonitor* monitor() const { return monitor_; }
    QPushButton& allowButton() const { return *allow_; }
    QLabel& caption() const { return *caption_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Starts listening once the window is up, so that its keyboard can be held.
    void setVisible(bool visible) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startMonitor();
    void stopMonitor();
    void setHeld(HIDModifiers held);
    void setTrusted(bool trusted);
    void dismiss();

    Binding<KeyChord> chord_;
    Binding<bool> isPresented_;
    KeyCaptureTrust& trust_;
    bool trusted_ = false;
    QPointer<KeyMonitor> monitor_;
    QLabel* held_;
    QLabel* caption_;
    QPushButton* allow_;
};

}  // namespace tarn
