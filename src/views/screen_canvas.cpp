/*
 * Turns clicks, drags and keys on the drawn page into selections and edits of the screen model,
 * and keeps the drawing and the accessible parts in step with it. The pointer is resolved by
 * hitAt, the keyboard by place_; both lead to model calls, and the model's change signal comes
 * back through modelChanged, which adjusts the place, renews the parts and asks for a repaint.
 * Handlers set place_ before the selection, because followSelection keeps a place that already
 * lies in the selected widget. A change of place_ alone sends no signal, so it needs its own
 * refresh and repaint.
 */
#include "views/screen_canvas.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

#include "editor/editor_canvas.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/qt_text.h"
#include "screens/screen_data_sources.h"
#include "views/canvas_item.h"
#include "views/screen_canvas_painter.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

using Kind = ScreenDocument::Kind;
using Selection = ScreenEditorModel::Selection;
using EditorCanvas::Place;

// The focus ring lies this far outside what it surrounds, beyond a tile's
// selection ring.
constexpr qreal kFocusOutset = 5;
// A pen is centred on its path, so paintEvent moves the path out by 5 - 2 / 2 = 4 and the stroke
// covers 3 to 5 points outside a tile. The selection ring covers 0 to 2, which leaves a gap of one
// point.
constexpr qreal kFocusWidth = 2;

struct AddRow {
    Kind kind;
    const char* symbol;
};
// The order here is the order of the menu, and the first row is the one made active from the
// keyboard. The symbols match those of kindSymbol in the painter, so a row and the badge on its
// tile look alike.
constexpr AddRow kAddRows[] = {
    {Kind::card, "rectangle.and.text.magnifyingglass"},
    {Kind::button, "hand.tap"},
    {Kind::bar, "chart.bar.fill"},
    {Kind::sparkline, "chart.xyaxis.line"},
    {Kind::text, "textformat"},
};

}  // namespace

ScreenCanvas::ScreenCanvas(ScreenEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // Qt gives focus by Tab only under this policy; a click on a tile asks for it in
    // mousePressEvent.
    setFocusPolicy(Qt::TabFocus);
    setAcceptDrops(true);
    setMaximumWidth(kMaxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The canvas holds the model by reference, so the model must outlive it. Changes of other
    // fields cause no refresh here.
    modelConnection_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
        using Field = ScreenEditorModel::Field;
        if (field == Field::document || field == Field::selection || field == Field::screen)
            modelChanged();
    });
    CanvasItem::markCanvas(*this);
    // Named for what it is; its parts name what they show.
    setAccessibleName(QStringLiteral("Screen layout"));
    // The model may already hold a document, and the signal tells only of later changes.
    refreshAccessibleParts();
}

ScreenCanvas::~ScreenCanvas() = default;

void ScreenCanvas::setValues(Template::Values values) {
    // Equal values cost no repaint. The accessible parts need no refresh either, since their names
    // and rectangles do not depend on the values.
    if (values == values_) return;
    values_ = std::move(values);
    update();
}

void ScreenCanvas::followValues(ScreenDataSources& sources, std::string screenID) {
    // The screen's id is copied into the lambda, but the sources are captured by reference and
    // must live as long as the connection can call it.
    auto pull = [this, &sources, screenID] {
        const auto rendered = sources.renderValues(screenID);
        setValues(Template::Values(rendered.begin(), rendered.end()));
    };
    valuesConnection_ = sources.onValuesChange.connect(pull);
    pull();
}

// The smaller ratio wins, so the whole page fits: 720 x 480 gives 1.5, while 720 x 400 gives
// min(1.5, 1.25) = 1.25.
double ScreenCanvas::scale() const { return std::min(width() / 480.0, height() / 320.0); }

std::optional<QRectF> ScreenCanvas::tileRect(const UUID& id) const {
    const auto* widget = model_.widget(id);
    if (!widget) return std::nullopt;
    const auto rect = model_.widgetRect(*widget);
    if (!rect) return std::nullopt;
    return canvasRect(*rect, scale());
}

