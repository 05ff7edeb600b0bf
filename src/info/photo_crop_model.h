#pragma once
// The crop editor's framing rules over a source of a known size: every edit
// but Reset is settled, so the stored centre is always one the crop reaches
// and the zoom stays within 1...4. A drag or pinch is computed from the
// framing at its start, so going past an edge and back stores no overshoot.
// A source of zero width or height cannot be settled: its edits leave the
// framing as it is (Reset still gives the identity).
#include <optional>

#include "info/photo_adjustment.h"

namespace tarn {

class PhotoCropModel {
public:
    static constexpr double kAspect = 480.0 / 320.0;
    static constexpr double kPreviewWidth = 480;  // points
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 4;

    PhotoCropModel(int sourceWidth, int sourceHeight, PhotoAdjustment original);

    const PhotoAdjustment& adjustment() const { return adjustment_; }
    const PhotoAdjustment& original() const { return original_; }
    bool canSave() const { return !(adjustment_ == original_); }
    bool canReset() const { return !(adjustment_ == PhotoAdjustment{}); }

    // The turned picture's size for the given turns, in pixels.
    double orientedWidth(int quarterTurns) const;
    double orientedHeight(int quarterTurns) const;

    // A drag's translation in preview points from where it began (x right,
    // y down); the picture follows the pointer.
    void drag(double dx, double dy);
    void endDrag() { dragStart_.reset(); }
    // A pinch's magnification relative to its start.
    void pinch(double magnification);
    void endPinch() { zoomStart_.reset(); }
    void setZoom(double zoom);
    // Turns and the mirror as seen in the preview, keeping the same part of
    // the picture at the crop's centre.
    void rotateLeft();
    void rotateRight();
    void mirror();
    void reset() { adjustment_ = PhotoAdjustment{}; }

private:
    void settle(PhotoAdjustment candidate);
    PhotoRect cropOf(const PhotoAdjustment& adjustment) const;
    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }

    double width_;
    double height_;
    PhotoAdjustment original_;
    PhotoAdjustment adjustment_;
    std::optional<PhotoAdjustment> dragStart_;
    std::optional<double> zoomStart_;
};

}  // namespace tarn
