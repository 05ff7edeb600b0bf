// The keys pane and the screen editor without a mouse: the real app with the
// emulated device, driven by the keys a person presses (Tab, the arrows,
// Return, Space, Delete), each sent where the keyboard focus is.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>

#include "app/main_window.h"
#include "app/tarn_app.h"
#include "base/undo_manager.h"
#include "device/device_manager.h"
#include "editor/screen_editor_model.h"
#include "macros/profile_store.h"
#include "screens/custom_screen_store.h"
#include "support/window_geometry_checks.h"
#include "views/action_editor.h"
#include "views/custom_screen_files_form.h"
#include "views/custom_screens_view.h"
#include "views/icon_picker.h"
#include "views/inspector_toggle.h"
#include "views/key_canvas.h"
#include "views/key_inspector.h"
#include "views/key_monitor.h"
#include "views/key_tile.h"
#include "views/macros_view.h"
#include "views/page_inspector.h"
#include "views/screen_canvas.h"
#include "views/screen_editor_view.h"
#include "views/screen_file_row.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"
#include "views/widget_inspector.h"
#include "window_walk.h"

namespace tarn {
namespace {

using Place = EditorCanvas::Place;
using Selection = ScreenEditorModel::Selection;

class KeyboardWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session.start(false), "");
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    MainWindow& window() { return session.app().mainWindow(); }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // A key pressed where the focus is (or in the open menu).
    static void press(Qt::Key key) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = focus();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key);
        WindowWalk::runFor(0);
    }
    // Tabs from the sidebar until the widget has the focus: whether it got it.
    static bool tabFromSidebarTo(QWidget& widget, QListWidget& sidebar) {
        sidebar.setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 60 && focus() != &widget; ++i) QTest::keyClick(focus(), Qt::Key_Tab);
        return focus() == &widget;
    }
    // The stops of one round of Tab from where the focus is.
    static std::vector<QWidget*> tabRound() {
        std::vector<QWidget*> stops{focus()};
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            if (focus() == stops.front()) break;
            stops.push_back(focus());
        }
        return stops;
    }
    static bool contains(const std::vector<QWidget*>& stops, const QWidget* widget) {
        return std::find(stops.begin(), stops.end(), widget) != stops.end();
    }

    WalkedApp session;
};

TEST_F(KeyboardWalkTest, MacrosKeysArePickedMovedAndClearedFromTheKeyboard) {
    auto& macros = static_cast<MacrosView&>(window().pane(SidebarItem::macros));
    KeyCanvas& canvas = macros.canvas();
    ProfileStore& store = session.app().deviceManager().profiles();
    auto key = [&](size_t index) {
        const MacroProfile& profile = store.activeProfile();
        return profile.grids[profile.currentGrid][index];
    };
    ASSERT_EQ(macros.selection(), 0u);
    ASSERT_TRUE(tabFromSidebarTo(canvas, window().sidebar()));
    EXPECT_TRUE(canvas.tile(0).isFocusShown());

    // Right, down, left, up, and the edges stop the selection; the
    // inspector follows.
    struct Move {
        Qt::Key key;
        size_t selected;
    };
    for (const Move& move : {Move{Qt::Key_Right, 1}, Move{Qt::Key_Down, 5}, Move{Qt::Key_Left, 4},
                             Move{Qt::Key_Up, 0}, Move{Qt::Key_Up, 0}, Move{Qt::Key_Left, 0},
                             Move{Qt::Key_Down, 4}, Move{Qt::Key_Down, 8}, Move{Qt::Key_Down, 8}}) {
        press(move.key);
        ASSERT_EQ(macros.selection(), move.selected);
        ASSERT_TRUE(macros.keyInspector());
        EXPECT_EQ(macros.keyInspector()->index(), move.selected);
        EXPECT_TRUE(canvas.tile(move.selected).isFocusShown());
        EXPECT_EQ(focus(), &canvas);
    }
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Space);
    EXPECT_EQ(macros.selection(), 0u);

    // Delete clears a key as Clear Key does; an empty key stays as it is.
    ASSERT_NE(key(0).action.kind(), MacroAction::Kind::unassigned);
    press(Qt::Key_Delete);
    EXPECT_EQ(key(0).action.kind(), MacroAction::Kind::unassigned);
    EXPECT_EQ(store.undoManager()->undoActionName(), "Clear Key");
    const UUID blank = key(0).id;
    press(Qt::Key_Delete);
    EXPECT_EQ(key(0).id, blank);

    // Tab leaves the grid, and its ring goes.
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), &canvas);
    EXPECT_FALSE(canvas.tile(0).isFocusShown());

    // Clear Key, reached by Tab, leaves the keyboard on the key it cleared.
    canvas.setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    ASSERT_NE(key(1).action.kind(), MacroAction::Kind::unassigned);
    QPushButton& clear = macros.keyInspector()->clearKeyButton();
    for (int i = 0; i < 60 && focus() != &clear; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(focus(), &clear);
    press(Qt::Key_Space);
    EXPECT_EQ(key(1).action.kind(), MacroAction::Kind::unassigned);
    EXPECT_EQ(focus(), &canvas);
    EXPECT_EQ(macros.selection(), 1u);
    EXPECT_TRUE(canvas.tile(1).isFocusShown());
}

