#pragma once
// The keys of one grid as tiles in four columns, 8 points apart, at most 696
// points wide and centred. Each key keeps its tile while it moves: tiles are
// found again by the key's id, so a swap moves two tiles instead of making
// new ones. The canvas keeps no state: it reads the selection through its
// binding, writes it on a click or a drop, and asks its owner to exchange
// keys (swapped); the host hands it the changed keys (setButtons) and tells
// it when the selection changed by other means (refreshSelection). From the
// keyboard it works as a grid: while it has focus the selected tile shows a
// focus ring, the arrow keys move the selection, Return or Space selects as
// a click does, and Delete asks to clear the selected key (deleteRequested).
// A screen reader reads it as a list of its tiles (see CanvasItem).
#include <QWidget>
#include <optional>
#include <vector>

#include "macros/macro_profile.h"
#include "views/binding.h"

namespace tarn {

class KeyTile;

class KeyCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 696;
    static constexpr int kSpacing = 8;
    static constexpr int kMinColumnWidth = 10;

    explicit KeyCanvas(Binding<std::optional<size_t>> selection, QWidget* parent = nullptr);

    void setButtons(const std::vector<MacroButton>& buttons);
    void refreshSelection();

    size_t count() const { return tiles_.size(); }
    KeyTile& tile(size_t position) const { return *tiles_.at(position); }
    // Where the tile's own edge lies in the canvas (the ring lies outside).
    QRect tileRect(size_t position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // A move action or a drop on a tile asks to exchange two keys.
    void swapped(size_t from, size_t to);
    // Delete was pressed with this position selected.
    void deleteRequested(size_t position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::optional<size_t> selectedPosition() const;
    struct Geometry {
        int left, columnWidth, tileHeight;
    };
    Geometry geometry(int width) const;
    void layoutTiles();
    void select(size_t position);

    Binding<std::optional<size_t>> selection_;
    std::vector<KeyTile*> tiles_;
};

}  // namespace tarn
