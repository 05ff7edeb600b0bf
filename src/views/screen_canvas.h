#pragma once
// The screen editor's canvas: the device's 480 x 320 page drawn at the width
// it is given (3 : 2, at most 720 points), with the page background, the two
// bands the device draws itself, the header, a dashed cell for every free
// grid cell and a tile per widget previewing it against the screen's values.
// A click selects, a free cell opens the add menu, a tile drags onto other
// cells and tiles, its context menu duplicates or deletes it, and Delete
// deletes the selected widget while the canvas has focus. From the keyboard
// it works as a grid: a ring shows its place while it has focus, the arrow
// keys move the place and the selection with it, Return or Space clicks what
// is there. Every change goes through the model; the canvas keeps only the
// drag, the open menu and the keyboard's place. A screen reader reads it as a
// list of the header, the widgets and the free cells (see CanvasItem).
// Redraws on the model's changes and on new values.
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "base/signal.h"
#include "base/uuid.h"
#include "editor/editor_canvas.h"
#include "screens/screen_grid.h"
#include "screens/template.h"

namespace tarn {

class CanvasItem;
class ScreenDataSources;
class ScreenEditorModel;

class ScreenCanvas : public QWidget {
public:
    static constexpr int kMaxWidth = 720;

    explicit ScreenCanvas(ScreenEditorModel& model, QWidget* parent = nullptr);
    ~ScreenCanvas() override;

    void setValues(Template::Values values);
    // Follows the screen's preview values in the sources until the canvas goes.
    void followValues(ScreenDataSources& sources, std::string screenID);
    const Template::Values& values() const { return values_; }

    // Points per device pixel: the page fills the width, unless the canvas
    // was given less than two thirds of it in height.
    double scale() const;
    // Where a widget's tile or a free cell lies on the canvas, in points.
    std::optional<QRectF> tileRect(const UUID& id) const;
    QRectF cellRect(const GridCell& cell) const;
    QRectF headerRect() const;

    // A tile's drag starts: only this widget may be dropped until the drag ends.
    void beginDrag(const UUID& id);
    const std::optional<UUID>& draggingID() const { return draggingID_; }
    const std::optional<GridCell>& addingAt() const { return addingAt_; }
    // The open add menu, or null.
    QMenu* addMenu() const { return addMenu_; }
    // Where the keyboard is; none until the canvas first has focus.
    const std::optional<EditorCanvas::Place>& place() const { return place_; }
    // What the focus ring surrounds: the header, the tile over the place or its free cell.
    QRectF placeRect(const EditorCanvas::Place& place) const;

    QSize sizeHint() const override { return {kMaxWidth, kMaxWidth * 2 / 3}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 2 / 3; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What lies under a point, topmost first: a tile, the header, a free cell
    // or the page (the bands take no clicks).
    struct Hit {
        enum class Kind { page, header, cell, tile } kind = Kind::page;
        GridCell cell;
        std::optional<UUID> widgetID;
        QRectF rect;
    };
    Hit hitAt(const QPointF& point) const;
    // The 1 x 1 cell a drop at the point aims at; none off every cell and tile.
    std::optional<GridCell> dropTarget(const QPointF& point) const;
    bool canDrop(const QPointF& point) const;
    void openAddMenu(const GridCell& cell, const QRectF& rect, bool fromKeyboard = false);
    // Selects the header or the widget at the place; false on a free cell.
    bool selectAt(const EditorCanvas::Place& place);
    // Moves the keyboard's place there and selects what lies there.
    void moveTo(const EditorCanvas::Place& place);
    // Clicks what lies at the place, as the pointer would.
    void activate(const EditorCanvas::Place& place);
    void followSelection();
    void startDrag(const UUID& id);
    void modelChanged();
    void refreshAccessibleParts();

    ScreenEditorModel& model_;
    Template::Values values_;
    std::optional<UUID> draggingID_;
    std::optional<GridCell> addingAt_;
    QPointer<QMenu> addMenu_;
    std::optional<QPointF> pressedAt_;
    std::optional<UUID> pressedTile_;
    std::optional<EditorCanvas::Place> place_;
    // Named stand-ins for the drawn parts, so that assistive tools can find them.
    std::vector<CanvasItem*> parts_;
    Connection modelConnection_;
    Connection valuesConnection_;
};

}  // namespace tarn
