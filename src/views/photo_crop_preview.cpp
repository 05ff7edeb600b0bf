/*
 * Turns a photo adjustment into a preview image, and turns user input into drag and pinch signals.
 * The renderer orients the source, cuts out the crop and scales it to a fixed size. The widget
 * paints whatever image it was last given and holds no crop of its own, so the receiver of its
 * signals must answer with setImage() for anything to move. Mouse drags share pressedAt_ and
 * dragging_, while keys, wheel and both gesture kinds zoom through pinchTo() and endPinch(), which
 * share pinching_ and pinchScale_.
 */
#include "views/photo_crop_preview.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QWheelEvent>
#include <cmath>

#include "info/photo_crop_model.h"
#include "info/photo_imaging.h"
#include "platform/linux/qt_photo_imaging.h"

namespace tarn {

namespace {

constexpr double kMinimumDrag = 1;
constexpr double kMinimumScaleChange = 0.01;
// One notch of a mouse wheel with Ctrl held zooms by this factor.
constexpr double kWheelNotchScale = 1.1;

// Has the same size and format as a successful render, so callers need not tell the two apart. A
// new QImage holds uninitialised pixels, hence the fill.
QImage black() {
    QImage image(PhotoCropRenderer::kWidth, PhotoCropRenderer::kHeight,
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::black);
    return image;
}

}  // namespace

// source_ stays null unless the pixel buffer has exactly the size the dimensions call for, because
// QImage would otherwise read past its end. A 480 x 320 bitmap needs 614,400 elements. Negative
// dimensions are raised to 0 before the cast, which would turn them into huge sizes.
PhotoCropRenderer::PhotoCropRenderer(const RgbaBitmap& source) {
    const size_t expected =
        static_cast<size_t>(std::max(0, source.width)) * static_cast<size_t>(std::max(0, source.height)) * 4;
    if (source.width > 0 && source.height > 0 && source.pixels.size() == expected)
        source_ = QImage(source.pixels.data(), source.width, source.height, source.width * 4,
                         QImage::Format_RGBA8888);
}

const QImage& PhotoCropRenderer::oriented(const PhotoAdjustment& adjustment) {
    const std::pair<int, bool> key{adjustment.turns(), adjustment.mirrored};
    if (orientedFor_ == key) return oriented_;
    // The old copy is dropped and the new key stored before the work starts, so a failure is
    // remembered as a null image and not tried again until the turns or the mirror change.
    oriented_ = {};
    orientedFor_ = key;
    if (source_.isNull()) return oriented_;
    const auto turned =
        QtPhotoImaging().orientedImage(std::make_shared<QtPhotoImage>(source_), adjustment);
    // A null or foreign result fails the cast and leaves oriented_ null, which render() shows as
    // black.
    if (auto* image = dynamic_cast<const QtPhotoImage*>(turned.get()))
        // Premultiplied once here, so each step scales without converting.
        oriented_ = image->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return oriented_;
}

QImage PhotoCropRenderer::render(const PhotoAdjustment& adjustment) {
    const QImage& picture = oriented(adjustment);
    if (picture.isNull()) return black();
    // The crop is worked out against the turned picture's width and height, which a quarter turn
    // swaps, not against the source's.
    const PhotoRect crop =
        adjustment.wholePixelCropRect(picture.width(), picture.height(), PhotoCropModel::kAspect);
    const int x = static_cast<int>(crop.x), y = static_cast<int>(crop.y);
    const int width = static_cast<int>(crop.width), height = static_cast<int>(crop.height);
    if (width <= 0 || height <= 0) return black();
    // A view of the cut rather than a copy of it.
    const QImage cut(picture.constScanLine(y) + static_cast<size_t>(x) * 4, width, height,
                     picture.bytesPerLine(), picture.format());
    // IgnoreAspectRatio fills exactly 960 x 640 even if whole-pixel cutting left the crop slightly
    // off that shape. The format conversion also gives the result its own pixels: a cut already
    // 960 x 640 comes back from scaled() still pointing into oriented_.
    QImage scaled = cut.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (scaled.isNull() || scaled.width() != kWidth || scaled.height() != kHeight) return black();
    return scaled;
}

PhotoCropPreview::PhotoCropPreview(QWidget* parent) : QWidget(parent) {
    setFixedSize(480, 320);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Pinch gestures reach event() only after this grab. The strong focus policy below lets both
    // Tab and a click give the widget the keyboard.
    grabGesture(Qt::PinchGesture);
    setFocusPolicy(Qt::StrongFocus);
}

void PhotoCropPreview::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void PhotoCropPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    QPainterPath outline;
    outline.addRoundedRect(bounds, 6, 6);
    // The clip rounds the picture's corners. It is lifted before the outlines are drawn so that
    // their edges are not cut.
    painter.setClipPath(outline);
    if (image_.isNull())
        painter.fillRect(bounds, Qt::black);
    else
        painter.drawImage(bounds, image_);
    painter.setClipping(false);
    QPen border(palette().color(QPalette::Mid), 1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half its width keeps it inside the widget: the
    // 1 px border covers 0 to 1, and the 3 px focus ring, inset by 1.5, covers 0 to 3.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (!hasFocus()) return;
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

void PhotoCropPreview::keyPressEvent(QKeyEvent* event) {
    // Keypad and Shift are let through because the number pad sets the first and many layouts need
    // the second to type a plus. With other modifiers, such as Ctrl, the key goes to the base
    // class.
    if ((event->modifiers() & ~Qt::KeypadModifier) & ~Qt::ShiftModifier)
        return QWidget::keyPressEvent(event);
    double dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left: dx = -kArrowStep; break;
        case Qt::Key_Right: dx = kArrowStep; break;
        case Qt::Key_Up: dy = -kArrowStep; break;
        case Qt::Key_Down: dy = kArrowStep; break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
            // Minus sends the inverse of plus, about 0.909 against 1.1. Both differ from 1 by more
            // than the threshold in pinchTo().
            pinchTo(event->key() == Qt::Key_Minus ? 1 / kWheelNotchScale : kWheelNotchScale);
            endPinch();
            event->accept();
            return;
        default: return QWidget::keyPressEvent(event);
    }
    // Each press is a drag of its own, as each wheel notch is a pinch.
    Q_EMIT dragged(dx, dy);
    Q_EMIT dragEnded();
    event->accept();
}

void PhotoCropPreview::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PhotoCropPreview::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PhotoCropPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position();
    dragging_ = false;
}

