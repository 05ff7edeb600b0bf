/*
 * Records a keyboard shortcut in a popup: while it is visible a KeyMonitor reports the held
 * modifiers and then the finished chord, which is written to the chord binding before the popup
 * closes. Showing the popup first reads the current trust and then starts the monitor, and hiding
 * it stops the monitor, so monitor_ is non-null only while keys are being captured. The trust
 * decides the caption and the Allow button, and is also handed to the monitor, which is why a
 * change of it means a new monitor.
 */
#include "views/shortcut_capture_popover.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/linux/qt_text.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

const char* kTrustedCaption =
    "System shortcuts such as Super+D are captured too. Press Escape to cancel.";
const char* kUntrustedCaption =
    "Shortcuts the desktop reserves, such as Super+D or Super+Space, can only be recorded "
    "once Tarn is allowed under Accessibility. Press Escape to cancel.";
// Where nothing can be asked: the session keeps the keyboard to the desktop.
const char* kSessionRefusesCaption =
    "This session does not let Tarn hold the keyboard, so shortcuts the desktop reserves cannot "
    "be recorded. Press Escape to cancel.";

}  // namespace

// The base is initialised first, so it receives isPresented before the member below moves from it.
ShortcutCapturePopover::ShortcutCapturePopover(QWidget& anchor, Binding<KeyChord> chord,
                                               Binding<bool> isPresented, KeyCaptureTrust& trust)
    : AnchoredPopup(anchor, isPresented),
      chord_(std::move(chord)),
      isPresented_(std::move(isPresented)),
      trust_(trust),
      held_(new QLabel),
      caption_(new QLabel),
      allow_(new QPushButton(QStringLiteral("Allow in Accessibility…"))) {
    setFixedWidth(kWidth);
    // It takes the keyboard itself, so that a screen reader hears it open.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* headline = new QLabel(QStringLiteral("Press the new shortcut"));
    // A screen reader meets the popup by what it asks for.
    setAccessibleName(headline->text());
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline, 0, Qt::AlignHCenter);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 1.6);
    held_->setFont(mono);
    held_->setMinimumHeight(28);
    held_->setAlignment(Qt::AlignCenter);
    layout->addWidget(held_);

    caption_->setWordWrap(true);
    caption_->setAlignment(Qt::AlignHCenter);
    QFont small = caption_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption_->setFont(small);
    setTextColor(*caption_, secondaryLabelColor);
    layout->addWidget(caption_);

    allow_->setFont(small);
    layout->addWidget(allow_, 0, Qt::AlignHCenter);
    QObject::connect(allow_, &QPushButton::clicked, this, [this] {
        const bool trusted = trust_.prompt();
        if (trusted != trusted_) {
            setTrusted(trusted);
            // A monitor takes the trust when it is created, so a running one would go on with the
            // old value.
            if (isVisible()) startMonitor();
        }
    });
    // Starting values that give the labels their text; showEvent() sets both again at each
    // opening.
    setHeld({});
    setTrusted(false);
}

ShortcutCapturePopover::~ShortcutCapturePopover() {
    // Needed besides hideEvent(): once the base destructor runs, this class's override can no
    // longer be called.
    stopMonitor();
}

QString ShortcutCapturePopover::heldText() const {
    return held_->text();
}

void ShortcutCapturePopover::setHeld(HIDModifiers held) {
    const bool any = !held.isEmpty();
    held_->setText(any ? qs(held.names()) : QStringLiteral("Waiting…"));
    setTextColor(*held_, any ? PaletteColor([](const QPalette& palette) {
        return palette.color(QPalette::WindowText);
    })
                             : secondaryLabelColor);
}

// Three cases: trusted shows the first caption and no button; untrusted with a prompt available
// shows the second and the button; untrusted without one shows the third and no button.
void ShortcutCapturePopover::setTrusted(bool trusted) {
    trusted_ = trusted;
    caption_->setText(qs(trusted              ? kTrustedCaption
                         : trust_.canPrompt() ? kUntrustedCaption
                                              : kSessionRefusesCaption));
    setAccessibleDescription(caption_->text());
    // Only where the desktop has a question to ask.
    allow_->setVisible(!trusted && trust_.canPrompt());
}

void ShortcutCapturePopover::showEvent(QShowEvent* event) {
    AnchoredPopup::showEvent(event);
    setFocus(Qt::PopupFocusReason);
    setHeld({});
    // Asked at every opening, because the permission may have changed while the popup was closed.
    setTrusted(trust_.isTrusted());
}

void ShortcutCapturePopover::setVisible(bool visible) {
    AnchoredPopup::setVisible(visible);
    // Runs after the base call, during which showEvent() has brought trusted_ up to date. The test
    // of isVisible() covers a popup that did not stay open, and that of monitor_ keeps a repeated
    // call from restarting the capture.
    if (visible && isVisible() && !monitor_) startMonitor();
}

void ShortcutCapturePopover::hideEvent(QHideEvent* event) {
    // Released on every close, before anyone hears of it.
    stopMonitor();
    AnchoredPopup::hideEvent(event);
}

void ShortcutCapturePopover::startMonitor() {
    // Keeps to one monitor at a time, also when the trust changes while the popup is open.
    stopMonitor();
    monitor_ = new KeyMonitor(*this, trusted_,
                              {[this](HIDModifiers held) { setHeld(held); },
                               [this](KeyChord chord) {
                                   // The chord is stored before the popup closes, so whoever
                                   // reacts to the closing finds the new value.
                                   if (chord_.set) chord_.set(chord);
                                   dismiss();
                               },
                               [this] { dismiss(); }},
                              this);
}

void ShortcutCapturePopover::stopMonitor() {
    if (!monitor_) return;
    // Capture ends here, ahead of the deferred deletion. With the pointer cleared, a further call,
    // such as the destructor's after a hide, does nothing.
    monitor_->stop();
    // It may be inside its own event filter now.
    monitor_->deleteLater();
    monitor_ = nullptr;
}

void ShortcutCapturePopover::dismiss() {
    if (isPresented_.set) isPresented_.set(false);
    refresh();
}

}  // namespace tarn
