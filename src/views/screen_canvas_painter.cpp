/*
 * Draws the editor's page from the model: background, the two bands, the header, the free cells,
 * then the tiles in document order, so that a later tile covers an earlier one. Geometry comes in
 * device pixels of the 480 x 320 page and is multiplied by the scale on its way to the painter.
 * paintTile draws the frame of a widget and hands its content to a painter for the kind; texts go
 * through fitted before they are drawn. Nothing is kept between calls except the tinted symbols.
 * The small helpers leave their pen, brush and font set, so each drawing step sets its own.
 */
#include "views/screen_canvas_painter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

#include "editor/editor_canvas.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/device_font.h"
#include "platform/linux/qt_text.h"
#include "screens/screen_parser.h"
#include "views/symbol_icons.h"

namespace tarn {
// The canvas uses this for hit testing as well, so a tile is clicked exactly where it is drawn. At
// scale 1.5, (8, 30, 464, 30) becomes (12, 45, 696, 45).
QRectF canvasRect(const ScreenRect& r, double scale) {
    return {r.x * scale, r.y * scale, r.w * scale, r.h * scale};
}

namespace {

using Kind = ScreenDocument::Kind;
using Widget = ScreenDocument::Widget;

// Colours are 0xRRGGBB and come out opaque: 0x6B747E is red 107, green 116, blue 126.
QColor colorOf(CustomScreen::Color color) { return QColor::fromRgb(QRgb(0xFF000000u | color)); }
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

// An outline that stays inside the rectangle.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color,
                  qreal width, const QList<qreal>& dashes = {}) {
    QPen pen(color, width);
    if (!dashes.isEmpty()) {
        QList<qreal> pattern;
        // With a pen 2 wide, a dash of 4 and a gap of 3 become 2 and 1.5.
        for (qreal d : dashes) pattern << d / width;  // Qt counts dashes in pen widths
        pen.setDashPattern(pattern);
        // The default square cap would lengthen each dash by half a pen width at both ends and eat
        // into the gaps.
        pen.setCapStyle(Qt::FlatCap);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The path moves in by half the pen and its radius shrinks as much: radius 8 with a pen of 2
    // gives a path of radius 7, whose outer edge still has radius 8. The maximum keeps sharp
    // corners from going negative.
    const qreal half = width / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half),
                            std::max<qreal>(0, radius - half));
}

void fill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    // Without a pen the shape is exactly the rectangle, with no outline added around it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    // Set in pixels, because fitted reads pixelSize back, which is -1 for a font set in points. Qt
    // needs a size above 0, hence the minimum of 1.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

// One line in the width: shrunk down to half its size, then cut.
struct FittedText {
    QFont font;
    QString text;
};
FittedText fitted(const std::string& utf8, QFont font, qreal width) {
    QString text = qs(utf8);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    // Text that fits keeps its font. The second test keeps the division below from a zero advance.
    if (advance > width && advance > 0) {
        const int size = font.pixelSize();
        // For size 20 and an advance of 150, a width of 100 gives int(13.3) = 13. A width of 60
        // would give 8, but half the size, 10, is the floor, and the text is then cut. Eliding
        // also catches glyphs that do not shrink quite in proportion.
        font.setPixelSize(std::max({1, (size + 1) / 2, int(size * width / advance)}));
        text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    }
    return {font, text};
}

// Draws one line in the box, placed by the flags; returns nothing.
void drawLine(QPainter& painter, const FittedText& line, const QRectF& box, int flags,
              const QColor& color) {
    painter.setFont(line.font);
    painter.setPen(color);
    painter.drawText(box, flags | Qt::TextSingleLine, line.text);
}

qreal lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// A theme symbol in one colour, kept once made; false when the theme has none.
bool drawSymbol(QPainter& painter, std::string_view symbol, const QRectF& box, const QColor& color) {
    // Shared by all canvases and kept for the life of the program. Size and colour are part of the
    // key, so each scale makes its own entries. A missing symbol is stored as a null pixmap, so
    // the theme is asked only once.
    static QHash<QString, QPixmap> cache;
    const int side = std::max(1, qRound(std::min(box.width(), box.height())));
    const QString key =
        qs(symbol) + '@' + QString::number(side) + '#' + QString::number(color.rgba(), 16);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, tintedSymbol(symbol, side, color));
    if (it->isNull()) return false;
    // The pixmap's size is in physical pixels: 48 at a ratio of 2 is drawn 24 points wide, centred
    // in the box.
    const QSizeF size = QSizeF(it->size()) / it->devicePixelRatio();
    painter.drawPixmap(QRectF(box.center() - QPointF(size.width(), size.height()) / 2, size), *it,
                       QRectF(QPointF(0, 0), it->size()));
    return true;
}

