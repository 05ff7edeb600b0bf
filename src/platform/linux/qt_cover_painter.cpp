#include "platform/linux/qt_cover_painter.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/linux/app_locator.h"
#include "platform/linux/qt_png_encoder.h"
#include "platform/linux/qt_text.h"

namespace tarn {

namespace {

// The pixel loops read rows as QRgb, four bytes a pixel, so they depend on this format.
// Premultiplied colour also lets the blur average pixels without transparent ones bleeding their
// colour into the result.
constexpr QImage::Format kWorking = QImage::Format_ARGB32_Premultiplied;

// Geometry of the backdrop, in top-left coordinates.
constexpr double kBlurSigma = 36;
constexpr double kSaturation = 1.35;
// Divides both the image's sides and the sigma, so the blur at reduced size uses 36 / 4 = 9.
constexpr int kBlurReduction = 4;
const QRectF kCoverSquare(8, 36, 204, 204);
constexpr double kCoverRadius = 8;
constexpr double kShadowOffset = 6, kShadowBlur = 18, kShadowAlpha = 0.7;
// The one pixel pen is centred on this line. Inset by half a pixel from the cover square, the
// stroke covers exactly the square's outermost pixels, 8 to 9 on the left and 211 to 212 on the
// right; the radius shrinks by the same half.
const QRectF kEdge(8.5, 36.5, 203, 203);
constexpr double kEdgeRadius = 7.5, kEdgeAlpha = 0.14;
constexpr int kGradientHeight = 84;
const QColor kPageColour(10, 11, 12);

constexpr int kStandInSize = 512;
// This is 58 % of the 512 pixel side.
constexpr double kIconSide = 296.96;
constexpr double kIconShadowOffset = 10, kIconShadowBlur = 30, kIconShadowAlpha = 0.45;
constexpr double kInitialsAlpha = 0.92;

// The only kind of Image that qimage can unpack, since it casts without checking.
class QtImage final : public CoverPainter::Image {
public:
    explicit QtImage(QImage image) : image(std::move(image)) {}
    int width() const override { return image.width(); }
    int height() const override { return image.height(); }
    QImage image;
};

// Widths of three box blurs whose sum approaches a Gaussian of this sigma.
std::array<int, 3> boxRadii(double sigma) {
    constexpr int n = 3;
    // The widths must be odd to have a centre pixel, so the ideal width is bracketed by two odd
    // ones. For sigma 9 it is sqrt(325), about 18.03, which gives 17 and 19.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // How many of the three passes take the smaller width so that the variances add up to sigma
    // squared. For sigma 9 this is -108 / -72 = 1.5, rounded to 2, so the radii are 8, 8 and 9.
    const double m =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int smaller = static_cast<int>(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) radii[i] = ((i < smaller ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of n pixels, `step` bytes apart, reading past
// either end as the end pixel.
void boxLine(uint8_t* line, int n, qsizetype step, int radius, std::vector<uint8_t>& scratch) {
    scratch.resize(static_cast<size_t>(n) * 4);
    // The output overwrites the line, while the window still needs original values behind the
    // current pixel, hence the copy.
    for (int i = 0; i < n; ++i) std::copy_n(line + i * step, 4, &scratch[size_t(i) * 4]);
    auto at = [&](int i, int c) { return scratch[size_t(std::clamp(i, 0, n - 1)) * 4 + c]; };
    const int window = 2 * radius + 1;
    std::array<int, 4> sum{};
    // The window's sum around pixel 0; positions before the start count the first pixel again.
    for (int c = 0; c < 4; ++c)
        for (int k = -radius; k <= radius; ++k) sum[c] += at(k, c);
    for (int i = 0; i < n; ++i) {
        uint8_t* out = line + i * step;
        for (int c = 0; c < 4; ++c) {
            out[c] = static_cast<uint8_t>((sum[c] + window / 2) / window);
            // Slides the window by one: the pixel entering on the right is added and the one
            // leaving on the left subtracted, so the cost does not grow with the radius.
            sum[c] += at(i + radius + 1, c) - at(i - radius, c);
        }
    }
}

// Moves each channel away from the pixel's luma by the factor; greys stay as they are because the
// weights add up to 1. Opaque (200, 100, 100) has luma 121.25, and a factor of 1.35 makes it (228,
// 93, 93). The upper clamp is the alpha, since a premultiplied channel may not exceed it.
void saturate(QImage& image, double factor) {
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(p[x]);
            const double r = qRed(p[x]), g = qGreen(p[x]), b = qBlue(p[x]);
            const double luma = 0.2125 * r + 0.7154 * g + 0.0721 * b;
            auto channel = [&](double c) {
                return static_cast<int>(std::clamp(std::round(luma + factor * (c - luma)), 0.0,
                                                   static_cast<double>(a)));
            };
            p[x] = qRgba(channel(r), channel(g), channel(b), a);
        }
    }
}

// The image scaled smoothly to w x h pixels.
QImage resized(const QImage& image, int w, int h) {
    // Equal sizes share the pixels instead of resampling them.
    if (image.width() == w && image.height() == h) return image;
    return image.scaled(std::max(w, 1), std::max(h, 1), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// Black with the alpha of what is drawn in `shape`, times `alpha`, blurred,
// on a transparent margin wide enough for the blur; drawn at `at` minus the margin.
void drawShadow(QPainter& painter, const QImage& shape, QPointF at, double sigma, double alpha) {
    // Three sigmas hold the whole spread of the box passes: for sigma 9 the margin is 27 and the
    // radii add up to 25. The border therefore stays transparent, and the clamped edges have
    // nothing to smear.
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    QImage shadow(shape.width() + 2 * margin, shape.height() + 2 * margin, kWorking);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(margin, margin, shape);
    }
    // Colour is dropped before the blur, so only the alpha is spread. Black is valid premultiplied
    // at any alpha.
    for (int y = 0; y < shadow.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < shadow.width(); ++x)
            row[x] = qRgba(0, 0, 0, static_cast<int>(std::lround(qAlpha(row[x]) * alpha)));
    }
    QtCoverPainter::gaussianBlur(shadow, sigma);
    painter.drawImage(at - QPointF(margin, margin), shadow);
}

QPainterPath roundedSquare(QRectF rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

std::optional<CoverPainter::Bytes> rgbaBytes(const QImage& image) {
    // The working format stores a pixel as a 32-bit word whose byte order follows the machine;
    // this one fixes the order as R, G, B, A. Rows are then copied one by one to drop any padding.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) return std::nullopt;
    const auto row = static_cast<size_t>(rgba.width()) * 4;
    CoverPainter::Bytes bytes(row * static_cast<size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), row, &bytes[row * static_cast<size_t>(y)]);
    return bytes;
}

QColor colourOf(const std::array<uint8_t, 3>& rgb) { return QColor(rgb[0], rgb[1], rgb[2]); }

}  // namespace

// A null image gives a null pointer, so an Image made here always holds pixels unless the
// conversion fails.
CoverPainter::ImagePtr QtCoverPainter::wrap(QImage image) {
    if (image.isNull()) return nullptr;
    return std::make_shared<QtImage>(image.convertToFormat(kWorking));
}

// The image must come from this class; the reference lives as long as the Image does.
const QImage& QtCoverPainter::qimage(const Image& image) {
    return static_cast<const QtImage&>(image).image;
}

CoverPainter::ImagePtr QtCoverPainter::decode(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kMaxEncodedBytes) return nullptr;
    // The reader refuses pictures over its allocation limit before decoding them.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    // The byte array only points at the caller's bytes, so the reader has to finish within this
    // call.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Counts four bytes a pixel, in 64 bits so that large sides do not overflow. The limit is in
    // MiB: at 256, a picture of 8192 x 8192 needs exactly that much and passes. Formats that do
    // not tell their size beforehand go on to read.
    if (size.isValid() && int64_t{size.width()} * size.height() * 4 >
                              int64_t{QImageReader::allocationLimit()} * 1024 * 1024)
        return nullptr;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return nullptr;
    return wrap(std::move(image));
}

std::optional<CoverPainter::Bytes> QtCoverPainter::sample(const Image& source, int size,
                                                          Quality quality) {
    const QImage& image = qimage(source);
    if (size <= 0 || image.isNull()) return std::nullopt;
    QImage canvas(size, size, kWorking);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // Both ways stretch the picture to the square without keeping its proportions. Medium
        // scales it first and copies the result pixel for pixel; otherwise the painter resamples
        // while drawing.
        if (quality == Quality::medium) {
            painter.drawImage(0, 0, resized(image, size, size));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, size, size), image);
        }
    }
    return rgbaBytes(canvas);
}