QRectF ScreenCanvas::cellRect(const GridCell& cell) const {
    const auto grid = model_.grid();
    const auto rect = grid ? EditorCanvas::cellRect(*grid, cell) : std::nullopt;
    // Without a grid or a rectangle for the cell the result is an empty QRectF, which contains no
    // point, so hitAt passes over it.
    return rect ? canvasRect(*rect, scale()) : QRectF();
}

QRectF ScreenCanvas::headerRect() const {
    const double s = scale();
    // In device pixels, just below the 28-pixel status band. paintHeader uses the same four
    // numbers; change both together or clicks miss the drawn header.
    return {8 * s, 30 * s, 464 * s, 30 * s};
}

ScreenCanvas::Hit ScreenCanvas::hitAt(const QPointF& point) const {
    const auto& document = model_.document();
    if (!document) return {};
    if (model_.grid()) {
        // Tiles are painted in document order, so the last one is on top; walking backwards finds
        // the one the user sees. The hit carries the widget's whole span as its cell.
        for (auto it = document->widgets.rbegin(); it != document->widgets.rend(); ++it) {
            const auto rect = tileRect(it->id);
            if (rect && rect->contains(point)) return {Hit::Kind::tile, it->at, it->id, *rect};
        }
    }
    if (document->header && headerRect().contains(point)) return {Hit::Kind::header, {}, {}, headerRect()};
    if (model_.grid()) {
        for (const GridCell& cell : EditorCanvas::freeCells(model_)) {
            const QRectF rect = cellRect(cell);
            if (rect.contains(point)) return {Hit::Kind::cell, cell, {}, rect};
        }
    }
    return {};
}

std::optional<GridCell> ScreenCanvas::dropTarget(const QPointF& point) const {
    const Hit hit = hitAt(point);
    // A free cell is its own target, so no size or offset is passed. On a tile the offset from its
    // top left corner tells which cell of its span is meant.
    if (hit.kind == Hit::Kind::cell) return EditorCanvas::targetCell(hit.cell, std::nullopt, 0, 0);
    if (hit.kind != Hit::Kind::tile) return std::nullopt;
    const QPointF local = point - hit.rect.topLeft();
    return EditorCanvas::targetCell(hit.cell,
                                    EditorCanvas::SizeF{hit.rect.width(), hit.rect.height()},
                                    local.x(), local.y());
}

bool ScreenCanvas::canDrop(const QPointF& point) const {
    if (!draggingID_) return false;
    const auto target = dropTarget(point);
    // Only asks whether the move would succeed; dropEvent makes it through moveWidget. Text
    // dragged in from elsewhere has no draggingID_ and is refused above.
    return target && model_.movedDocument(*draggingID_, target->column, target->row).ok();
}

QRectF ScreenCanvas::placeRect(const Place& place) const {
    if (place.header) return headerRect();
    // A place may be any cell under a wide or tall widget; the ring then surrounds the whole tile,
    // not the single cell.
    if (const auto* widget = model_.widgetCovering({place.column, place.row, 1, 1}))
        if (const auto rect = tileRect(widget->id)) return *rect;
    return cellRect({place.column, place.row, 1, 1});
}

void ScreenCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintScreenCanvas(painter, model_, values_, scale(), palette());
    if (!hasFocus()) return;
    const double s = scale();
    const qreal out = kFocusOutset - kFocusWidth / 2;
    // With no place the ring goes round the page, drawn one point inside so that half the pen is
    // not cut off at the edge.
    QRectF ring = place_ ? placeRect(*place_).adjusted(-out, -out, out, out)
                         : QRectF(0, 0, 480 * s, 320 * s).adjusted(1, 1, -1, -1);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusWidth));
    painter.setBrush(Qt::NoBrush);
    // Grown by the same distance as the path, which keeps the ring parallel to the tile's corners:
    // at scale 1.5 that is 12 + 4 = 16.
    const qreal radius = 8 * s + out;
    painter.drawRoundedRect(ring, radius, radius);
}

void ScreenCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The parts are child widgets with fixed geometry, so they have to be laid out again when the
    // scale changes.
    refreshAccessibleParts();
}

void ScreenCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Hit hit = hitAt(event->position());
    switch (hit.kind) {
        case Hit::Kind::tile: {
            const QPointF local = event->position() - hit.rect.topLeft();
            const GridCell under = EditorCanvas::targetCell(
                hit.cell, EditorCanvas::SizeF{hit.rect.width(), hit.rect.height()}, local.x(),
                local.y());
            // The cell under the pointer, not the widget's first one, so the arrow keys go on from
            // where the user clicked.
            place_ = Place::cell(under.column, under.row);
            model_.setSelection(Selection::widget(*hit.widgetID));
            setFocus(Qt::MouseFocusReason);
            // Arms a drag: mouseMoveEvent starts it once the pointer has gone far enough from
            // here.
            pressedAt_ = event->position();
            pressedTile_ = hit.widgetID;
            break;
        }
        case Hit::Kind::header:
            place_ = Place{true, place_ ? place_->column : 0, 0};
            model_.setSelection(Selection::header());
            break;
        case Hit::Kind::cell:
            place_ = Place::cell(hit.cell.column, hit.cell.row);
            // Nothing has told the model of the new place yet, so the parts and the ring are
            // renewed by hand before the menu opens.
            refreshAccessibleParts();
            update();
            openAddMenu(hit.cell, hit.rect);
            break;
        case Hit::Kind::page: model_.setSelection(Selection::page()); break;
    }
}

void ScreenCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedTile_ || !(event->buttons() & Qt::LeftButton)) return;
    // pressedAt_ is set together with pressedTile_, so it has a value here. With a start distance
    // of 10, a move by (6, 3) is still a click and one by (6, 4) is a drag.
    if ((event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    const UUID id = *pressedTile_;
    // Cleared first, so that a later move event cannot start a second drag from the same press.
    pressedTile_.reset();
    startDrag(id);
}

void ScreenCanvas::mouseReleaseEvent(QMouseEvent*) { pressedTile_.reset(); }

void ScreenCanvas::beginDrag(const UUID& id) {
    draggingID_ = id;
    model_.setSelection(Selection::widget(id));
}

void ScreenCanvas::startDrag(const UUID& id) {
    beginDrag(id);
    auto* mime = new QMimeData;
    // The text is what lets dragEnterEvent recognise the drag; the widget to move is taken from
    // draggingID_, not read back from it.
    mime->setText(qs(id.uuidString()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Returns only when the drag is over, so dropEvent runs inside this call and needs draggingID_
    // still set.
    drag->exec(Qt::MoveAction);
    // A drag given up outside every cell leaves nothing behind that a later
    // text drop could move.
    draggingID_.reset();
}

void ScreenCanvas::dragEnterEvent(QDragEnterEvent* event) {
    // Any text may enter, because after a refusal here Qt sends no move events. Whether a drop is
    // allowed is decided point by point in dragMoveEvent.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ScreenCanvas::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText() && canDrop(event->position())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ScreenCanvas::dropEvent(QDropEvent* event) {
    const auto target = draggingID_ ? dropTarget(event->position()) : std::nullopt;
    bool moved = false;
    // A target exists only when draggingID_ does, so the dereference holds. The id is cleared
    // afterwards whether or not the move worked.
    if (target) moved = model_.moveWidget(*draggingID_, target->column, target->row);
    draggingID_.reset();
    if (moved) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ScreenCanvas::contextMenuEvent(QContextMenuEvent* event) {
    const Hit hit = hitAt(event->pos());
    if (hit.kind != Hit::Kind::tile) {
        event->ignore();
        return;
    }
    // popup returns at once, so the actions run after this handler and take their own copy of the
    // id.
    const UUID id = *hit.widgetID;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
            [this, id] { model_.duplicateSelection(id); });
    connect(menu->addAction(symbolIcon("trash"), QStringLiteral("Delete")), &QAction::triggered,
            this, [this, id] { model_.deleteWidget(id); });
    menu->popup(event->globalPos());
}

void ScreenCanvas::keyPressEvent(QKeyEvent* event) {
    // Tested before the modifiers, so Delete and Backspace work with Shift or Ctrl held too. They
    // are accepted even when no widget is selected.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
        event->matches(QKeySequence::Delete)) {
        if (const auto* widget = model_.selectedWidget()) model_.deleteWidget(widget->id);
        event->accept();
        return;
    }
    // The keypad flag is masked out because the keypad's arrows and Enter carry it; other modifier
    // combinations go on to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::optional<EditorCanvas::Step> step;
    switch (event->key()) {
        case Qt::Key_Left: step = EditorCanvas::Step::left; break;
        case Qt::Key_Right: step = EditorCanvas::Step::right; break;
        case Qt::Key_Up: step = EditorCanvas::Step::up; break;
        case Qt::Key_Down: step = EditorCanvas::Step::down; break;
        case Qt::Key_Escape:
            // Deselects; with nothing selected Escape goes on to the window.
            if (const auto& selection = model_.selection();
                !selection || selection->kind == Selection::Kind::page) {
                QWidget::keyPressEvent(event);
                return;
            }
            model_.setSelection(Selection::page());
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!place_ || !EditorCanvas::isOnPage(model_, *place_))
                place_ = EditorCanvas::startPlace(model_);
            if (place_) activate(*place_);
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // With no valid place the first arrow key only lands on the start place. When step finds
    // nothing in that direction the place stays, and the key is still accepted.
    if (!place_ || !EditorCanvas::isOnPage(model_, *place_)) {
        if (const auto start = EditorCanvas::startPlace(model_)) moveTo(*start);
    } else if (const auto next = EditorCanvas::step(model_, *place_, *step)) {
        moveTo(*next);
    }
    event->accept();
}

void ScreenCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Lives until the handler returns, so it spans the refresh and the announcement below.
    const CanvasItem::FocusArriving arriving(*this);
    // The place outlives a loss of focus, so coming back returns to it, unless it has since left
    // the page.
    if (!place_ || !EditorCanvas::isOnPage(model_, *place_))
        place_ = EditorCanvas::startPlace(model_);
    refreshAccessibleParts();
    for (CanvasItem* part : parts_)
        if (part->isItemFocused()) part->announceFocusLater();
    update();
}

void ScreenCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // hasFocus is now false, so no part is marked as the keyboard's place any more, though place_
    // itself is kept.
    refreshAccessibleParts();
    update();
}

