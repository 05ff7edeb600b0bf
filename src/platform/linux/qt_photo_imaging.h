#pragma once
// The photo library's image steps with Qt's image reader, writer and scaler.
// Formats are Qt's own (JPEG, PNG, GIF, BMP...); anything else, HEIC among
// them, does not decode. Any thread.
#include <QImage>

#include "info/photo_imaging.h"

namespace tarn {

class QtPhotoImage final : public PhotoImage {
public:
    explicit QtPhotoImage(QImage image) : image_(std::move(image)) {}
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    const QImage& image() const { return image_; }

private:
    QImage image_;
};

class QtPhotoImaging final : public PhotoImaging {
public:
    // Decoding refuses files whose pixels would need more than this.
    static constexpr int kAllocationLimitMB = 256;

    PhotoImagePtr photoThumbnail(std::span<const uint8_t> data, int maxPixelSize) const override;
    PhotoImagePtr orientedImage(const PhotoImagePtr& image,
                                const PhotoAdjustment& adjustment) const override;
    std::optional<std::vector<uint8_t>> renderRGB565(const PhotoImage& image,
                                                     const PhotoAdjustment& adjustment, int width,
                                                     int height) const override;
    std::optional<std::vector<uint8_t>> jpegData(const PhotoImage& image,
                                                 double quality) const override;
    PhotoImagePtr rgb565Image(std::span<const uint8_t> data, int width, int height) const override;
    std::optional<RgbaBitmap> rgbaBitmap(const PhotoImage& image) const override;
};

}  // namespace tarn
