/*
 * Paints one macro key and turns mouse presses, drags, drops and a context menu into two signals,
 * picked and swapped; the tile never changes the keys itself. setButton derives a look and an
 * image from the button, and paintEvent and dragImage hand both to the same paintKeyTile, so the
 * tile and its drag preview match. Moves and drops are resolved through KeyGridMoves with the
 * tile's current position and key count, so setPosition has to keep both up to date.
 */
#include "views/key_tile.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "pages/home_grid_geometry.h"
#include "platform/linux/app_locator.h"
#include "platform/linux/device_font.h"
#include "platform/linux/qt_text.h"
#include "views/contrast_style.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

constexpr qreal kRadius = 10;
constexpr qreal kRingRadius = 12;
constexpr qreal kRingOutset = 3;
constexpr qreal kRingWidth = 2;
// The focus ring lies inside the tile's edge: the selection ring fills the room outside.
constexpr qreal kFocusInset = 3;
constexpr qreal kPadding = 6;
constexpr qreal kStackSpacing = 4;
constexpr qreal kBadgeSide = 16;
constexpr qreal kPlusSide = 17;  // the title-2 size the plus is set in
constexpr int kDragWidth = HomeGridGeometry::keyWidth;
constexpr int kDragHeight = HomeGridGeometry::keyHeight;

