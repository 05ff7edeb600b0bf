// The key canvas over the real profile store and undo history, offscreen.
#include "views/key_canvas.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include "base/undo_manager.h"
#include "support/open_context_menu.h"
#include "support/pane_fixture.h"
#include "views/key_tile.h"

namespace tarn {
namespace {

// Runs the canvas in the same loop as the pane: a drop or a move item emits swapped, the store
// swaps the two keys and records the undo, and show() hands the new grid back to the canvas. The
// selection lives here, outside the canvas, which reads and writes it through a binding.
class KeyCanvasTest : public ::testing::Test {
protected:
    KeyCanvasTest() {
        QObject::connect(&canvas, &KeyCanvas::swapped, [this](size_t from, size_t to) {
            pane.profiles().swapKeys(from, to);
            show();
        });
        // The margin on each side comes on top of the greatest width, so the tiles reach their
        // full size, which the layout test below relies on.
        canvas.resize(KeyCanvas::kMaxWidth + 2 * KeyTile::kMargin, 400);
        show();
    }
    const MacroGrid& grid() {
        const MacroProfile& profile = pane.profiles().activeProfile();
        return profile.grids[profile.currentGrid];
    }
    // What the pane does when the store changes.
    void show() { canvas.setButtons(grid()); }
    // Copies the ids in grid order. An id stays with its key when the key moves, so comparing two
    // such lists shows exactly which keys changed places.
    std::vector<UUID> ids() {
        std::vector<UUID> out;
        for (const MacroButton& b : grid()) out.push_back(b.id);
        return out;
    }
    // Drops text on the tile at a position and tells whether the tile accepted it. A drop event
    // starts out ignored, so false means that the tile refused it. The cast to QObject is there
    // because QWidget makes event() protected; the call is virtual and still reaches the tile.
    bool drop(size_t position, const QString& text) {
        QMimeData mime;
        mime.setText(text);
        KeyTile& tile = canvas.tile(position);
        QDropEvent event(QPointF(tile.rect().center()), Qt::MoveAction, &mime, Qt::LeftButton,
                         Qt::NoModifier);
        // Straight to the tile: the application passes drops only during a drag of its own.
        static_cast<QObject&>(tile).event(&event);
        return event.isAccepted();
    }

