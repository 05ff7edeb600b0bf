/*
 * Feeds clicks, key presses and drag events to a ScreenCanvas and checks what comes out in the
 * shared editor model: the selection, the document and the undo name. SetUp gives each test the
 * demo screen, whose widgets are the bar at index 0, the button at 1 and the card at 2. Tiles,
 * free cells and the header are hit through the canvas's own rectangles, so the tests follow its
 * layout.
 */
#include "views/screen_canvas.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "screen_canvas_fixture.h"
#include "support/pane_fixture.h"

namespace tarn {
namespace {

using Selection = ScreenEditorModel::Selection;

class ScreenCanvasEvents : public ScreenCanvasFixture {
protected:
    void SetUp() override {
        // The application object must exist before makeCanvas builds a QWidget.
        paneApplication();
        makeCanvas();
    }
    void click(const QPointF& point) {
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, point.toPoint());
    }
    // Offers the dragged text at the point: whether the move is allowed.
    bool dragOver(const QPointF& point) {
        // The text is arbitrary: what may be dropped depends on beginDrag, not on the dragged
        // data.
        QMimeData mime;
        mime.setText("anything");
        // Qt passes a move to the widget that accepted the enter, so the enter has to go first.
        QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas.get(), &enter);
        QDragMoveEvent event(point.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
    // Call dragOver first: its enter event is what makes the canvas Qt's drop target.
    bool drop(const QPointF& point) {
        QMimeData mime;
        mime.setText("anything");
        QDropEvent event(point, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas.get(), &event);
        return event.isAccepted();
    }
};

TEST_F(ScreenCanvasEvents, ClicksSelect) {
    canvas->show();
    canvas->activateWindow();
    // A widget has focus only in the active window, so hasFocus below would fail without this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(canvas.get()));
    click(canvas->tileRect(idAt(1))->center());
    EXPECT_EQ(model->selection(), Selection::widget(idAt(1)));
    EXPECT_TRUE(canvas->hasFocus());
    click(QPointF(360, 10));  // the status band passes the click to the page
    EXPECT_EQ(model->selection(), Selection::page());
}

TEST_F(ScreenCanvasEvents, DropsMoveOnlyTheDraggedWidget) {
    const QPointF freeCell = canvas->cellRect({2, 1, 1, 1}).center();
    EXPECT_FALSE(dragOver(freeCell));  // nothing dragged
    EXPECT_FALSE(drop(freeCell));

    canvas->beginDrag(idAt(2));
    EXPECT_EQ(model->selection(), Selection::widget(idAt(2)));
    const QPointF ownCell = canvas->tileRect(idAt(2))->center();
    EXPECT_FALSE(dragOver(ownCell));
    const std::string before = document().jsonText();
    // A refused drop still ends the drag, hence the second beginDrag below.
    EXPECT_FALSE(drop(ownCell));
    EXPECT_EQ(document().jsonText(), before);
    EXPECT_FALSE(canvas->draggingID());

    canvas->beginDrag(idAt(2));
    EXPECT_TRUE(dragOver(freeCell));
    EXPECT_TRUE(drop(freeCell));
    EXPECT_EQ(widgetAt(2).at, (GridCell{2, 1, 1, 1}));
    EXPECT_FALSE(canvas->draggingID());
    EXPECT_EQ(undo->undoActionName(), "Move Card");
}

TEST_F(ScreenCanvasEvents, AddMenuOfAFreeCell) {
    const GridCell cell{1, 1, 1, 1};
    click(canvas->cellRect(cell).center());
    ASSERT_TRUE(canvas->addMenu());
    EXPECT_EQ(canvas->addingAt(), cell);
    EXPECT_EQ(canvas->addMenu()->width(), 160);
    QStringList titles;
    QAction* bar = nullptr;
    for (QAction* action : canvas->addMenu()->actions()) {
        titles << action->text();
        if (action->text() == "Bar") bar = action;
    }
    EXPECT_EQ(titles, QStringList({"Card", "Button", "Bar", "Sparkline", "Text"}));
    ASSERT_TRUE(bar);
    bar->trigger();
    EXPECT_FALSE(canvas->addingAt());
    // The demo's three widgets plus the new one, which is appended at index 3.
    ASSERT_EQ(document().widgets.size(), 4u);
    EXPECT_EQ(widgetAt(3).kind, ScreenDocument::Kind::bar);
    EXPECT_EQ(widgetAt(3).at, cell);
}

TEST_F(ScreenCanvasEvents, DeleteKeyDeletesOnlyASelectedWidget) {
    // The demo has no header, so this test loads a screen with one and builds a new canvas over
    // it.
    open(R"({"title": "Demo", "header": {"title": "Top"}, "grid": {"cols": 2, "rows": 1},
             "widgets": [{"type": "card", "at": [0, 0], "value": "1"}]})");
    canvas = std::make_unique<ScreenCanvas>(*model);
    canvas->resize(720, 480);
    click(canvas->headerRect().center());
    EXPECT_EQ(model->selection(), Selection::header());
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    EXPECT_EQ(document().widgets.size(), 1u);

    click(canvas->tileRect(idAt(0))->center());
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    EXPECT_TRUE(document().widgets.empty());
    EXPECT_EQ(model->selection(), Selection::page());
}

TEST_F(ScreenCanvasEvents, EscapeDeselectsAndOtherwiseGoesOnToTheWindow) {
    click(canvas->tileRect(idAt(0))->center());
    ASSERT_EQ(model->selection(), Selection::widget(idAt(0)));
    // Sent by hand rather than with QTest::keyClick, so that the accepted flag can be read
    // afterwards.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas.get(), &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_EQ(model->selection(), Selection::page());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas.get(), &again);
    // With the page already selected Escape has nothing to undo here; left unaccepted, it can
    // travel on to a parent.
    EXPECT_FALSE(again.isAccepted());
}

TEST_F(ScreenCanvasEvents, PartsCarryAccessibleNames) {
    QStringList names;
    // The canvas is never shown here; isVisibleTo asks whether a part would be visible if it were.
    for (QWidget* part : canvas->findChildren<QWidget*>())
        if (part->isVisibleTo(canvas.get())) names << part->accessibleName();
    EXPECT_TRUE(names.contains("Card “CPU”")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Bar the bar in column 1, row 1")) << names.join(" | ").toStdString();
    // Names count from 1, so this is the free cell {2, 1}.
    EXPECT_TRUE(names.contains("Add a widget in column 3, row 2"));
}

}  // namespace
}  // namespace tarn
