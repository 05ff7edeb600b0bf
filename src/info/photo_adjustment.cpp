/*
 * Works out which part of a photo a framing shows and converts the framing to and from JSON. The
 * exact crop comes first, and the whole-pixel crop is derived from it by rounding outward. Limits
 * on the zoom and the rectangle apply in this arithmetic only; the JSON carries the raw values
 * both ways.
 */
#include "info/photo_adjustment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json_value.h"

namespace tarn {

double PhotoAdjustment::appliedZoom() const {
    // Written as a negation so that NaN, which fails every ordered comparison, also becomes 1.
    if (!(zoom > 1)) return 1;
    return zoom > 4 ? 4 : zoom;
}

PhotoRect PhotoAdjustment::cropRect(double width, double height, double aspect) const {
    const double z = appliedZoom();
    PhotoRect rect;
    // A picture wider than the aspect is limited by its height, any other by its width. For 4000 x
    // 3000 and aspect 1.5 the full crop is 4000 x 2666.67, and zoom 2 makes it 2000 x 1333.33.
    if (width / height > aspect) {
        rect.width = aspect * height;
        rect.height = height;
    } else {
        rect.width = width;
        rect.height = width / aspect;
    }
    rect.width /= z;
    rect.height /= z;
    // The centre is a fraction of the picture, so 0.5 of 4000 less half of 2000 puts x at 1000.
    rect.x = centerX * width - rect.width / 2;
    rect.y = centerY * height - rect.height / 2;
    // The lower bound first; the size never exceeds the picture, so the
    // upper bound cannot push the rectangle back out.
    if (rect.x <= 0) rect.x = 0;
    if (rect.y <= 0) rect.y = 0;
    if (rect.x > width - rect.width) rect.x = width - rect.width;
    if (rect.y > height - rect.height) rect.y = height - rect.height;
    return rect;
}

PhotoRect PhotoAdjustment::wholePixelCropRect(int width, int height, double aspect) const {
    const PhotoRect exact = cropRect(width, height, aspect);
    // Rounding outward keeps partly covered pixels: a crop from 833.33 to 2166.67 becomes 833 to
    // 2167, 1334 pixels high. The picture's edges cap what the rounding adds.
    const double left = std::max(0.0, std::floor(exact.x));
    const double top = std::max(0.0, std::floor(exact.y));
    const double right = std::min<double>(width, std::ceil(exact.x + exact.width));
    const double bottom = std::min<double>(height, std::ceil(exact.y + exact.height));
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

JSONValue PhotoAdjustment::toJSON() const {
    return JSONObject{{"zoom", zoom},
                      {"centerX", centerX},
                      {"centerY", centerY},
                      {"quarterTurns", quarterTurns},
                      {"mirrored", mirrored}};
}

std::optional<PhotoAdjustment> PhotoAdjustment::fromJSON(const JSONValue& json) {
    const JSONObject* object = json.objectValue();
    if (!object) return std::nullopt;
    // A missing key and a value that is no number both come out as none.
    auto number = [&](const char* key) -> std::optional<double> {
        const JSONValue* value = object->value(key);
        return value ? value->numberValue() : std::nullopt;
    };
    const auto zoom = number("zoom"), centerX = number("centerX"), centerY = number("centerY");
    const JSONValue* turns = object->value("quarterTurns");
    const auto quarterTurns = turns ? turns->intValue() : std::nullopt;
    // The range is tested before the cast, which would otherwise change a large value silently,
    // 4294967297 becoming 1 with a 32-bit int.
    if (!quarterTurns || *quarterTurns < std::numeric_limits<int>::min() ||
        *quarterTurns > std::numeric_limits<int>::max())
        return std::nullopt;
    const int wholeTurns = static_cast<int>(*quarterTurns);
    const JSONValue* mirrored = object->value("mirrored");
    const auto isMirrored = mirrored ? mirrored->boolValue() : std::nullopt;
    if (!zoom || !centerX || !centerY || !isMirrored) return std::nullopt;
    return PhotoAdjustment{*zoom, *centerX, *centerY, wholeTurns, *isMirrored};
}

}  // namespace tarn