    PaneFixture pane;
    // Declared before canvas, whose binding reads and writes it, so it exists before the canvas
    // and outlasts it.
    std::optional<size_t> selection = 0;
    KeyCanvas canvas{
        {[this] { return selection; }, [this](std::optional<size_t> p) { selection = p; }}};
};

TEST_F(KeyCanvasTest, DropSwapsSelectsAndUndoesAsOneMoveKey) {
    const std::vector<UUID> before = ids();
    // Kept to compare addresses later: a swap must move the existing tiles to their new places,
    // not just repaint two tiles that stay put.
    KeyTile* second = &canvas.tile(2);
    KeyTile* seventh = &canvas.tile(7);

    // The text names the position dragged from and the tile is the target, so the key at 2 goes to
    // 7 and the one at 7 to 2. The selection follows the dropped key from 0 to 7.
    EXPECT_TRUE(drop(7, "2"));
    std::vector<UUID> swapped = before;
    std::swap(swapped[2], swapped[7]);
    EXPECT_EQ(ids(), swapped);
    EXPECT_EQ(selection, 7u);
    EXPECT_TRUE(canvas.tile(7).isSelected());
    EXPECT_FALSE(canvas.tile(0).isSelected());
    // The two tiles moved with their keys.
    EXPECT_EQ(&canvas.tile(7), second);
    EXPECT_EQ(&canvas.tile(2), seventh);
    EXPECT_EQ(canvas.tile(7).position(), 7u);
    EXPECT_TRUE(canvas.tileRect(7).contains(canvas.tile(7).geometry().center()));

    EXPECT_EQ(pane.undo()->undoActionName(), "Move Key");
    pane.undo()->undo();
    // One undo was enough, so the swap is a single step and selecting the tile adds none of its
    // own.
    EXPECT_FALSE(pane.undo()->canUndo());
    EXPECT_EQ(ids(), before);
}

TEST_F(KeyCanvasTest, RefusedDropsChangeNothing) {
    const std::vector<UUID> before = ids();
    // In turn: the tile's own position, one past the last of the twelve, a negative number, a
    // number with a letter after it, one with a space before it, and no text.
    for (const char* text : {"7", "12", "-1", "5a", " 5", ""}) {
        EXPECT_FALSE(drop(7, QString::fromUtf8(text))) << text;
        EXPECT_EQ(ids(), before) << text;
        EXPECT_EQ(selection, 0u) << text;
    }
    EXPECT_FALSE(pane.undo()->canUndo());
    // Text from elsewhere that names a position is a move like any other.
    EXPECT_TRUE(drop(0, "+5"));
    EXPECT_EQ(ids()[0], before[5]);
    EXPECT_EQ(selection, 0u);
}

TEST_F(KeyCanvasTest, MoveItemsSwapAndKeepTheSelection) {
    selection = 5;
    // The selection was set directly and not through a click, so the canvas has to be told to read
    // it again.
    canvas.refreshSelection();
    const std::vector<UUID> before = ids();
    KeyTile& tile = canvas.tile(5);
    tile.moveAction(KeyMove::left).trigger();
    EXPECT_EQ(ids()[4], before[5]);
    EXPECT_EQ(ids()[5], before[4]);
    // Unlike a drop, a move item leaves the selected position alone. Position 5 stays selected
    // although its key is now at 4.
    EXPECT_EQ(selection, 5u);
    EXPECT_EQ(pane.undo()->undoActionName(), "Move Key");
    // The tile went with its key and its menu follows its new place.
    EXPECT_EQ(&canvas.tile(4), &tile);
    // Position 4 starts the second row of four, so there is nothing to its left. Position 11 is in
    // the last row, so it can't go down.
    EXPECT_FALSE(tile.moveAction(KeyMove::left).isEnabled());
    EXPECT_TRUE(tile.moveAction(KeyMove::right).isEnabled());
    EXPECT_FALSE(canvas.tile(11).moveAction(KeyMove::down).isEnabled());
}

TEST_F(KeyCanvasTest, ATileCanGoWhileItsMenuIsOpen) {
    // A QPointer becomes null when its object is destroyed, so the test can ask about the tile and
    // its menu afterwards without touching freed memory.
    QPointer<KeyTile> tile = &canvas.tile(5);
    // The key's tile goes, as when the front app switches the profile.
    auto replaceKey = [this] {
        MacroProfile edited = pane.profiles().activeProfile();
        edited.grids[edited.currentGrid][5] = MacroButton::blank();
        pane.profiles().applyEdit(edited, "Clear Key");
        show();
        // Tiles and menus given to deleteLater() wait for this event. Sending it at once makes
        // them go while the menu is still open, the moment this test is about.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QPointer<QMenu> menu = openContextMenu(*tile, replaceKey);
    ASSERT_FALSE(menu.isNull());
    EXPECT_EQ(menu->actions().size(), 4);
    replaceKey();
    EXPECT_TRUE(tile.isNull());
    EXPECT_TRUE(menu.isNull());
}

TEST_F(KeyCanvasTest, AClickSelectsOneTile) {
    KeyTile& tile = canvas.tile(6);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    EXPECT_EQ(selection, 6u);
    // A second click on the selected tile must keep it selected; the click is no toggle.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    EXPECT_EQ(selection, 6u);
    for (size_t p = 0; p < canvas.count(); ++p) EXPECT_EQ(canvas.tile(p).isSelected(), p == 6) << p;
    // The ring's margin is not the tile.
    QTest::mouseClick(&canvas.tile(1), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(selection, 6u);
}

TEST_F(KeyCanvasTest, TilesNameThemselvesAndFitTheColumns) {
    MacroProfile edited = pane.profiles().activeProfile();
    edited.grids[edited.currentGrid][2].label = "Mute";
    edited.grids[edited.currentGrid][2].action = MacroAction::media(MediaKey::mute);
    edited.grids[edited.currentGrid][0] = MacroButton::blank();
    edited.grids[edited.currentGrid][0].label = "Kept";
    pane.profiles().applyEdit(edited, "Edit Label");
    show();
    // Positions count from 0 and spoken slots from 1. The blank key at position 0 is read as empty
    // although it has a label.
    EXPECT_EQ(canvas.tile(2).accessibleName(), "Mute, slot 3");
    EXPECT_EQ(canvas.tile(0).accessibleName(), "Empty slot 1");
    EXPECT_TRUE(canvas.tile(0).look().isEmpty);

    // Tiles are 168 wide with gaps of 8, so a column is 176 and a row 117 + 8 = 125. The height
    // for 704 is two margins of 4, three rows of 117 and two gaps of 8, or 375.
    EXPECT_EQ(canvas.tileRect(0), QRect(4, 4, 168, 117));
    EXPECT_EQ(canvas.tileRect(5), QRect(4 + 176, 4 + 125, 168, 117));
    EXPECT_EQ(canvas.heightForWidth(704), 8 + 3 * 117 + 16);
    // Narrower: four columns still, the tiles keep 110 : 77.
    canvas.resize(364, 300);
    // Of 364, 8 go to the margins and 24 to the three gaps, which leaves 332, or 83 for each tile.
    // 83 × 77 / 110 is 58.1, cut to 58.
    EXPECT_EQ(canvas.tileRect(1), QRect(4 + 91, 4, 83, 58));
    const QImage preview = canvas.tile(3).dragImage();
    // The image is measured in device pixels, so the expected size grows with the screen's scale.
    EXPECT_EQ(preview.size(), QSize(110, 77) * preview.devicePixelRatio());
}

}  // namespace
}  // namespace tarn