TEST_F(KeyboardWalkTest, TheKeyInspectorTabsInTheOrderItShows) {
    auto& macros = static_cast<MacrosView&>(window().pane(SidebarItem::macros));
    ASSERT_TRUE(macros.keyInspector());
    // A new kind chosen from the keyboard builds the action's rows anew.
    QComboBox& picker = macros.keyInspector()->actionPicker();
    picker.setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && picker.currentText() != "Keystroke"; ++i) press(Qt::Key_Up);
    KeyInspector& inspector = *macros.keyInspector();
    ASSERT_EQ(inspector.button().action.kind(), MacroAction::Kind::keystroke);
    ASSERT_TRUE(inspector.testKeyButton().isEnabled());

    std::vector<QWidget*> stops = tabRound();
    ASSERT_EQ(stops.front(), &inspector.actionPicker());
    EXPECT_FALSE(contains(stops, &inspector)) << "its scroll area is no stop of its own";
    size_t i = 1;
    while (i < stops.size() && inspector.actionEditor().isAncestorOf(stops[i])) ++i;
    EXPECT_GE(i, 3u) << "the action's fields come right after Action";
    std::vector<QWidget*> rest{&inspector.labelField(), &inspector.iconPicker()};
    for (KeyTint tint : {KeyTint::neutral, KeyTint::amber, KeyTint::blue, KeyTint::green,
                         KeyTint::red})
        rest.push_back(&inspector.swatch(tint));
    for (QWidget* w : std::initializer_list<QWidget*>{&inspector.latchingSwitch(),
                                                      &inspector.testKeyButton(),
                                                      &inspector.clearKeyButton()})
        rest.push_back(w);
    ASSERT_GE(stops.size(), i + rest.size());
    for (size_t j = 0; j < rest.size(); ++j)
        EXPECT_EQ(stops[i + j], rest[j]) << "stop " << i + j << " is "
                                         << stops[i + j]->metaObject()->className() << " "
                                         << stops[i + j]->accessibleName().toStdString();
    // The toolbar's buttons are stops too.
    for (QAction* action : macros.actions())
        EXPECT_TRUE(contains(stops, window().toolbar().widgetForAction(action)))
            << action->text().toStdString();
}