void QtCoverPainter::gaussianBlur(QImage& image, double sigma) {
    if (image.isNull() || sigma <= 0) return;
    if (image.format() != kWorking) image = image.convertToFormat(kWorking);
    std::vector<uint8_t> scratch;
    const int w = image.width(), h = image.height();
    const qsizetype stride = image.bytesPerLine();
    // Taken after the conversion, which may replace the buffer. bits also detaches, so other
    // QImages sharing the pixels keep theirs.
    uint8_t* bits = image.bits();
    // Each radius runs over all rows and then all columns. A column is the same kind of line with
    // the stride as its step, and the scratch buffer is reused between lines.
    for (int radius : boxRadii(sigma)) {
        for (int y = 0; y < h; ++y) boxLine(bits + y * stride, w, 4, radius, scratch);
        for (int x = 0; x < w; ++x) boxLine(bits + x * 4, h, stride, radius, scratch);
    }
}

QImage QtCoverPainter::blurredBackground(const QImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return {};
    // The larger ratio fills the target and lets the other side overhang. A 400 x 200 image for
    // 100 x 100 gets max(0.25, 0.5) = 0.5, becomes 200 x 100, is blurred at 50 x 25 and finally
    // cut from x = 50.
    const double scale = std::max(double(width) / image.width(), double(height) / image.height());
    // Rounding must not leave a side short of the target, or the cut would reach outside the image
    // and pick up transparent pixels.
    const int w = std::max(width, static_cast<int>(std::lround(image.width() * scale)));
    const int h = std::max(height, static_cast<int>(std::lround(image.height() * scale)));
    // Blurred whole, so the cut-off sides still feed the visible edge. A blur
    // this wide leaves nothing a quarter of the size cannot hold, so it runs
    // there and is scaled back up.
    QImage small = resized(image, std::max(1, w / kBlurReduction), std::max(1, h / kBlurReduction))
                       .convertToFormat(kWorking);
    gaussianBlur(small, kBlurSigma / kBlurReduction);
    const QImage filled = resized(small, w, h);
    QImage cropped = filled.copy((w - width) / 2, (h - height) / 2, width, height)
                         .convertToFormat(kWorking);
    // Done last, so that only the pixels that remain visible are worked on.
    saturate(cropped, kSaturation);
    return cropped;
}

