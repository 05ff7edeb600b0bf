/*
 * Renders node trees into a QImage, and that picture into 16-bit pixels. paintPanel fills the
 * background, then one TreePainter walks the page tree and another the chrome tree, and the page
 * dots are drawn last. The walk is depth first in child order, so children cover their parent and
 * later siblings cover earlier ones. Each step down hands on the parent's corner, from which
 * positions are counted, and a clip rectangle that can only shrink. panelFramebuffer starts from
 * the same painting, so its layout matches the picture's.
 */
#include "emulator/panel/panel_painter.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>

#include "pages/montserrat_metrics.h"
#include "pages/page_indicator.h"
#include "pages/page_vocabulary.h"
#include "pages/rgb565.h"
#include "platform/linux/device_font.h"

namespace tarn {
namespace {

constexpr uint32_t kPanelOff = 0x000000;
constexpr int kDefaultFontSize = 14;
// Deeper trees than this are not drawn further; the node limit keeps real
// pages far below it.
constexpr int kMaxDepth = 256;

// The device's labels are Montserrat Medium: drawn in a wider face the
// preview would cut texts the device shows whole. Icons and anything the face
// lacks fall back to the system's fonts.
QString montserratFamily() {
    // Kept between calls so that the font is registered once; a failed registration, or an id that
    // no longer names a family, is tried again. If that fails too the name is empty, and panelFont
    // goes on with the families deviceFont chose.
    static int id = -1;
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
        id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/emulator/fonts/Montserrat-Medium.woff"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

QFont panelFont(int pixelSize) {
    QFont font = deviceFont(pixelSize);
    if (const QString family = montserratFamily(); !family.isEmpty()) {
        QStringList families = font.families();
        families.prepend(family);
        font.setFamilies(families);
    }
    // The device places glyphs at their own advances, not at hinted ones.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8000 gives 255, 128,
// 0. Higher bits are ignored and the colour is opaque.
QColor rgb(uint32_t value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

template <size_t Index>
auto prop(const NodeTree::Node& node, std::string_view key)
    -> std::optional<std::variant_alternative_t<Index, PropValue::Value>> {
    // A value of another type counts as not set, so the caller's default applies and std::get
    // cannot throw.
    auto it = node.props.find(std::string(key));
    if (it == node.props.end() || it->second.value.index() != Index) return std::nullopt;
    return std::get<Index>(it->second.value);
}
// The indexes 0, 2 and 3 used by these helpers are positions in PropValue::Value, so they have to
// change along with the order of that variant.
std::optional<int32_t> intOf(const NodeTree::Node& node, std::string_view key) {
    return prop<0>(node, key);
}
std::optional<uint32_t> colorOf(const NodeTree::Node& node, std::string_view key) {
    return prop<3>(node, key);
}
bool isHidden(const NodeTree::Node& node) {
    return prop<2>(node, PropKey::hidden).value_or(false);
}

void fillBox(QPainter& painter, const QRect& box, int radius, std::optional<uint32_t> fill,
             int borderWidth, uint32_t borderColor) {
    if (box.isEmpty()) return;
    const int shortSide = std::min(box.width(), box.height());
    // Held to half the shorter side: a box of 40 x 20 with radius 50 gets radius 10, and a
    // negative radius becomes 0.
    radius = std::clamp(radius, 0, shortSide / 2);
    borderWidth = std::clamp(borderWidth, 0, (shortSide + 1) / 2);
    QPainterPath outer;
    outer.addRoundedRect(QRectF(box), radius, radius);
    // Without a fill colour, what was painted earlier stays visible inside the border.
    if (fill) painter.fillPath(outer, rgb(*fill));
    if (borderWidth > 0) {
        // The border lies inside the box, as the device draws it.
        QPainterPath inner;
        // The inner corner is rounded less by the border's width, which keeps the ring equally
        // thick around the bend: radius 8 with border 3 gives 5. A border wider than the radius
        // gets square inner corners.
        const int innerRadius = std::max(0, radius - borderWidth);
        inner.addRoundedRect(
            QRectF(box).adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), innerRadius,
            innerRadius);
        painter.fillPath(outer.subtracted(inner), rgb(borderColor));
    }
}

// Draws one tree through a painter it shares with others. It holds references only, so the
// painter, the tree and the assets must outlive it; the fonts it builds last as long as it does.
class TreePainter {
public:
    TreePainter(QPainter& painter, const NodeTree& tree, const ImageAssets& assets)
        : painter_(painter), tree_(tree), assets_(assets) {}

    void paintChildren(const NodeTree::Node& node, QPoint origin, const QRect& clip, int depth) {
        // paintChildren and paintNode call each other, so the depth of the tree is also the depth
        // of the call stack, which this bounds.
        if (depth > kMaxDepth) return;
        for (uint32_t child : node.children) paintNode(child, origin, clip, depth + 1);
    }

private:
    void paintNode(uint32_t id, QPoint parentOrigin, const QRect& clip, int depth) {
        const NodeTree::Node* node = tree_.find(id);
        // Returning here skips the children as well, which is how a hidden node takes its whole
        // branch with it. An empty clip ends the branch because nothing below could show.
        if (!node || isHidden(*node) || clip.isEmpty()) return;
        // A node at 10, 20 in a parent whose corner is at 100, 50 starts at 110, 70, and its own
        // children count from there. A missing x or y is 0.
        const QPoint origin = parentOrigin + QPoint(intOf(*node, PropKey::x).value_or(0),
                                                    intOf(*node, PropKey::y).value_or(0));
        const std::optional<int32_t> w = intOf(*node, PropKey::w);
        const std::optional<int32_t> h = intOf(*node, PropKey::h);

        QRect box;
        if (node->kind == NodeKind::label) {
            box = paintLabel(*node, origin, w, h, clip);
        } else {
            box = QRect(origin, QSize(w.value_or(0), h.value_or(0)));
            // Set again for each node, because the one drawn before, or its children, left their
            // own clip on the painter.
            painter_.setClipRect(clip);
            paintBoxStyle(*node, box);
            if (node->kind == NodeKind::image) paintImage(*node, origin, w, h, clip);
        }
        // A box without a size does not clip what it holds.
        const QRect inner = w && h ? clip & box : clip;
        paintChildren(*node, origin, inner, depth);
    }

    void paintBoxStyle(const NodeTree::Node& node, const QRect& box) {
        // Without bg the box is not filled. The default border colour shows only where a positive
        // border width was set.
        fillBox(painter_, box, intOf(node, PropKey::radius).value_or(0), colorOf(node, PropKey::bg),
                intOf(node, PropKey::borderWidth).value_or(0),
                colorOf(node, PropKey::borderColor).value_or(Palette::border));
    }

    QRect paintLabel(const NodeTree::Node& node, QPoint origin, std::optional<int32_t> w,
                     std::optional<int32_t> h, const QRect& clip) {
        const int size = intOf(node, PropKey::fontSize).value_or(kDefaultFontSize);
        const QFont& font = fontOfSize(size);
        const QString text = deviceText(node.text);
        const QFontMetrics metrics(font);
        // The device breaks lines by its own font tables: a text they fit in
        // the width is one line, though Qt may measure it a pixel or two wider.
        const bool oneLine = !w || (node.text.find('\n') == std::string::npos &&
                                    MontserratMetrics::width(node.text, size) <= *w);
        const int flags = oneLine ? Qt::TextSingleLine : Qt::TextWordWrap;
        // A label without a size takes the size of its text.
        const QRect natural =
            metrics.boundingRect(QRect(0, 0, w.value_or(0), 0), w ? flags : 0, text);
        // A given side is kept and a missing one comes from the measured text, so a label with
        // only a width grows in height as its lines wrap.
        const QRect box(origin, QSize(w.value_or(natural.width()), h.value_or(natural.height())));
        painter_.setClipRect(clip);
        paintBoxStyle(node, box);
        // Widened to the measured width for a one-line text, so that its end is not cut off: with
        // w 100 and 102 measured, the text gets 102 pixels while the background and the returned
        // box stay at 100.
        const QRect textBox(origin, box.size().expandedTo({oneLine ? natural.width() : 0, 0}));
        painter_.setClipRect(clip & textBox);
        painter_.setFont(font);
        painter_.setPen(rgb(colorOf(node, PropKey::textColor).value_or(Palette::text)));
        painter_.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | flags, text);
        return box;
    }

    void paintImage(const NodeTree::Node& node, QPoint origin, std::optional<int32_t> w,
                    std::optional<int32_t> h, const QRect& clip) {
        std::optional<int32_t> id = intOf(node, PropKey::assetId);
        if (!id) return;
        const ImageAssets::Asset* asset = assets_.find(static_cast<uint32_t>(*id));
        if (!asset) return;
        QImage image = assetImage(*asset);
        // An asset whose bytes do not match its size draws nothing; the node's own fill and
        // border, painted before, remain.
        if (image.isNull()) return;
        // Shown at its own size from the node's corner, cut to the node's box.
        QRect area = clip;
        if (w && h) area &= QRect(origin, QSize(*w, *h));
        painter_.setClipRect(area);
        painter_.drawImage(origin, image);
    }

    // Builds each size once per tree. The reference stays valid while further sizes are added,
    // because std::map does not move its elements.
    const QFont& fontOfSize(int size) {
        auto it = fonts_.find(size);
        if (it == fonts_.end()) it = fonts_.emplace(size, panelFont(size)).first;
        return it->second;
    }

    QPainter& painter_;
    const NodeTree& tree_;
    const ImageAssets& assets_;
    std::map<int, QFont> fonts_;
};

}  // namespace

QImage assetImage(const ImageAssets::Asset& asset) {
    // Multiplied in 64 bits so that a huge size cannot wrap to a small product. The bytes must
    // match exactly: 10 x 4 is 40 pixels, so 80 bytes, or 120 with alpha.
    const uint64_t pixels = uint64_t{asset.width} * asset.height;
    if (pixels == 0 || asset.width > 4096 || asset.height > 4096 ||
        asset.bytes.size() != pixels * (asset.alpha ? 3 : 2))
        return {};
    const int width = static_cast<int>(asset.width);
    const int height = static_cast<int>(asset.height);
    QImage image(width, height, QImage::Format_ARGB32);
    const uint8_t* colour = asset.bytes.data();
    // The alpha plane follows the whole colour plane. Without one this points just past the data
    // and is not read.
    const uint8_t* alpha = colour + pixels * 2;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The asset's rows follow one another without padding, while scanLine allows for Qt's
            // own. In the 10 x 4 example, x 3 in row 2 is pixel 23: colour bytes 46 and 47, alpha
            // byte 103.
            const size_t i = static_cast<size_t>(y) * asset.width + static_cast<size_t>(x);
            // As the device's own panel widens them, white staying 255.
            const auto c = RGB565::unpackReplicated(RGB565::load(colour + 2 * i));
            line[x] = qRgba(c.r, c.g, c.b, asset.alpha ? alpha[i] : 0xFF);
        }
    }
    return image;
}

