#include "views/key_monitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace tarn {
namespace {

class DesktopTrust : public KeyCaptureTrust {
public:
    bool isTrusted() override { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    bool canPrompt() override { return false; }
    bool prompt() override { return isTrusted(); }
};

HIDModifiers fromQt(Qt::KeyboardModifiers modifiers) {
    HIDModifiers bits;
    if (modifiers & Qt::ControlModifier) bits.insert(HIDModifiers::control());
    if (modifiers & Qt::ShiftModifier) bits.insert(HIDModifiers::shift());
    if (modifiers & Qt::AltModifier) bits.insert(HIDModifiers::option());
    if (modifiers & Qt::MetaModifier) bits.insert(HIDModifiers::command());
    return bits;
}

// X and Wayland key codes are the kernel's plus 8.
uint16_t evdevCode(const QKeyEvent& event) {
    const quint32 code = event.nativeScanCode();
    return code >= 8 && code < 0x10008 ? static_cast<uint16_t>(code - 8) : 0;
}

}  // namespace

KeyCaptureTrust& desktopKeyCaptureTrust() {
    static DesktopTrust trust;
    return trust;
}

KeyMonitor::KeyMonitor(QWidget& window, bool trusted, KeyCaptureLogic::Callbacks callbacks,
                       QObject* parent)
    : QObject(parent),
      window_(&window),
      logic_(std::move(callbacks)),
      held_(fromQt(QGuiApplication::queryKeyboardModifiers())) {
    QWindow* handle = window.windowHandle();
    if (trusted && handle && handle->isVisible() && handle->setKeyboardGrabEnabled(true))
        way_ = Way::grab;
    else
        way_ = Way::local;
    // The filter reads the keys either way: a grab only brings them here.
    qApp->installEventFilter(this);
    if (!held_.current().isEmpty()) logic_.modifiersChanged(held_.current());
}

KeyMonitor::~KeyMonitor() {
    stop();
}

void KeyMonitor::stop() {
    if (way_ == Way::idle) return;
    if (qApp) qApp->removeEventFilter(this);
    if (way_ == Way::grab && window_)
        if (QWindow* handle = window_->windowHandle()) handle->setKeyboardGrabEnabled(false);
    way_ = Way::idle;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (way_ == Way::idle || (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
                              type != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    auto& key = static_cast<QKeyEvent&>(*event);
    const uint16_t code = evdevCode(key);
    if (!EvdevKeys::modifier(code).isEmpty()) {
        // Seen once for the window and again for the widget: report changes only.
        const HIDModifiers before = held_.current();
        if (type == QEvent::KeyPress) held_.pressed(code);
        if (type == QEvent::KeyRelease) held_.released(code);
        if (held_.current() != before) logic_.modifiersChanged(held_.current());
        return false;
    }
    if (type == QEvent::KeyRelease) return false;
    // Claimed, so that no shortcut of the app takes the key.
    event->accept();
    if (type == QEvent::ShortcutOverride) return true;
    // The callbacks may close the recorder and stop this monitor.
    return logic_.keyPressed(EvdevKeys::usage(code), held_.current());
}

}  // namespace tarn