QColor rgb(uint32_t value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QPainterPath roundedPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QFont labelFont(int pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont emojiFont() {
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(static_cast<int>(KeyTileLook::kImagePointSize));
    return font;
}

void paintEmptySlot(QPainter& painter, const QRectF& tile, const QPalette& palette) {
    // Faint, but at 3:1 against the grid's ground: where controls show by
    // their edges alone, in the colour of those edges.
    const QColor tertiary =
        ContrastStyle::facelessControls(palette)
            ? ContrastStyle::facelessEdgeColor(palette)
            : ContrastStyle::visibleShapeColor(tertiaryLabelColor(palette), palette);
    QPen dashes(tertiary, 1);
    // Dash lengths count in pen widths, here 1, so 5 on and 4 off. The flat cap keeps that gap: a
    // square cap would add half a width at each end and leave 6 and 3.
    dashes.setDashPattern({5, 4});
    dashes.setCapStyle(Qt::FlatCap);
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // Half the pen in, so the outline lies inside the edge.
    painter.drawPath(roundedPath(tile.adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
    QPen plus(tertiary, 2);
    plus.setCapStyle(Qt::RoundCap);
    painter.setPen(plus);
    const QPointF c = tile.center();
    const qreal arm = kPlusSide / 2;
    painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void paintBadge(QPainter& painter, const QRectF& tile) {
    const QRectF badge(tile.right() - kPadding - kBadgeSide, tile.top() + kPadding, kBadgeSide,
                       kBadgeSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWarningOrange);
    painter.drawEllipse(badge);
    // An exclamation mark. With round caps the stroke covers 3 to 10 points below the badge's top
    // and the dot, centred at 12, covers 11 to 13, which leaves one point between them.
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal x = badge.center().x();
    painter.drawLine(QPointF(x, badge.top() + 4), QPointF(x, badge.top() + 9));
    painter.drawPoint(QPointF(x, badge.bottom() - 4));
}

}  // namespace

// Looks for an app icon first, because keyImageKind has to know whether one was found; a key whose
// app has no icon reaches it with false.
KeyTileImage KeyTileImage::of(const MacroButton& button) {
    KeyTileImage image;
    if (std::optional<std::string> app = keyAppIdentifier(button)) {
        if (std::optional<QImage> icon = AppLocator::icon(*app)) {
            // Twice the drawn size, for high-density screens.
            const int side = static_cast<int>(KeyTileLook::kImageSide * 2);
            image.appIcon = icon->scaled(side, side, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        }
    }
    image.kind = keyImageKind(button, !image.appIcon.isNull());
    // Emoji and device icon are filled in only for their own kind, and paintKeyTile reads them by
    // kind. The dereference relies on keyImageKind answering emoji only for a button that has one.
    if (image.kind == KeyImageKind::emoji) image.emoji = qs(*button.emoji);
    if (image.kind == KeyImageKind::deviceIcon) image.icon = button.icon;
    return image;
}

void paintKeyTile(QPainter& painter, const QRectF& tile, const KeyTileLook& look,
                  const KeyTileImage& image, bool selected, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.isEmpty) {
        paintEmptySlot(painter, tile, palette);
    } else {
        const QPainterPath outer = roundedPath(tile, kRadius);
        painter.fillPath(outer, rgb(look.fill));
        const qreal w = look.borderWidth;
        // The border is the area between two rounded shapes, not a stroke, so it stays wholly
        // inside the tile's edge. A width of 2 gives an inner radius of 8; widths over 10 stop at
        // 0, so the radius never goes negative.
        const QPainterPath inner =
            roundedPath(tile.adjusted(w, w, -w, -w), std::max<qreal>(0, kRadius - w));
        // The device's border, and one at 3:1 where controls show by their
        // edges alone: the unlit tile is hardly darker than a black ground.
        const bool faint = ContrastStyle::facelessControls(palette) &&
                           contrastRatio(rgb(look.border), palette.color(QPalette::Window)) < 3;
        const QColor border = faint ? ContrastStyle::facelessEdgeColor(palette) : rgb(look.border);
        painter.fillPath(outer.subtracted(inner), border);

        const QColor content = rgb(look.content);
        const QFont font = labelFont(look.labelPointSize);
        const qreal lineHeight = QFontMetricsF(font).height();
        const bool hasImageRow = image.kind != KeyImageKind::none;
        // Height of the image row, the gap and the label line together; the block is centred in
        // the padded area. Without an image, a 16-point line in an area centred at 45 starts at
        // 37.
        const qreal stack =
            lineHeight + (hasImageRow ? KeyTileLook::kImageSide + kStackSpacing : 0);
        const QRectF area = tile.adjusted(kPadding, kPadding, -kPadding, -kPadding);
        qreal y = area.center().y() - stack / 2;
        if (hasImageRow) {
            const QRectF row(area.left(), y, area.width(), KeyTileLook::kImageSide);
            const QRectF square(row.center().x() - KeyTileLook::kImageSide / 2, y,
                                KeyTileLook::kImageSide, KeyTileLook::kImageSide);
            switch (image.kind) {
            case KeyImageKind::appIcon:
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(square, image.appIcon);
                break;
            case KeyImageKind::emoji:
                painter.setFont(emojiFont());
                painter.setPen(content);
                painter.drawText(row, Qt::AlignCenter | Qt::TextSingleLine, image.emoji);
                break;
            case KeyImageKind::deviceIcon:
                drawDeviceIcon(painter, row, *image.icon,
                               static_cast<int>(KeyTileLook::kImagePointSize), content);
                break;
            case KeyImageKind::none:
                break;
            }
            y += KeyTileLook::kImageSide + kStackSpacing;
        }
        painter.setFont(font);
        painter.setPen(content);
        // The clip cuts a label too long for the padded area. It has its own save and restore
        // because the selection ring, drawn later, lies outside that area.
        painter.save();
        painter.setClipRect(area);
        painter.drawText(QRectF(area.left(), y, area.width(), lineHeight),
                         Qt::AlignCenter | Qt::TextSingleLine, qs(look.label));
        painter.restore();
        if (look.showsBadge) paintBadge(painter, tile);
    }
    if (selected) {
        // Stroked inside a rect 3 points larger than the tile.
        const qreal half = kRingWidth / 2;
        // The pen straddles its path, so the path runs 2 points outside the tile with radius 11.
        // The stroke then covers 1 to 3 points outside, which fits in the 4 points of kMargin.
        const qreal out = kRingOutset - half;
        painter.setPen(QPen(palette.color(QPalette::Highlight), kRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(tile.adjusted(-out, -out, out, out), kRingRadius - half));
    }
    painter.restore();
}

KeyTile::KeyTile(QWidget* parent) : CanvasItem(parent) {
    setAcceptDrops(true);
    static constexpr const char* kMoveTitles[] = {"Move Left", "Move Right", "Move Up",
                                                  "Move Down"};
    // The index is cast to KeyMove, so the titles have to stand in that enum's order. The target
    // is worked out when the action fires, from the position and count of that moment.
    for (size_t i = 0; i < moves_.size(); ++i) {
        moves_[i] = new QAction(qs(kMoveTitles[i]), this);
        const auto move = static_cast<KeyMove>(i);
        connect(moves_[i], &QAction::triggered, this, [this, move] {
            std::optional<size_t> to = KeyGridMoves{keyCount_}.target(position_, move);
            if (to) Q_EMIT swapped(position_, *to);
        });
    }
    refreshMoves();
}

// The comparison has to come before button_ is overwritten. An unchanged image is kept, which
// spares the icon lookup and scaling. imageFound_ forces the first lookup, since the first button
// may equal the default button_.
void KeyTile::setButton(const MacroButton& button) {
    const bool sameImage = imageFound_ && button.imageKey() == button_.imageKey() &&
                           button.icon == button_.icon && button.emoji == button_.emoji;
    button_ = button;
    if (!sameImage) image_ = KeyTileImage::of(button_);
    imageFound_ = true;
    look_ = KeyTileLook::of(button_);
    setAccessibleName(qs(KeyTileLook::accessibleName(button_, position_)));
    const QString badge =
        look_.showsBadge ? QStringLiteral("This key's action is not set up yet") : QString();
    setToolTip(badge);
    setAccessibleDescription(badge);
    update();
}

// The accessible name and the move actions depend on the position; the drawing does not, so no
// repaint is asked for.
void KeyTile::setPosition(size_t position, size_t keyCount) {
    position_ = position;
    keyCount_ = keyCount;
    setAccessibleName(qs(KeyTileLook::accessibleName(button_, position_)));
    refreshMoves();
}

void KeyTile::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setItemState(selected_, focusShown_);
    update();
}

void KeyTile::setFocusShown(bool shown) {
    if (shown == focusShown_) return;
    focusShown_ = shown;
    setItemState(selected_, focusShown_);
    update();
}

QRect KeyTile::tileRect() const { return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

QImage KeyTile::dragImage() const {
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels but painted in logical ones: at ratio 2 the image has twice the
    // pixels each way. The fill is needed because a new QImage starts with undefined contents,
    // which would show at the rounded corners.
    QImage image(QSize(kDragWidth, kDragHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintKeyTile(painter, QRectF(0, 0, kDragWidth, kDragHeight), look_, image_, false, palette());
    return image;
}

void KeyTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintKeyTile(painter, tileRect(), look_, image_, selected_, palette());
    if (!focusShown_) return;
    // Half the pen is added so the stroke lies 3 to 5 points inside the edge. Antialiasing is set
    // again because paintKeyTile restored the painter.
    const qreal in = kFocusInset + kRingWidth / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(QRectF(tileRect()).adjusted(in, in, -in, -in), kRadius - in));
}

bool KeyTile::hits(const QPointF& point) const {
    return roundedPath(tileRect(), kRadius).contains(point);
}

void KeyTile::refreshMoves() {
    const KeyGridMoves grid{keyCount_};
    for (size_t i = 0; i < moves_.size(); ++i)
        moves_[i]->setEnabled(grid.target(position_, static_cast<KeyMove>(i)).has_value());
}

void KeyTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hits(event->position())) {
        event->ignore();
        return;
    }
    pressedAt_ = event->position().toPoint();
}

void KeyTile::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    // The distance is the sum of both axes: with a threshold of 10, a move by 6 and 4 starts the
    // drag and one by 5 and 4 does not. The press is forgotten first, so no release after the drag
    // counts as a click.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() <
        QApplication::startDragDistance())
        return;
    pressedAt_.reset();
    startDrag();
}

void KeyTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = pressedAt_ && event->button() == Qt::LeftButton && hits(event->position());
    pressedAt_.reset();
    if (clicked) Q_EMIT picked(position_);
}