// The longest chord the modifiers make fits the inspector's column at the
// window's own size: it never scrolls sideways, and no toggle moves as it grows.
TEST_F(KeyboardWalkTest, TheLongestChordFitsTheKeyInspector) {
    auto& macros = static_cast<MacrosView&>(window().pane(SidebarItem::macros));
    ASSERT_TRUE(macros.keyInspector());
    QComboBox& picker = macros.keyInspector()->actionPicker();
    picker.setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && picker.currentText() != "Keystroke"; ++i) press(Qt::Key_Up);
    ShortcutEditor* chord = macros.keyInspector()->actionEditor().shortcutEditor();
    ASSERT_TRUE(chord);
    // Nothing moves under the pointer as the chord grows.
    auto places = [&] {
        WindowWalk::runFor(0);
        std::vector<QPoint> at;
        for (size_t i = 0; i < 4; ++i) at.push_back(chord->toggle(i).mapTo(&window(), QPoint()));
        return at;
    };
    const std::vector<QPoint> before = places();
    for (size_t toggle : {0, 1, 2, 3}) {
        clickOn(chord->toggle(toggle));
        EXPECT_EQ(places(), before) << "after toggle " << toggle;
    }
    ASSERT_EQ(chord->chordField().text(), "Ctrl+Alt+Shift+Super+A");
    expectWindowFits(window(), "the key inspector with every modifier");
    // Every key, the one with the longest name among them.
    QComboBox& keys = chord->keyPicker();
    for (int key = 0; key < keys.count() && !HasFailure(); ++key) {
        if (!(keys.model()->flags(keys.model()->index(key, 0)) & Qt::ItemIsEnabled)) continue;
        keys.setCurrentIndex(key);
        emit keys.activated(key);
        EXPECT_EQ(places(), before) << chord->chordField().text().toStdString();
        expectWindowFits(window(), chord->chordField().text());
    }
}

// Rows of screen files made while Tarn runs take Tab where the rows shown
// at start do, in the order they show: not after the toolbar, nor after the
// rows below them.
TEST_F(KeyboardWalkTest, CustomScreensRowsTakeTabInTheOrderTheyShow) {
    window().select(SidebarItem::customScreens);
    WindowWalk::runFor(20);
    CustomScreenStore& store = session.app().deviceManager().customScreens();
    const std::string quiet = R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})";
    for (const char* name : {"aaa", "mmm", "zzz"}) ASSERT_TRUE(store.createFile(name, quiet));
    WindowWalk::runFor(20);
    const std::vector<ScreenFileRow*> rows = window().customScreens().form().rows();
    ASSERT_GE(rows.size(), 5u);

    window().sidebar().setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> stops = tabRound();
    auto at = [&](const QWidget* widget) {
        return std::find(stops.begin(), stops.end(), widget) - stops.begin();
    };
    QStringList order;
    for (QWidget* stop : stops) order << stop->accessibleName();
    const std::string walked = order.join(" | ").toStdString();
    // Each row's buttons right after the row above's, and the toolbar's after all.
    long previous = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        QWidget* first = rows[i]->allowButton().isVisible()
                             ? static_cast<QWidget*>(&rows[i]->allowButton())
                             : &rows[i]->editButton();
        ASSERT_LT(at(first), static_cast<long>(stops.size())) << i << ": " << walked;
        if (i > 0) {
            EXPECT_EQ(at(first), previous + 1) << i << ": " << walked;
        }
        EXPECT_EQ(at(&rows[i]->actionsButton()), at(&rows[i]->editButton()) + 1) << walked;
        previous = at(&rows[i]->actionsButton());
    }
    QWidget* newScreen =
        window().toolbar().widgetForAction(window().customScreens().form().toolbarActions()[0]);
    ASSERT_TRUE(newScreen);
    EXPECT_GT(at(newScreen), previous) << walked;
    EXPECT_LT(at(newScreen), static_cast<long>(stops.size())) << walked;
}

class ScreenEditorKeyboardTest : public KeyboardWalkTest {
protected:
    void SetUp() override {
        KeyboardWalkTest::SetUp();
        window().select(SidebarItem::customScreens);
        WindowWalk::runFor(20);
        for (ScreenFileRow* row : window().customScreens().form().rows())
            if (row->titleLabel().text().contains("Plain")) clickOn(row->editButton());
        editor = window().customScreens().editor();
        ASSERT_TRUE(editor);
        WindowWalk::runFor(0);
    }
    ScreenEditorModel& model() { return editor->model(); }
    UUID idAt(size_t index) { return model().document()->widgets.at(index).id; }
    QWidget* toolbarButton(QAction& action) { return window().toolbar().widgetForAction(&action); }

    ScreenEditorView* editor = nullptr;
};

