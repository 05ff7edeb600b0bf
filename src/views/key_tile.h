#pragma once
// One key of the macro editor drawn as the device draws it (KeyTileLook
// decides the colours, label and badge), with the selection ring. The widget
// reaches a few points beyond the tile on every side for the ring; clicks,
// drags and drops count only inside the tile's rounded shape. A click
// selects the tile's position, a drag offers the position as plain text, and
// a drop of text naming another position swaps the two keys. A screen reader
// reads it as an item of the grid, its warning badge as its description.
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "macros/key_tile_look.h"
#include "macros/macro_profile.h"
#include "views/canvas_item.h"

class QAction;

namespace tarn {

// The image a key shows, found once per change of the key: an app's icon is
// looked up and scaled here, not on every paint.
struct KeyTileImage {
    KeyImageKind kind = KeyImageKind::none;
    QImage appIcon;
    QString emoji;
    std::optional<DeviceIcon> icon;

    static KeyTileImage of(const MacroButton& button);
};

// Draws a tile into `tile` (the tile's own edge; the ring lies outside it).
void paintKeyTile(QPainter& painter, const QRectF& tile, const KeyTileLook& look,
                  const KeyTileImage& image, bool selected, const QPalette& palette);

class KeyTile : public CanvasItem {
    Q_OBJECT

public:
    // Room around the tile for the selection ring.
    static constexpr int kMargin = 4;

    explicit KeyTile(QWidget* parent = nullptr);

    void setButton(const MacroButton& button);
    const MacroButton& button() const { return button_; }
    void setPosition(size_t position, size_t keyCount);
    size_t position() const { return position_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The canvas has focus and this tile is its place: a ring inside the edge.
    void setFocusShown(bool shown);
    bool isFocusShown() const { return focusShown_; }
    const KeyTileLook& look() const { return look_; }

    QRect tileRect() const;
    // "Move Left", "Move Right", "Move Up", "Move Down", enabled by position.
    QAction& moveAction(KeyMove move) const { return *moves_[static_cast<size_t>(move)]; }
    // The drag preview: the tile unselected at the device key's size.
    QImage dragImage() const;

Q_SIGNALS:
    // A click or a drop picks this tile's position.
    void picked(size_t position);
    // A move action or a drop exchanges two keys.
    void swapped(size_t from, size_t to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool hits(const QPointF& point) const;
    void refreshMoves();
    void startDrag();

    MacroButton button_;
    KeyTileLook look_;
    KeyTileImage image_;
    bool imageFound_ = false;
    size_t position_ = 0;
    size_t keyCount_ = 0;
    bool selected_ = false;
    bool focusShown_ = false;
    std::optional<QPoint> pressedAt_;
    std::array<QAction*, 4> moves_{};
};

}  // namespace tarn