QImage paintPanel(const PanelContent& content) {
    // A size of zero or less becomes 1, since a painter cannot draw on a null image.
    QImage image(std::max(content.width, 1), std::max(content.height, 1), QImage::Format_RGB32);
    const QRect panel = image.rect();
    // Dereferenced without a check because a NodeTree has its root at all times.
    const NodeTree::Node& pageRoot = *content.page.find(NodeTree::kRoot);
    // Of the page root's properties only bg is used; the painting below starts with its children.
    image.fill(rgb(colorOf(pageRoot, PropKey::bg).value_or(kPanelOff)));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    TreePainter(painter, content.page, content.assets).paintChildren(pageRoot, {}, panel, 0);
    // The chrome slot is a layer of its own: its root paints nothing.
    TreePainter(painter, content.chrome, content.assets)
        .paintChildren(*content.chrome.find(NodeTree::kRoot), {}, panel, 0);

    if (content.pageIndicator && content.pageIndicator->visible) {
        PageIndicator indicator{content.pageIndicator->pages, content.pageIndicator->index, false};
        // The painter still carries the clip of the last node drawn, which would cut the dots.
        painter.setClipRect(panel);
        for (const auto& dot : indicator.dots())
            fillBox(painter, QRect(dot.x, dot.y, dot.width, dot.height), 4,
                    dot.isActive ? Palette::accent : Palette::border, 0, 0);
    }
    return image;
}

QImage paintPanel(const EmulatedDevice& device) {
    return paintPanel(PanelContent{device.tree(PageSlot::current), device.tree(PageSlot::chrome),
                                   device.assets(), device.pageIndicator(),
                                   device.options().panelWidth, device.options().panelHeight});
}

std::vector<uint16_t> panelFramebuffer(const EmulatedDevice& device) {
    // paintPanel already returns this format, so nothing is converted; the call ties the row cast
    // below to the layout it relies on.
    const QImage image = paintPanel(device).convertToFormat(QImage::Format_RGB32);
    std::vector<uint16_t> pixels;
    pixels.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            pixels.push_back(RGB565::packTruncated(static_cast<uint8_t>(qRed(row[x])),
                                                   static_cast<uint8_t>(qGreen(row[x])),
                                                   static_cast<uint8_t>(qBlue(row[x]))));
    }
    return pixels;
}

}  // namespace tarn