TEST_F(ScreenEditorKeyboardTest, TheCanvasWorksAsAGrid) {
    // Three widgets on the top row of a 3 x 2 grid, three free cells below.
    ScreenCanvas& canvas = *editor->canvas();
    ASSERT_EQ(model().selection(), Selection::page());
    ASSERT_TRUE(tabFromSidebarTo(canvas, window().sidebar()));
    EXPECT_EQ(canvas.place(), Place::cell(0, 0));

    // The focus ring shows around the place, in the highlight colour.
    auto ringShows = [&] {
        const QImage shot = canvas.grab().toImage();
        const QRectF around = canvas.placeRect(*canvas.place()).adjusted(-5, -5, 5, 5);
        const QColor ring = canvas.palette().color(QPalette::Highlight);
        const QColor seen =
            shot.pixelColor(QPoint(int(around.center().x()), int(around.top() + 1)));
        return std::abs(seen.red() - ring.red()) + std::abs(seen.green() - ring.green()) +
                   std::abs(seen.blue() - ring.blue()) < 60;
    };
    EXPECT_TRUE(ringShows());

    // Space clicks the card under the place.
    press(Qt::Key_Space);
    EXPECT_EQ(model().selection(), Selection::widget(idAt(0)));
    // The arrows move the selection, and the inspector follows.
    press(Qt::Key_Right);
    EXPECT_EQ(model().selection(), Selection::widget(idAt(1)));
    auto* inspector = dynamic_cast<WidgetInspector*>(editor->inspector().current());
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(inspector->actionEditor());  // the button's
    press(Qt::Key_Right);
    press(Qt::Key_Right);  // the edge
    EXPECT_EQ(model().selection(), Selection::widget(idAt(2)));
    press(Qt::Key_Down);
    EXPECT_EQ(canvas.place(), Place::cell(2, 1));
    EXPECT_EQ(model().selection(), Selection::page());
    EXPECT_TRUE(dynamic_cast<PageInspector*>(editor->inspector().current()));
    EXPECT_TRUE(ringShows());

    // Return on a free cell opens the add menu there; Return in it adds.
    press(Qt::Key_Return);
    ASSERT_TRUE(canvas.addMenu());
    EXPECT_EQ(canvas.addingAt(), (GridCell{2, 1, 1, 1}));
    press(Qt::Key_Return);
    ASSERT_EQ(model().document()->widgets.size(), 4u);
    EXPECT_EQ(model().document()->widgets[3].kind, ScreenDocument::Kind::card);
    EXPECT_EQ(model().document()->widgets[3].at, (GridCell{2, 1, 1, 1}));
    EXPECT_EQ(model().selection(), Selection::widget(idAt(3)));
    EXPECT_EQ(focus(), &canvas);

    // Delete removes it, and the place stays on the cell it freed.
    press(Qt::Key_Delete);
    EXPECT_EQ(model().document()->widgets.size(), 3u);
    EXPECT_EQ(model().selection(), Selection::page());
    EXPECT_EQ(canvas.place(), Place::cell(2, 1));

    press(Qt::Key_Up);
    EXPECT_EQ(model().selection(), Selection::widget(idAt(2)));
    // Tab goes on to the inspector of the selection.
    press(Qt::Key_Tab);
    inspector = dynamic_cast<WidgetInspector*>(editor->inspector().current());
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(inspector->isAncestorOf(focus()));
    EXPECT_FALSE(ringShows());
}

TEST_F(ScreenEditorKeyboardTest, TheInspectorsDeleteLeavesTheKeyboardOnTheNextWidget) {
    // Three widgets on the top row; Delete reached by Tab from the selected one.
    ScreenCanvas& canvas = *editor->canvas();
    const UUID first = idAt(0), last = idAt(2);
    auto deleteFromInspector = [&] {
        auto* inspector = dynamic_cast<WidgetInspector*>(editor->inspector().current());
        ASSERT_TRUE(inspector);
        QPushButton* remove = inspector->deleteButton();
        for (int i = 0; i < 60 && focus() != remove; ++i) press(Qt::Key_Tab);
        ASSERT_EQ(focus(), remove);
        press(Qt::Key_Space);
    };
    ASSERT_TRUE(tabFromSidebarTo(canvas, window().sidebar()));
    press(Qt::Key_Space);
    press(Qt::Key_Right);
    deleteFromInspector();
    // The next in reading order takes the selection and the keyboard's place.
    EXPECT_EQ(focus(), &canvas) << (focus() ? focus()->metaObject()->className() : "none");
    EXPECT_EQ(model().selection(), Selection::widget(last));
    EXPECT_EQ(canvas.place(), Place::cell(2, 0));

    // The last one's neighbour is the one before it.
    deleteFromInspector();
    EXPECT_EQ(focus(), &canvas);
    EXPECT_EQ(model().selection(), Selection::widget(first));
    EXPECT_EQ(canvas.place(), Place::cell(0, 0));
    EXPECT_EQ(model().document()->widgets.size(), 1u);
}