// Only offers the position; the tile dropped on asks for the swap in its dropEvent, so the result
// of exec is not used. The drag owns the mime data.
void KeyTile::startDrag() {
    auto* mime = new QMimeData;
    mime->setText(QString::number(position_));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(dragImage()));
    drag->setHotSpot(QPoint(kDragWidth / 2, kDragHeight / 2));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void KeyTile::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText() && hits(event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KeyTile::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText() && hits(event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void KeyTile::dropEvent(QDropEvent* event) {
    std::optional<size_t> from;
    if (event->mimeData()->hasText() && hits(event->position()))
        from = KeyGridMoves{keyCount_}.dropSource(event->mimeData()->text().toStdString(),
                                                  position_);
    if (!from) {
        event->ignore();
        return;
    }
    // Kept in a local, as a slot of swapped may renumber this tile. Swapping comes before picking,
    // so the selection lands on the key just moved here.
    const size_t to = position_;
    Q_EMIT swapped(*from, to);
    Q_EMIT picked(to);
    event->acceptProposedAction();
}

void KeyTile::contextMenuEvent(QContextMenuEvent* event) {
    if (!hits(event->pos())) {
        event->ignore();
        return;
    }
    // Not modal: a change of the grid may take this tile away while the menu is open.
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu deletes itself on closing. The actions belong to the
    // tile, not to the menu, and remain for the next one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : moves_) menu->addAction(action);
    menu->popup(event->globalPos());
}

}  // namespace tarn
