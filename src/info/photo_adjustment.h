#pragma once
// The framing of a screensaver photo: zoom, centre, quarter turns and mirror.
// Values are stored as the user chose them; the clamps apply only where the
// framing is used, so a stored zoom of 10 acts as 4.
#include <optional>

namespace tarn {

class JSONValue;

struct PhotoRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const PhotoRect&) const = default;
};

struct PhotoAdjustment {
    double zoom = 1;
    double centerX = 0.5;
    double centerY = 0.5;
    int quarterTurns = 0;  // clockwise
    bool mirrored = false;  // left-right, after the turns

    bool operator==(const PhotoAdjustment&) const = default;

    // Clockwise quarter turns as applied: the two lowest bits (-1 acts as 3).
    int turns() const { return quarterTurns & 3; }
    // The zoom as applied, 1...4.
    double appliedZoom() const;

    // The part of a width x height turned picture that the panel shows: the
    // largest rectangle of the aspect (width / height), shrunk by the zoom,
    // centred on the chosen point and kept inside the picture. Not rounded.
    PhotoRect cropRect(double width, double height, double aspect) const;
    // cropRect widened to whole pixels and kept inside the picture.
    PhotoRect wholePixelCropRect(int width, int height, double aspect) const;

    // The stored form: "zoom", "centerX", "centerY", "quarterTurns" and
    // "mirrored", in this order. Reading needs all five (an integral
    // "quarterTurns"); other keys are ignored.
    JSONValue toJSON() const;
    static std::optional<PhotoAdjustment> fromJSON(const JSONValue& json);
};

}  // namespace tarn