// At the window's default width the inspector's group frames keep clear of
// the window's right edge, each whole in the inspector's column, for the
// page, a card and a button.
TEST_F(ScreenEditorKeyboardTest, TheInspectorKeepsClearOfTheWindowsEdge) {
    ASSERT_FALSE(window().isMaximized());
    QWidget* column = editor->inspector().parentWidget();  // the scroll area's viewport
    ASSERT_TRUE(column);
    const std::pair<const char*, Selection> cases[] = {{"page", Selection::page()},
                                                       {"card", Selection::widget(idAt(0))},
                                                       {"button", Selection::widget(idAt(1))}};
    for (const auto& [name, selection] : cases) {
        SCOPED_TRACE(name);
        model().setSelection(selection);
        WindowWalk::runFor(0);
        QWidget* inspector = editor->inspector().current();
        ASSERT_TRUE(inspector);
        int frames = 0;
        for (QFrame* frame : inspector->findChildren<QFrame*>()) {
            if (!frame->isVisible() || frame->frameShape() != QFrame::StyledPanel) continue;
            ++frames;
            const QRect inWindow(frame->mapTo(&window(), QPoint()), frame->size());
            const QRect inColumn(frame->mapTo(column, QPoint()), frame->size());
            EXPECT_LE(inWindow.right(), window().width() - 1 - 12)
                << "a frame reaches the edge: " << inWindow.right() << " of " << window().width();
            EXPECT_TRUE(column->rect().contains(inColumn))
                << "a frame is cut at " << inColumn.right() << " of " << column->width();
        }
        EXPECT_GT(frames, 0);
    }
}

TEST_F(ScreenEditorKeyboardTest, ToolbarButtonsKeepTheirPlacesAndTakeTab) {
    auto places = [&] {
        std::vector<int> xs;
        for (QAction* action : {&window().customScreens().backAction(),
                                &editor->duplicateAction(), &editor->editAsTextAction(),
                                static_cast<QAction*>(&editor->inspectorToggle())}) {
            QWidget* button = toolbarButton(*action);
            xs.push_back(button && button->isVisible() ? button->mapTo(&window(), QPoint()).x()
                                                       : -1);
        }
        return xs;
    };
    const std::vector<int> before = places();
    EXPECT_EQ(std::count(before.begin(), before.end(), -1), 0);
    EXPECT_FALSE(editor->duplicateAction().isEnabled());
    model().setSelection(Selection::widget(idAt(1)));
    WindowWalk::runFor(0);
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(editor->duplicateAction().isEnabled());

    window().sidebar().setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> stops = tabRound();
    for (QAction* action : {&window().customScreens().backAction(), &editor->duplicateAction(),
                            &editor->editAsTextAction(),
                            static_cast<QAction*>(&editor->inspectorToggle())})
        EXPECT_TRUE(contains(stops, toolbarButton(*action))) << action->text().toStdString();
    EXPECT_TRUE(contains(stops, editor->canvas()));

    // From the keyboard, Duplicate copies the selected widget.
    QWidget* duplicate = toolbarButton(editor->duplicateAction());
    for (int i = 0; i < 60 && focus() != duplicate; ++i) QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), duplicate);
    press(Qt::Key_Space);
    EXPECT_EQ(model().document()->widgets.size(), 4u);
}

}  // namespace
}  // namespace tarn