std::string_view kindSymbol(Kind kind) {
    switch (kind) {
        case Kind::card: return "rectangle.and.text.magnifyingglass";
        case Kind::button: return "hand.tap";
        case Kind::bar: return "chart.bar.fill";
        case Kind::sparkline: return "chart.xyaxis.line";
        case Kind::text: return "textformat";
    }
    return {};
}

void paintBand(QPainter& painter, const QRectF& band, const char* label, double scale) {
    // The clip and the shifted origin must not reach what is drawn after the band.
    painter.save();
    painter.setClipRect(band);
    painter.translate(band.topLeft());
    painter.setPen(QPen(white(0.07), 1));
    const qreal w = band.width(), h = band.height();
    // Each line rises at 45 degrees from the bottom edge to the top, moving right by the band's
    // height. Starting at -h fills the left corner, and the clip cuts what sticks out. The step of
    // 8 does not scale.
    for (qreal x = -h; x < w; x += 8) painter.drawLine(QPointF(x, h), QPointF(x + h, 0));
    // Never below 8 pixels, so the label stays readable on a small canvas.
    painter.setFont(systemFont(std::max(9 * scale, 8.0), QFont::Medium));
    painter.setPen(white(0.30));
    painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QString::fromLatin1(label).toUpper());
    painter.restore();
}