void PhotoCropPreview::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_) return QWidget::mouseMoveEvent(event);
    const QPointF delta = event->position() - *pressedAt_;
    // The threshold holds only until the drag begins: a move of (0.6, 0.6) is 0.85 long and is
    // ignored. Afterwards even a distance of zero is sent, so the picture can be dragged back to
    // where it started.
    if (!dragging_ && std::hypot(delta.x(), delta.y()) < kMinimumDrag) return;
    dragging_ = true;
    Q_EMIT dragged(delta.x(), delta.y());
}

void PhotoCropPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_)
        return QWidget::mouseReleaseEvent(event);
    pressedAt_.reset();
    // A click that never passed the threshold sent no dragged signal, so it sends no end either.
    if (dragging_) Q_EMIT dragEnded();
    dragging_ = false;
}

void PhotoCropPreview::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(event);
    // Qt counts 120 units for a usual wheel notch, so 240 gives 2 notches and a factor of 1.21,
    // and -120 gives about 0.909. A purely horizontal turn gives 0 and is left alone.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    // Each turn of the wheel is a pinch of its own.
    pinchTo(std::pow(kWheelNotchScale, notches));
    endPinch();
    event->accept();
}

// Takes the scale since the pinch began, not the last change. Small values are dropped only before
// the first signal; later ones near 1 must pass so that a pinch can return to its starting size.
void PhotoCropPreview::pinchTo(double magnification) {
    if (!pinching_ && std::abs(magnification - 1) < kMinimumScaleChange) return;
    pinching_ = true;
    Q_EMIT pinched(magnification);
}

// May be called with no pinch running: it then signals nothing but still resets pinchScale_,
// clearing what a movement below the threshold had gathered. The gesture code therefore also calls
// it at the start of a gesture.
void PhotoCropPreview::endPinch() {
    if (pinching_) Q_EMIT pinchEnded();
    pinching_ = false;
    pinchScale_ = 1;
}

bool PhotoCropPreview::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            endPinch();
            return true;
        case Qt::ZoomNativeGesture:
            // Each event carries the change since the last one.
            pinchScale_ *= 1 + gesture->value();
            pinchTo(pinchScale_);
            return true;
        case Qt::EndNativeGesture:
            endPinch();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            gestures->accept(pinch);
            // A new gesture first closes one left open. The finish is handled after the scale
            // change, so the last factor is sent before pinchEnded. totalScaleFactor() is already
            // a running total, so pinchScale_ plays no part here.
            if (pinch->state() == Qt::GestureStarted) endPinch();
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                pinchTo(pinch->totalScaleFactor());
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                endPinch();
            return true;
        }
    }
    return QWidget::event(event);
}

}  // namespace tarn
