/*
 * Lays tiles out in a grid and turns clicks, keys and focus into reads and writes of one selection
 * binding. setButtons() matches tiles to keys and numbers them, then refreshSelection() and
 * layoutTiles() bring marks and places up to date. Clicks, arrow keys and arriving focus change
 * the selection through select(), which writes the binding and then redraws from what it reads
 * back. All sizes come from geometry(), so the height reported for a width agrees with where the
 * tiles are put.
 */
#include "views/key_canvas.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <algorithm>
#include <map>

#include "pages/home_grid_geometry.h"
#include "views/key_tile.h"

namespace tarn {
namespace {

constexpr int kColumns = HomeGridGeometry::columns;
// Tiles keep the device key's proportions.
constexpr int kTileWidth = HomeGridGeometry::keyWidth;
constexpr int kTileHeight = HomeGridGeometry::keyHeight;

// Rounds up, so a part-filled row counts: with four columns, 5 keys give (5 + 3) / 4 = 2 rows, and
// no keys give 0.
int rowsOf(size_t count) { return static_cast<int>((count + kColumns - 1) / kColumns); }

}  // namespace

KeyCanvas::KeyCanvas(Binding<std::optional<size_t>> selection, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A click on a tile, which takes no focus itself, gives it here.
    setFocusPolicy(Qt::StrongFocus);
    CanvasItem::markCanvas(*this);
    setAccessibleName(QStringLiteral("Keys"));
}

void KeyCanvas::setButtons(const std::vector<MacroButton>& buttons) {
    std::map<UUID, KeyTile*> byID;
    for (KeyTile* tile : tiles_) byID.emplace(tile->button().id, tile);
    std::vector<KeyTile*> tiles;
    for (size_t p = 0; p < buttons.size(); ++p) {
        KeyTile* tile = nullptr;
        if (auto it = byID.find(buttons[p].id); it != byID.end()) {
            tile = it->second;
            // Taken tiles leave the map, so what remains after the loop is the tiles whose keys
            // are gone.
            byID.erase(it);
        } else {
            tile = new KeyTile(this);
            connect(tile, &KeyTile::picked, this, [this](size_t position) { select(position); });
            connect(tile, &KeyTile::swapped, this, &KeyCanvas::swapped);
            tile->show();
        }
        tile->setPosition(p, buttons.size());
        tile->setButton(buttons[p]);
        tiles.push_back(tile);
    }
    // A tile may be leaving from inside its own event handler.
    for (auto& [id, tile] : byID) {
        tile->hide();
        tile->deleteLater();
    }
    // Compared before tiles_ is replaced. The height depends on the number of rows alone, so a
    // swap asks the parent for no new layout.
    const bool rowsChanged = rowsOf(tiles.size()) != rowsOf(tiles_.size());
    tiles_ = std::move(tiles);
    refreshSelection();
    layoutTiles();
    if (rowsChanged) updateGeometry();
}

void KeyCanvas::refreshSelection() {
    const std::optional<size_t> selected = selectedPosition();
    for (size_t p = 0; p < tiles_.size(); ++p) {
        // Comparing the optional itself means that no selection, or one past the last tile, marks
        // no tile.
        tiles_[p]->setSelected(selected == p);
        tiles_[p]->setFocusShown(selected == p && hasFocus());
    }
}

std::optional<size_t> KeyCanvas::selectedPosition() const {
    return selection_.get ? selection_.get() : std::nullopt;
}

void KeyCanvas::select(size_t position) {
    // Without a setter the choice is dropped, and the tiles go on showing what the binding reads.
    if (selection_.set) selection_.set(position);
    refreshSelection();
}

void KeyCanvas::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out so that the keypad's arrows and Enter work too. A key held
    // with Ctrl, Shift or the like goes to the base class, which leaves it for the parent.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || tiles_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::optional<size_t> selected = selectedPosition();
    std::optional<KeyMove> move;
    switch (event->key()) {
        case Qt::Key_Left: move = KeyMove::left; break;
        case Qt::Key_Right: move = KeyMove::right; break;
        case Qt::Key_Up: move = KeyMove::up; break;
        case Qt::Key_Down: move = KeyMove::down; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            select(selected && *selected < tiles_.size() ? *selected : 0);
            event->accept();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (selected && *selected < tiles_.size()) Q_EMIT deleteRequested(*selected);
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // With no selection, or one left past the end by a shorter grid, an arrow starts at the first
    // key. A move without a target changes nothing, but is still accepted.
    if (!selected || *selected >= tiles_.size()) {
        select(0);
    } else if (const auto to = KeyGridMoves{tiles_.size()}.target(*selected, *move)) {
        select(*to);
    }
    event->accept();
}

void KeyCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const CanvasItem::FocusArriving arriving(*this);
    // As a grid does: focus arriving with nothing selected takes the first key.
    const std::optional<size_t> selected = selectedPosition();
    if (!selected && !tiles_.empty())
        select(0);
    else
        refreshSelection();
    // Read again because select() may just have changed it, and checked because the binding may
    // name a position past the end.
    if (const auto now = selectedPosition(); now && *now < tiles_.size())
        tiles_[*now]->announceFocusLater();
}

void KeyCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    refreshSelection();
}

// Widths are whole pixels. With four columns and a grid 690 wide, (690 - 24) / 4 gives 166, the
// columns and gaps use 688, and the rest goes to the sides. The left edge never falls below the
// tile margin, even when the canvas is too narrow for the smallest columns.
KeyCanvas::Geometry KeyCanvas::geometry(int width) const {
    const int m = KeyTile::kMargin;
    const int gridWidth = std::clamp(width - 2 * m, 0, kMaxWidth);
    const int columnWidth =
        std::max(kMinColumnWidth, (gridWidth - (kColumns - 1) * kSpacing) / kColumns);
    const int used = kColumns * columnWidth + (kColumns - 1) * kSpacing;
    // Multiplied before dividing, so whole-number division does not lose the proportions.
    return {std::max(m, (width - used) / 2), columnWidth,
            columnWidth * kTileHeight / kTileWidth};
}

QRect KeyCanvas::tileRect(size_t position) const {
    const Geometry g = geometry(width());
    const int column = static_cast<int>(position % kColumns);
    const int row = static_cast<int>(position / kColumns);
    return QRect(g.left + column * (g.columnWidth + kSpacing),
                 KeyTile::kMargin + row * (g.tileHeight + kSpacing), g.columnWidth, g.tileHeight);
}

void KeyCanvas::layoutTiles() {
    const int m = KeyTile::kMargin;
    // A tile's widget reaches one margin past the tile's edge on each side, which leaves room for
    // the ring.
    for (size_t p = 0; p < tiles_.size(); ++p)
        tiles_[p]->setGeometry(tileRect(p).adjusted(-m, -m, m, m));
}

int KeyCanvas::heightForWidth(int width) const {
    const int rows = rowsOf(tiles_.size());
    if (rows == 0) return 0;
    return 2 * KeyTile::kMargin + rows * geometry(width).tileHeight + (rows - 1) * kSpacing;
}

QSize KeyCanvas::sizeHint() const {
    const int width = kMaxWidth + 2 * KeyTile::kMargin;
    return {width, heightForWidth(width)};
}

// Four columns of 10 and three gaps of 8 make 64, plus the margins.
QSize KeyCanvas::minimumSizeHint() const {
    const int width = kColumns * kMinColumnWidth + (kColumns - 1) * kSpacing + 2 * KeyTile::kMargin;
    return {width, heightForWidth(width)};
}

void KeyCanvas::resizeEvent(QResizeEvent*) { layoutTiles(); }

}  // namespace tarn