std::optional<CoverPainter::Bytes> QtCoverPainter::backdropCanvas(const Image& source,
                                                                  double veilAlpha) {
    const QImage& image = qimage(source);
    QImage canvas(kCanvasWidth, kCanvasHeight, kWorking);
    if (image.isNull() || canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::black);
    // Expects an alpha between 0 and 1. The same colour darkens the backdrop and fills the square
    // beneath the cover.
    const QColor veil(0, 0, 0, static_cast<int>(std::lround(veilAlpha * 255)));
    const QSize square = kCoverSquare.size().toSize();
    const QPainterPath squarePath =
        roundedSquare(QRectF(QPointF(0, 0), kCoverSquare.size()), kCoverRadius);
    {
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

        QImage background = blurredBackground(image, kCanvasWidth, kCanvasHeight);
        if (!background.isNull()) painter.drawImage(0, 0, background);

        painter.fillRect(canvas.rect(), veil);

        // Runs upwards from the bottom edge: solid for the first quarter, 21 of 84 pixels, then
        // fading out. The far end is the same colour at zero alpha, so only the opacity changes.
        QLinearGradient gradient(0, kCanvasHeight, 0, kCanvasHeight - kGradientHeight);
        QColor clear = kPageColour;
        clear.setAlpha(0);
        gradient.setColorAt(0, kPageColour);
        gradient.setColorAt(0.25, kPageColour);
        gradient.setColorAt(1, clear);
        painter.fillRect(QRectF(0, kCanvasHeight - kGradientHeight, kCanvasWidth, kGradientHeight),
                         gradient);

        // The square filled with the veil's colour casts the shadow.
        QImage shape(square, kWorking);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(squarePath, veil);
        }
        // The shape's alpha is the veil's, so a lighter veil also gives a weaker shadow. Shadow,
        // shape and cover are drawn in this order, each over the one before.
        drawShadow(painter, shape, kCoverSquare.topLeft() + QPointF(0, kShadowOffset),
                   kShadowBlur / 2, kShadowAlpha);
        painter.drawImage(kCoverSquare.topLeft(), shape);

        // The cover aspect-filled, centred, cut to the rounded square.
        const double scale = std::max(kCoverSquare.width() / image.width(),
                                      kCoverSquare.height() / image.height());
        // A 300 x 200 picture scales by 204 / 200 = 1.02 to 306 x 204, and is drawn from x = -51
        // so that both sides lose the same.
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        QImage cover(square, kWorking);
        cover.fill(Qt::transparent);
        {
            QPainter p(&cover);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            const QImage scaled = resized(image, static_cast<int>(std::ceil(drawn.width())),
                                          static_cast<int>(std::ceil(drawn.height())));
            p.drawImage(QRectF(QPointF((square.width() - drawn.width()) / 2,
                                       (square.height() - drawn.height()) / 2),
                               drawn),
                        scaled);
            QImage mask(square, kWorking);
            mask.fill(Qt::transparent);
            {
                QPainter m(&mask);
                m.setRenderHint(QPainter::Antialiasing);
                m.fillPath(squarePath, Qt::white);
            }
            // Keeps the cover only as far as the mask is opaque, which gives smooth corners. It
            // has to happen on a separate image: on the canvas this mode would erase the backdrop
            // as well.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        painter.drawImage(kCoverSquare.topLeft(), cover);

        painter.setPen(QPen(QColor(255, 255, 255, static_cast<int>(std::lround(kEdgeAlpha * 255))),
                            1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedSquare(kEdge, kEdgeRadius));
    }
    return rgbaBytes(canvas);
}

std::optional<CoverPainter::Bytes> QtCoverPainter::standInPng(const StandInPicture& picture) {
    QImage canvas(kStandInSize, kStandInSize, kWorking);
    if (canvas.isNull()) return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        QLinearGradient gradient(0, 0, kStandInSize, kStandInSize);
        gradient.setColorAt(0, colourOf(picture.topLeft));
        gradient.setColorAt(1, colourOf(picture.bottomRight));
        painter.fillRect(canvas.rect(), gradient);

        const double centre = kStandInSize / 2.0;
        if (picture.icon) {
            const QRectF square(centre - kIconSide / 2, centre - kIconSide / 2, kIconSide,
                                kIconSide);
            // Scaled to 297 whole pixels; the painter then fits that into the fractional
            // rectangle, which starts at 107.52.
            const int side = static_cast<int>(std::ceil(kIconSide));
            const QImage icon = resized(qimage(*picture.icon), side, side);
            drawShadow(painter, icon, square.topLeft() + QPointF(0, kIconShadowOffset),
                       kIconShadowBlur / 2, kIconShadowAlpha);
            painter.drawImage(square, icon);
        } else {
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setWeight(QFont::DemiBold);
            font.setPixelSize(picture.fontSize);
            QPainterPath text;
            text.addText(0, 0, font, qs(picture.initials));
            // Centred by the ink, not by the line's box.
            const QRectF ink = text.boundingRect();
            // The ink's centre moves to the canvas's centre, whatever the glyphs' bearings. Empty
            // initials make an empty path and leave just the gradient.
            text.translate(QPointF(centre, centre) - ink.center());
            painter.fillPath(text, QColor(255, 255, 255,
                                          static_cast<int>(std::lround(kInitialsAlpha * 255))));
        }
    }
    // The gradient's colours are opaque and cover the whole canvas, so dropping the alpha loses
    // nothing. The encoder is given rows without padding.
    const QImage rgbx = canvas.convertToFormat(QImage::Format_RGBX8888);
    std::vector<uint8_t> pixels(size_t{kStandInSize} * kStandInSize * 4);
    for (int y = 0; y < kStandInSize; ++y)
        std::copy_n(rgbx.constScanLine(y), kStandInSize * 4, &pixels[size_t(y) * kStandInSize * 4]);
    return QtPngEncoder().encodeRGBX(kStandInSize, kStandInSize, pixels);
}

CoverPainter::ImagePtr QtCoverPainter::appIcon(const std::string& identifier) {
    auto icon = AppLocator::icon(identifier);
    if (!icon || icon->isNull()) return nullptr;
    QImage canvas(kStandInSize, kStandInSize, kWorking);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps the proportions, unlike sample: a 256 x 128 icon becomes 512 x 256 and sits at y =
        // 128 between transparent bands.
        const QImage fitted = icon->scaled(kStandInSize, kStandInSize, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation);
        painter.drawImage((kStandInSize - fitted.width()) / 2,
                          (kStandInSize - fitted.height()) / 2, fitted);
    }
    return wrap(std::move(canvas));
}

}  // namespace tarn