bool ScreenCanvas::selectAt(const Place& place) {
    if (place.header) {
        model_.setSelection(Selection::header());
    } else if (const auto* widget = model_.widgetCovering({place.column, place.row, 1, 1})) {
        model_.setSelection(Selection::widget(widget->id));
    } else {
        return false;
    }
    return true;
}

void ScreenCanvas::moveTo(const Place& place) {
    place_ = place;
    if (!selectAt(place)) model_.setSelection(Selection::page());
    // From one free cell to the next the selection stays the page.
    refreshAccessibleParts();
    update();
}

void ScreenCanvas::activate(const Place& place) {
    if (selectAt(place)) return;
    const GridCell cell{place.column, place.row, 1, 1};
    // Return on the header or a widget only selects it; just a free cell gets the menu, with its
    // first row active.
    openAddMenu(cell, cellRect(cell), true);
}

void ScreenCanvas::followSelection() {
    if (const auto* widget = model_.selectedWidget()) {
        const GridCell& at = widget->at;
        // For a widget at column 1 spanning two columns, a place in column 2 of its rows stays,
        // while one in column 3 jumps to the widget's first cell. This is what keeps a click or an
        // arrow step inside a wide tile.
        const bool inside = place_ && !place_->header && place_->column >= at.column &&
                            place_->column < at.column + at.columnSpan && place_->row >= at.row &&
                            place_->row < at.row + at.rowSpan;
        if (!inside && EditorCanvas::isOnPage(model_, Place::cell(at.column, at.row)))
            place_ = Place::cell(at.column, at.row);
    } else if (const auto& selection = model_.selection();
               selection && selection->kind == Selection::Kind::header) {
        if (!place_ || !place_->header) place_ = Place{true, place_ ? place_->column : 0, 0};
    }
    // A deleted widget or a changed grid can leave the place off the page; it then starts over, or
    // is none if there is no start.
    if (place_ && !EditorCanvas::isOnPage(model_, *place_)) place_ = EditorCanvas::startPlace(model_);
}

