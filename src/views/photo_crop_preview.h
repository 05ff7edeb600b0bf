#pragma once
// The crop editor's preview: the framed part of the picture drawn into a
// 960 x 640 image shown at half size, and the drag and pinch gestures over
// its whole rounded rectangle. A drag starts after 1 px of movement; a pinch
// comes from the platform's zoom gesture, a pinch gesture or Ctrl+wheel, and
// counts once it has changed the scale by 0.01. From the keyboard it takes
// focus (a ring shows it): each arrow key is a drag of kArrowStep points
// that way, + and - a pinch of one wheel notch.
#include <QImage>
#include <QWidget>
#include <optional>

#include "info/photo_adjustment.h"

namespace tarn {

struct RgbaBitmap;

// Draws previews of one source. The turned copy is kept while the turns and
// the mirror stay the same, so the steps of a drag do not turn the whole
// picture again. Any failure gives plain black.
class PhotoCropRenderer {
public:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 640;

    // The bitmap must outlive the renderer: its pixels are not copied.
    explicit PhotoCropRenderer(const RgbaBitmap& source);
    QImage render(const PhotoAdjustment& adjustment);

private:
    const QImage& oriented(const PhotoAdjustment& adjustment);

    QImage source_;
    QImage oriented_;
    std::optional<std::pair<int, bool>> orientedFor_;
};

class PhotoCropPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double kArrowStep = 10;

    explicit PhotoCropPreview(QWidget* parent = nullptr);

    // A 960 x 640 image, shown at 480 x 320.
    void setImage(QImage image);
    const QImage& image() const { return image_; }

Q_SIGNALS:
    void dragged(double dx, double dy);
    void dragEnded();
    void pinched(double magnification);
    void pinchEnded();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void pinchTo(double magnification);
    void endPinch();

    QImage image_;
    std::optional<QPointF> pressedAt_;
    bool dragging_ = false;
    double pinchScale_ = 1;
    bool pinching_ = false;
};

}  // namespace tarn
