#pragma once
// Watches the keyboard while the shortcut recorder is open. Trusted, it
// holds the keyboard for its window (an active grab), so other programs and
// the desktop's own shortcuts get no keys; otherwise, and when the grab is
// refused, it sees what reaches this app. Either way an application event
// filter reads the keys, so no shortcut of the app fires while recording.
// Nothing here logs a key.
#include <QObject>
#include <QPointer>

#include "macros/key_capture.h"

class QWidget;

namespace tarn {

// Whether the recorder may hold the keyboard, and where the desktop can ask
// the user to allow it, the question.
class KeyCaptureTrust {
public:
    virtual ~KeyCaptureTrust() = default;
    virtual bool isTrusted() = 0;
    virtual bool canPrompt() = 0;
    // Asks the user when the desktop can; returns the trust afterwards.
    virtual bool prompt() = 0;
};

// An X11 session is trusted: its keyboard can be grabbed. No prompt exists.
KeyCaptureTrust& desktopKeyCaptureTrust();

class KeyMonitor : public QObject {
public:
    enum class Way { grab, local, idle };

    // Listening from the start; grabs the keyboard for the window when
    // trusted and the window has been shown.
    KeyMonitor(QWidget& window, bool trusted, KeyCaptureLogic::Callbacks callbacks,
               QObject* parent = nullptr);
    ~KeyMonitor() override;

    // Ends the listening and releases the keyboard; may run more than once.
    void stop();
    Way way() const { return way_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    KeyCaptureLogic logic_;
    HeldModifiers held_;
    Way way_ = Way::idle;
};

}  // namespace tarn