void ScreenCanvas::openAddMenu(const GridCell& cell, const QRectF& rect, bool fromKeyboard) {
    addingAt_ = cell;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(160);
    for (const AddRow& row : kAddRows) {
        QAction* action =
            menu->addAction(symbolIcon(row.symbol), qs(ScreenDocument::kindTitle(row.kind)));
        // The row uses its own copy of the cell, so it does not matter whether the menu hides, and
        // clears addingAt_, before or after the action triggers.
        connect(action, &QAction::triggered, this, [this, cell, kind = row.kind] {
            addingAt_.reset();
            model_.addWidget(kind, cell);
        });
    }
    connect(menu, &QMenu::aboutToHide, this, [this] { addingAt_.reset(); });
    addMenu_ = menu;
    menu->popup(mapToGlobal(rect.bottomLeft().toPoint()));
    // From the keyboard the first row is ready for Return.
    if (fromKeyboard) menu->setActiveAction(menu->actions().constFirst());
}

void ScreenCanvas::modelChanged() {
    // Comes first, because the parts and the focus ring are worked out from place_.
    followSelection();
    refreshAccessibleParts();
    update();
}

void ScreenCanvas::refreshAccessibleParts() {
    struct Part {
        QRectF rect;
        QString name;
        bool selected = false;
        bool atPlace = false;
    };
    std::vector<Part> parts;
    const auto& document = model_.document();
    const auto& selection = model_.selection();
    // True only when place_ has a value; the uses of place_ below depend on being guarded by it.
    const bool keyboard = hasFocus() && place_.has_value();
    if (document && document->header)
        parts.push_back({headerRect(), QStringLiteral("Header"),
                         selection && selection->kind == Selection::Kind::header,
                         keyboard && place_->header});
    if (document && model_.grid()) {
        const auto placeIn = [&](const GridCell& at) {
            return keyboard && !place_->header && place_->column >= at.column &&
                   place_->column < at.column + at.columnSpan && place_->row >= at.row &&
                   place_->row < at.row + at.rowSpan;
        };
        // In reading order: row by row, each from the left, whether a widget
        // or a free cell begins there.
        std::vector<std::pair<GridCell, Part>> cells;
        for (const GridCell& cell : EditorCanvas::freeCells(model_))
            cells.push_back({cell,
                             {cellRect(cell),
                              QStringLiteral("Add a widget in column %1, row %2")
                                  .arg(cell.column + 1)
                                  .arg(cell.row + 1),
                              false, placeIn(cell)}});
        const auto* selected = model_.selectedWidget();
        for (const auto& widget : document->widgets)
            if (const auto rect = tileRect(widget.id))
                cells.push_back({widget.at,
                                 {*rect,
                                  qs(std::string(ScreenDocument::kindTitle(widget.kind)) + " " +
                                     widget.displayName()),
                                  selected && selected->id == widget.id, placeIn(widget.at)}});
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.row, a.first.column) < std::pair(b.first.row, b.first.column);
        });
        for (auto& cell : cells) parts.push_back(std::move(cell.second));
    }
    while (parts_.size() < parts.size()) {
        auto* part = new CanvasItem(this);
        // Drawn by the canvas, which also takes every click and drop.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        part->setFocusPolicy(Qt::NoFocus);
        parts_.push_back(part);
    }
    for (size_t i = 0; i < parts_.size(); ++i) {
        CanvasItem* part = parts_[i];
        if (i >= parts.size()) {
            part->setItemState(false, false);
            part->hide();
            continue;
        }
        part->setGeometry(parts[i].rect.toRect());
        // A part that now stands for something else is announced afresh.
        if (part->accessibleName() != parts[i].name) part->setItemState(false, false);
        part->setAccessibleName(parts[i].name);
        part->setItemState(parts[i].selected, parts[i].atPlace);
        part->show();
    }
}

}  // namespace tarn
