#pragma once
// Key images and sprite frames drawn with Qt: emoji from the Noto Color Emoji
// font, application icons through AppLocator, sprite sheets from image files.
// Needs a QGuiApplication for the fonts; main thread.
#include <QImage>

#include "platform/bitmap_renderer.h"

namespace tarn {

class QtBitmapRenderer : public BitmapRenderer {
public:
    std::optional<Bitmap> emojiBitmap(const std::string& emoji) override;
    std::optional<Bitmap> appIconBitmap(const std::string& identifier) override;
    std::optional<std::vector<Bitmap>> spriteFrames(const std::filesystem::path& file,
                                                    int count) override;

    // The whole image stretched over the 28 x 28 square.
    static std::optional<Bitmap> imageBitmap(const QImage& image);
    // One frame image fitted into 120 x 112, resting on the bottom edge.
    static std::optional<Bitmap> renderFrame(const QImage& frame);
};

}  // namespace tarn
