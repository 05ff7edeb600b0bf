#pragma once
// CoverPainter with Qt Gui: QImageReader decodes, QPainter composites, and
// the blurs are our own three box passes a direction over clamped edges,
// which stand in for a Gaussian. Needs a QGuiApplication for the fonts.
#include <QImage>

#include "platform/cover_painter.h"

namespace tarn {

class QtCoverPainter : public CoverPainter {
public:
    ImagePtr decode(std::span<const uint8_t> bytes) override;
    std::optional<Bytes> sample(const Image& image, int size, Quality quality) override;
    std::optional<Bytes> backdropCanvas(const Image& image, double veilAlpha) override;
    std::optional<Bytes> standInPng(const StandInPicture& picture) override;
    ImagePtr appIcon(const std::string& identifier) override;

    // The image aspect-filled into width x height, blurred with standard
    // deviation 36 as if its edges went on for ever, and saturated by 1.35.
    static QImage blurredBackground(const QImage& image, int width, int height);
    // In place, on a premultiplied ARGB32 image.
    static void gaussianBlur(QImage& image, double sigma);

    static ImagePtr wrap(QImage image);
    static const QImage& qimage(const Image& image);
};

}  // namespace tarn
