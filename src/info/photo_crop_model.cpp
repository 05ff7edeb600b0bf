/*
 * Turns the crop editor's gestures into a stored framing. An edit builds a candidate from the
 * current framing and passes it to settle, which limits it and stores it. Drags and pinches
 * remember their starting point until the matching end call, which must come before the next
 * gesture or that one continues from the old start.
 */
#include "info/photo_crop_model.h"

#include <algorithm>

namespace tarn {

// Negative sizes become 0 and so count as empty. The original is kept unsettled, so nothing
// differs from it until an edit.
PhotoCropModel::PhotoCropModel(int sourceWidth, int sourceHeight, PhotoAdjustment original)
    : width_(std::max(0, sourceWidth)),
      height_(std::max(0, sourceHeight)),
      original_(original),
      adjustment_(original) {}

double PhotoCropModel::orientedWidth(int quarterTurns) const {
    // An odd number of turns swaps the sides; the lowest bit shows this for negative turns too.
    return (quarterTurns & 1) ? height_ : width_;
}

double PhotoCropModel::orientedHeight(int quarterTurns) const {
    return (quarterTurns & 1) ? width_ : height_;
}

PhotoRect PhotoCropModel::cropOf(const PhotoAdjustment& adjustment) const {
    return adjustment.cropRect(orientedWidth(adjustment.quarterTurns),
                               orientedHeight(adjustment.quarterTurns), kAspect);
}

// The centre is read back from the limited crop. With a 3000 x 2000 source at zoom 2 the crop is
// 1500 wide, so a centerX of 0.1 is pushed to the left edge and stored as 750 / 3000 = 0.25.
void PhotoCropModel::settle(PhotoAdjustment candidate) {
    if (isEmpty()) return;
    const PhotoRect rect = cropOf(candidate);
    const double w = orientedWidth(candidate.quarterTurns);
    const double h = orientedHeight(candidate.quarterTurns);
    candidate.zoom = std::clamp(candidate.zoom, kMinZoom, kMaxZoom);
    candidate.centerX = (rect.x + rect.width / 2) / w;
    candidate.centerY = (rect.y + rect.height / 2) / h;
    adjustment_ = candidate;
}

void PhotoCropModel::drag(double dx, double dy) {
    if (!dragStart_) dragStart_ = adjustment_;
    if (isEmpty()) return;
    const PhotoAdjustment& start = *dragStart_;
    const double w = orientedWidth(start.quarterTurns);
    const double h = orientedHeight(start.quarterTurns);
    // Picture pixels per preview point: a crop 1500 wide gives 3.125, so dragging 96 points right
    // moves the centre 300 pixels left.
    const double scale = cropOf(start).width / kPreviewWidth;
    // Only the centre comes from the start; the zoom stays current, so a pinch during the drag is
    // kept.
    PhotoAdjustment candidate = adjustment_;
    candidate.centerX = start.centerX - dx * scale / w;
    candidate.centerY = start.centerY - dy * scale / h;
    settle(candidate);
}

void PhotoCropModel::pinch(double magnification) {
    if (!zoomStart_) zoomStart_ = adjustment_.zoom;
    setZoom(*zoomStart_ * magnification);
}

void PhotoCropModel::setZoom(double zoom) {
    PhotoAdjustment candidate = adjustment_;
    candidate.zoom = zoom;
    settle(candidate);
}

void PhotoCropModel::rotateLeft() {
    PhotoAdjustment candidate = adjustment_;
    // The mirror is applied after the turns, so under a mirror a left turn on screen is a
    // clockwise turn in storage. Adding 3 modulo 4 is one step back without going negative.
    candidate.quarterTurns = (adjustment_.turns() + (adjustment_.mirrored ? 1 : 3)) % 4;
    candidate.centerX = adjustment_.centerY;
    candidate.centerY = 1 - adjustment_.centerX;
    settle(candidate);
}

void PhotoCropModel::rotateRight() {
    PhotoAdjustment candidate = adjustment_;
    candidate.quarterTurns = (adjustment_.turns() + (adjustment_.mirrored ? 3 : 1)) % 4;
    // A clockwise turn carries the point (0.2, 0.3) to (0.7, 0.2).
    candidate.centerX = 1 - adjustment_.centerY;
    candidate.centerY = adjustment_.centerX;
    settle(candidate);
}

void PhotoCropModel::mirror() {
    PhotoAdjustment candidate = adjustment_;
    candidate.mirrored = !adjustment_.mirrored;
    // The centre is measured in the mirrored picture, so it flips along with it; the turns come
    // before the mirror and stay as they are.
    candidate.centerX = 1 - adjustment_.centerX;
    settle(candidate);
}

}  // namespace tarn