void paintHeader(QPainter& painter, const ScreenDocument::Header& header,
                 const Template::Values& values, bool selected, double scale,
                 const QColor& accent) {
    // The same strip as ScreenCanvas::headerRect, which takes the clicks; keep the two equal.
    const QRectF strip(8 * scale, 30 * scale, 464 * scale, 30 * scale);
    const QRectF row = strip.adjusted(4 * scale, 0, -4 * scale, 0);
    const QFont titleFont = systemFont(18 * scale, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    // Both texts stand on the title's baseline, the title centred in the strip.
    const qreal baseline = row.top() + (row.height() - titleMetrics.height()) / 2 + titleMetrics.ascent();
    qreal detailWidth = 0;
    if (header.detail) {
        const QFont detailFont = systemFont(14 * scale, QFont::Normal);
        const QFontMetricsF metrics(detailFont);
        // The detail gets at most half the row, 228 of 456 points at scale 1. It is measured after
        // the cut, so the title gets all that is really left.
        const QString detail = metrics.elidedText(qs(Template::render(*header.detail, values)),
                                                  Qt::ElideRight, row.width() / 2);
        detailWidth = metrics.horizontalAdvance(detail);
        painter.setFont(detailFont);
        painter.setPen(colorOf(0x6B747E));
        painter.drawText(QPointF(row.right() - detailWidth, baseline), detail);
    }
    const FittedText title =
        fitted(Template::render(header.title, values), titleFont, row.width() - detailWidth);
    painter.setFont(title.font);
    painter.setPen(colorOf(0xF2F4F6));
    // The baseline comes from the full-size title font, so a title that was shrunk to fit still
    // lines up with the detail.
    painter.drawText(QPointF(row.left(), baseline), title.text);
    if (selected)
        strokeInside(painter, strip, 6 * scale, accent, 2);
    else
        strokeInside(painter, strip, 6 * scale, white(0.08), 1, {4, 3});
}

void paintFreeCell(QPainter& painter, const QRectF& cell, double scale) {
    strokeInside(painter, cell, 8 * scale, white(0.18), 1, {5, 4});
    const qreal side = 16 * scale;
    const QRectF plus(cell.center() - QPointF(side, side) / 2, QSizeF(side, side));
    // When the theme has no such symbol, the plus is drawn as two lines through the centre of the
    // same square.
    if (drawSymbol(painter, "plus", plus, white(0.30))) return;
    painter.setPen(QPen(white(0.30), std::max(1.0, 1.5 * scale)));
    painter.drawLine(QPointF(plus.left(), plus.center().y()), QPointF(plus.right(), plus.center().y()));
    painter.drawLine(QPointF(plus.center().x(), plus.top()), QPointF(plus.center().x(), plus.bottom()));
}

void paintCard(QPainter& painter, const Widget& widget, const Template::Values& values,
               const QRectF& content, int pixelHeight, double scale, const QColor& tint) {
    // A card without a caption draws none, while a missing value becomes empty text. Both share
    // the content box, the caption at its top and the value at its bottom.
    if (const auto caption = EditorTile::renderedField(widget, "caption", values)) {
        const QColor color = colorOf(EditorTile::colorField(widget, "captionColor").value_or(0x6B747E));
        const FittedText line = fitted(*caption, systemFont(11 * scale, QFont::Medium), content.width());
        drawLine(painter, line, content, Qt::AlignLeft | Qt::AlignTop, color);
    }
    const auto align = widget.alignment().value_or(CustomScreen::Alignment::right);
    const int flags = align == CustomScreen::Alignment::left     ? Qt::AlignLeft
                      : align == CustomScreen::Alignment::center ? Qt::AlignHCenter
                                                                 : Qt::AlignRight;
    const FittedText value =
        fitted(EditorTile::renderedField(widget, "value", values).value_or(""),
               systemFont(EditorTile::cardValueSize(widget, pixelHeight) * scale, QFont::DemiBold),
               content.width());
    drawLine(painter, value, content, flags | Qt::AlignBottom, tint);
}

void paintButton(QPainter& painter, const Widget& widget, const Template::Values& values,
                 const QRectF& content, double scale, const QColor& tint) {
    std::optional<DeviceIcon> icon;
    // A field that is missing, not a string or not a known icon name leaves the button without an
    // icon.
    if (const JSONValue* field = widget.fields.value("icon"))
        if (const std::string* name = field->stringValue()) icon = DeviceIcon::fromRawValue(*name);
    std::optional<FittedText> label;
    if (const auto text = EditorTile::renderedField(widget, "label", values))
        label = fitted(*text,
                       systemFont(EditorTile::buttonLabelSize(widget, icon.has_value()) * scale,
                                  QFont::DemiBold),
                       content.width());
    const qreal iconHeight = icon ? 18 * scale : 0;
    // Taken from the fitted font, which may be smaller than the one asked for, so a shrunk label
    // stays centred.
    const qreal labelHeight = label ? lineHeight(label->font) : 0;
    const qreal spacing = icon && label ? 4 * scale : 0;
    // Icon, gap and label are centred as one block: 18 + 4 + a label of 20 makes 42, so it begins
    // 21 above the centre. The gap counts only when both are there.
    qreal y = content.center().y() - (iconHeight + spacing + labelHeight) / 2;
    if (icon) {
        drawDeviceIcon(painter, QRectF(content.left(), y, content.width(), iconHeight), *icon,
                       qRound(18 * scale), tint);
        y += iconHeight + spacing;
    }
    if (label)
        drawLine(painter, *label, QRectF(content.left(), y, content.width(), labelHeight),
                 Qt::AlignHCenter | Qt::AlignTop, tint);
}

void paintText(QPainter& painter, const Widget& widget, const Template::Values& values,
               const QRectF& tile, double scale, const QColor& tint) {
    // Left when nothing is set, unlike a card's value, which defaults to right.
    const auto align = widget.alignment().value_or(CustomScreen::Alignment::left);
    int flags = align == CustomScreen::Alignment::center  ? Qt::AlignHCenter
                : align == CustomScreen::Alignment::right ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    switch (EditorTile::textVerticalPlace(widget)) {
        case EditorTile::VerticalPlace::top: flags |= Qt::AlignTop; break;
        case EditorTile::VerticalPlace::middle: flags |= Qt::AlignVCenter; break;
        case EditorTile::VerticalPlace::bottom: flags |= Qt::AlignBottom; break;
    }
    const FittedText line =
        fitted(EditorTile::renderedField(widget, "text", values).value_or(""),
               systemFont(EditorTile::textSize(widget) * scale, QFont::DemiBold), tile.width());
    drawLine(painter, line, tile, flags, tint);
    // A text widget gets no fill or border in paintTile, so this faint dashed outline is what
    // shows its extent.
    strokeInside(painter, tile, 4 * scale, white(0.12), 1, {3, 3});
}

void paintTile(QPainter& painter, const Widget& widget, const Template::Values& values,
               const ScreenRect& pixels, bool selected, double scale, const QColor& accent) {
    const QRectF tile = canvasRect(pixels, scale);
    const QColor tint = colorOf(EditorTile::tint(widget));
    painter.save();
    if (widget.kind != Kind::text) {
        fill(painter, tile, 8 * scale, colorOf(EditorTile::colorField(widget, "bg").value_or(0x15171A)));
        strokeInside(painter, tile, 8 * scale,
                     colorOf(EditorTile::colorField(widget, "border").value_or(0x2A2E34)), 1);
    }
    // Text uses the full tile. For other kinds a tile of 100 x 60 at scale 1 leaves a content box
    // of 80 x 40.
    const qreal inset = widget.kind == Kind::text ? 0 : 10 * scale;
    const QRectF content = tile.adjusted(inset, inset, -inset, -inset);
    // Keeps content that is too large from running over neighbouring tiles.
    painter.setClipRect(tile);
    switch (widget.kind) {
        case Kind::card: paintCard(painter, widget, values, content, pixels.h, scale, tint); break;
        case Kind::button: paintButton(painter, widget, values, content, scale, tint); break;
        case Kind::bar:
            fill(painter,
                 QRectF(content.topLeft(),
                        QSizeF(content.width() * EditorTile::barFraction(widget, values),
                               content.height())),
                 3 * scale, tint);
            break;
        case Kind::sparkline: {
            const auto points =
                EditorTile::sparklinePath(EditorTile::sparklineSamples(widget, values), content.x(),
                                          content.y(), content.width(), content.height());
            // Needs at least one point from sparklinePath, since front is read without a check.
            QPainterPath path(QPointF(points.front().x, points.front().y));
            for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
            painter.setPen(QPen(tint, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            break;
        }
        case Kind::text: paintText(painter, widget, values, tile, scale, tint); break;
    }
    const qreal badge = 9 * scale;
    // Drawn after the content so that it stays on top. The result is ignored: without a theme
    // symbol there is simply no badge.
    drawSymbol(painter, kindSymbol(widget.kind),
               QRectF(tile.right() - 4 * scale - badge, tile.top() + 4 * scale, badge, badge),
               white(0.35));
    painter.restore();
    // Comes after restore because the clip would hide it: the ring lies in the 2 points just
    // outside the tile.
    if (selected) strokeInside(painter, tile.adjusted(-2, -2, 2, 2), 10 * scale, accent, 2);
}

}  // namespace

void paintScreenCanvas(QPainter& painter, const ScreenEditorModel& model,
                       const Template::Values& values, double scale, const QPalette& palette) {
    const auto& document = model.document();
    if (!document) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor accent = palette.color(QPalette::Highlight);
    // A background that is missing, not a string or not a readable colour falls back to the
    // default below.
    const std::string* background = document->background ? document->background->stringValue() : nullptr;
    const auto backgroundColor = background ? parseScreenColor(*background) : std::nullopt;
    fill(painter, QRectF(0, 0, 480 * scale, 320 * scale), 10 * scale,
         colorOf(backgroundColor.value_or(0x0A0B0C)));
    paintBand(painter, QRectF(0, 0, 480 * scale, 28 * scale), "Status bar", scale);
    // 292 + 28 = 320, so this band ends exactly at the bottom of the page.
    paintBand(painter, QRectF(0, 292 * scale, 480 * scale, 28 * scale), "Page dots", scale);

    const auto& selection = model.selection();
    if (document->header)
        paintHeader(painter, *document->header, values,
                    selection && selection->kind == ScreenEditorModel::Selection::Kind::header,
                    scale, accent);
    // Without a grid there is nowhere to lay out cells or widgets, so only the page, its bands and
    // the header appear.
    if (const auto grid = model.grid()) {
        for (const GridCell& cell : EditorCanvas::freeCells(model))
            if (const auto rect = EditorCanvas::cellRect(*grid, cell))
                paintFreeCell(painter, canvasRect(*rect, scale), scale);
        const auto* selected = model.selectedWidget();
        for (const Widget& widget : document->widgets)
            if (const auto rect = model.widgetRect(widget))
                paintTile(painter, widget, values, *rect, selected && selected->id == widget.id,
                          scale, accent);
    }
    painter.restore();
}

}  // namespace tarn
