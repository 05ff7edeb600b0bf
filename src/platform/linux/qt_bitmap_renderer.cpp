/*
 * Draws emoji, application icons and sprite frames onto transparent RGBA images and hands the
 * pixels to SpriteSheet::packBitmap. Each path runs the same way: surface allocates the target, a
 * QPainter in a block of its own draws on it, and pack reads it once that painter is gone.
 * Application icons go through imageBitmap, and each frame cut from a sheet goes through
 * renderFrame. An image that cannot be loaded or allocated gives nullopt.
 */
#include "platform/linux/qt_bitmap_renderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <span>

#include "pages/emoji_icon_renderer.h"
#include "pages/sprite_sheet.h"
#include "platform/linux/app_locator.h"
#include "platform/linux/qt_text.h"

namespace tarn {
namespace {

constexpr int kIcon = EmojiIconRenderer::iconSize;

// Nullopt when Qt cannot allocate the image. The fill is needed because a new QImage holds
// uninitialised pixels, which would show wherever nothing is drawn.
std::optional<QImage> surface(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    return image;
}

BitmapRenderer::Bitmap pack(const QImage& image) {
    // Rows may be padded in memory; the packer wants them back to back.
    std::vector<uint8_t> rgba;
    // The pixels alone, without padding: the 28 pixel square gives 112 bytes a row.
    const auto rowBytes = static_cast<size_t>(image.width()) * 4;
    rgba.reserve(rowBytes * static_cast<size_t>(image.height()));
    for (int row = 0; row < image.height(); ++row) {
        const uchar* line = image.constScanLine(row);
        rgba.insert(rgba.end(), line, line + rowBytes);
    }
    return SpriteSheet::packBitmap(rgba);
}

}  // namespace

std::optional<BitmapRenderer::Bitmap> QtBitmapRenderer::emojiBitmap(const std::string& emoji) {
    auto image = surface(kIcon, kIcon);
    if (!image) return std::nullopt;
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(static_cast<int>(EmojiIconRenderer::emojiPointSize));
    const QString text = qs(emoji);
    const QFontMetricsF metrics(font);
    const QSizeF size = metrics.size(Qt::TextSingleLine, text);
    {
        QPainter painter(&*image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Centres the measured text box. A box larger than the square gets a negative origin, so
        // that both sides are cut alike: a width of 32 gives (28 - 32) * 0.5 = -2.
        const QPointF origin((kIcon - size.width()) * 0.5, (kIcon - size.height()) * 0.5);
        painter.drawText(QRectF(origin, size), Qt::AlignLeft | Qt::AlignTop, text);
    }
    return pack(*image);
}

std::optional<BitmapRenderer::Bitmap> QtBitmapRenderer::appIconBitmap(
    const std::string& identifier) {
    auto icon = AppLocator::icon(identifier);
    if (!icon) return std::nullopt;
    return imageBitmap(*icon);
}

std::optional<BitmapRenderer::Bitmap> QtBitmapRenderer::imageBitmap(const QImage& source) {
    auto image = surface(kIcon, kIcon);
    if (!image || source.isNull()) return std::nullopt;
    {
        QPainter painter(&*image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.drawImage(QRectF(0, 0, kIcon, kIcon), source);
    }
    return pack(*image);
}

std::optional<BitmapRenderer::Bitmap> QtBitmapRenderer::renderFrame(const QImage& frame) {
    auto image = surface(SpriteSheet::frameWidth, SpriteSheet::frameHeight);
    if (!image || frame.isNull()) return std::nullopt;
    // The rectangle depends on the frame's own size; what it leaves uncovered stays transparent.
    const auto rect = SpriteSheet::frameDrawRect(frame.width(), frame.height());
    {
        QPainter painter(&*image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect.x, rect.y, rect.width, rect.height), frame);
    }
    return pack(*image);
}

// All or nothing: one frame that cannot be cut or drawn drops the whole list. The count is checked
// before the file is read.
std::optional<std::vector<BitmapRenderer::Bitmap>> QtBitmapRenderer::spriteFrames(
    const std::filesystem::path& file, int count) {
    if (count < 1 || count > SpriteSheet::maxFrames) return std::nullopt;
    QImage sheet(qs(file.string()));
    if (sheet.isNull()) return std::nullopt;
    auto rects = SpriteSheet::frameRects(sheet.width(), sheet.height(), count);
    if (!rects) return std::nullopt;
    std::vector<Bitmap> frames;
    for (const auto& r : *rects) {
        QImage crop = sheet.copy(r.x, r.y, r.width, r.height);
        if (crop.isNull()) return std::nullopt;
        auto frame = renderFrame(crop);
        if (!frame) return std::nullopt;
        frames.push_back(std::move(*frame));
    }
    return frames;
}

}  // namespace tarn
