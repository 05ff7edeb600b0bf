// The macro keys pane offscreen over a real device manager, its profile store
// and the window's undo history.
#include "views/macros_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "base/undo_manager.h"
#include "device/device_manager.h"
#include "macros/key_inspector_model.h"
#include "macros/profile_store.h"
#include "macros/shortcuts_catalog.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "views/action_editor.h"
#include "views/icon_picker.h"
#include "views/inspector_toggle.h"
#include "views/key_canvas.h"
#include "views/key_inspector.h"
#include "views/key_tile.h"

namespace tarn {
namespace {

// The pane is built by show() over the fixture's device manager and undo history, and tests may
// set up the store before that or change it while the pane is on screen. They act through the
// pane's widgets or through the store and then check that the other side followed. The small
// helpers turn the segments, the picker and the delete question into plain values and calls.
class MacrosViewTest : public ::testing::Test {
protected:
    MacrosViewTest() { paneApplication(); }
    // Runs before the members are destroyed, so the pane goes before the manager it refers to. In
    // a test that never calls show() the pointer is null and nothing is deleted.
    ~MacrosViewTest() override { delete window; }

    MacrosView& show() {
        window = new QMainWindow;
        view = new MacrosView(fixture.manager(), fixture.undo());
        // The window owns the pane from here, so `view` is valid just as long as `window`.
        window->setCentralWidget(view);
        window->resize(1000, 640);
        window->show();
        return *view;
    }
    ProfileStore& store() { return fixture.profiles(); }
    UndoManager& undo() { return *fixture.undo(); }
    // A reference into the store, asked for anew at each check because adding, deleting or
    // selecting a profile can change which one is active.
    const MacroProfile& active() { return store().activeProfile(); }

    // A hidden row gives an empty list, whatever buttons it holds, so that "no segments" means
    // what the user sees.
    QStringList segments() {
        QStringList texts;
        if (!view->gridSegments().isVisible()) return texts;
        for (QAbstractButton* button : view->gridButtons().buttons()) texts << button->text();
        return texts;
    }
    QString checkedSegment() {
        QAbstractButton* checked = view->gridButtons().checkedButton();
        return checked ? checked->text() : QString();
    }
    // Setting the index from code does not emit activated(), the signal for a choice by the user,
    // so it is sent here as well.
    void pickProfile(int row) {
        view->profilePicker().setCurrentIndex(row);
        emit view->profilePicker().activated(row);
    }
    // Clicks by role and not by text, which keeps it free of the wording on the buttons. The
    // question has to be open already: triggering the delete item returns while it is still shown.
    // The gtest checks in here leave the function early, which is why it returns nothing.
    void answerDelete(QMessageBox::ButtonRole role) {
        QMessageBox* box = view->deleteConfirmation();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role) return button->click();
        FAIL() << "no button of role " << role;
    }
    QStringList profileRows() {
        QStringList rows;
        for (int i = 0; i < view->profilePicker().count(); ++i)
            rows << view->profilePicker().itemText(i);
        return rows;
    }

    PaneFixture fixture;
    QMainWindow* window = nullptr;
    MacrosView* view = nullptr;
};

TEST_F(MacrosViewTest, OneGridShowsAddGridAndMoreShowTheNumberedGridsWithTheirMenu) {
    show();
    EXPECT_TRUE(view->addGridButton().isVisible());
    EXPECT_FALSE(view->gridMenuButton().isVisible());
    EXPECT_EQ(segments(), QStringList());
    EXPECT_EQ(view->hint().text(), "Drag keys to rearrange. Changes appear on Tarn as you edit.");

    // A new grid becomes the current one, so with the second grid the segments appear and "2" is
    // checked.
    view->addGridButton().click();
    EXPECT_FALSE(view->addGridButton().isVisible());
    EXPECT_TRUE(view->gridMenuButton().isVisible());
    EXPECT_EQ(segments(), (QStringList{"1", "2"}));
    EXPECT_EQ(checkedSegment(), "2");
    EXPECT_EQ(view->hint().text(),
              "Drag keys to rearrange. Swipe up or down on Tarn to change grids.");
    EXPECT_EQ(undo().undoActionName(), "Add Grid");

    // Up to 8 grids through the menu's own item.
    for (int n = 3; n <= 8; ++n) {
        // On entry there are n - 1 grids and the item must still be enabled; triggering it makes
        // n. The last pass goes from 7 to 8, after which the item is off.
        EXPECT_TRUE(view->addGridItem().isEnabled()) << n - 1 << " grids";
        view->addGridItem().trigger();
    }
    EXPECT_EQ(active().grids.size(), 8u);
    EXPECT_FALSE(view->addGridItem().isEnabled());
    EXPECT_EQ(segments(), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    // Undo has to bring the menu back along with the grid, as the limit is a matter of the current
    // count.
    undo().undo();
    EXPECT_EQ(active().grids.size(), 7u);
    EXPECT_TRUE(view->addGridItem().isEnabled());
    EXPECT_EQ(segments().size(), 7);
}

TEST_F(MacrosViewTest, GridMenuItemsFollowTheCurrentGrid) {
    store().addGrid();
    store().addGrid();
    store().addGrid();  // four grids
    show();
    struct MenuCase {
        // Counted from 0, while the titles and segments count from 1: current 2 goes with "Delete
        // Grid 3". The first grid cannot move up and the last of the four cannot move down.
        size_t current;
        bool up, down;
        const char* deleteTitle;
    };
    constexpr MenuCase kMenuCases[] = {
        {0, false, true, "Delete Grid 1"},
        {2, true, true, "Delete Grid 3"},
        {3, true, false, "Delete Grid 4"},
    };
    for (const auto& c : kMenuCases) {
        // The choice is made in the store, so this also checks that the open pane follows it.
        store().selectGrid(c.current);
        EXPECT_EQ(view->moveGridUpItem().isEnabled(), c.up) << c.current;
        EXPECT_EQ(view->moveGridDownItem().isEnabled(), c.down) << c.current;
        EXPECT_EQ(view->deleteGridItem().text(), c.deleteTitle);
        EXPECT_EQ(checkedSegment(), QString::number(c.current + 1));
    }

    // Moving takes the current grid along.
    store().selectGrid(1);
    // The id of its first key stands for the grid, which shows where the grid went after a move or
    // an undo. The copy stays valid while the grids change.
    const UUID second = active().grids[1][0].id;
    view->moveGridDownItem().trigger();
    EXPECT_EQ(active().grids[2][0].id, second);
    EXPECT_EQ(checkedSegment(), "3");
    EXPECT_EQ(undo().undoActionName(), "Move Grid");

    // Deleting asks nothing and can be undone.
    const UUID third = active().grids[2][0].id;
    view->deleteGridItem().trigger();
    // A grid comes back with undo, so it is deleted without a question, unlike a profile.
    EXPECT_EQ(view->deleteConfirmation(), nullptr);
    EXPECT_EQ(active().grids.size(), 3u);
    EXPECT_EQ(undo().undoActionName(), "Delete Grid");
    undo().undo();
    EXPECT_EQ(active().grids.size(), 4u);
    EXPECT_EQ(active().grids[2][0].id, third);
}

TEST_F(MacrosViewTest, ChoosingAGridTellsTheDeviceOnlyWhenItChanges) {
    store().addGrid();
    store().addGrid();
    // addGrid() leaves the new grid current, so the first one is chosen again to make the click
    // below a real change.
    store().selectGrid(0);
    // Drops the steps that adding the grids filed. The check at the end can then tell that
    // choosing a grid files none.
    undo().removeAllActions();
    show();
    int told = 0;
    // The connection lasts as long as this variable. It is declared after the counter and so ends
    // before it.
    Connection telling = store().onChange.connect([&told] { ++told; });

    QTest::mouseClick(view->gridButtons().button(2), Qt::LeftButton);
    EXPECT_EQ(active().currentGrid, 2u);
    EXPECT_EQ(checkedSegment(), "3");
    EXPECT_EQ(told, 1);
    // The segment is already checked, so the second click must neither tell the device again nor
    // uncheck it.
    QTest::mouseClick(view->gridButtons().button(2), Qt::LeftButton);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(checkedSegment(), "3");
    EXPECT_FALSE(undo().canUndo());
}

// A screen reader toggles a segment through its accessibility action, which
// clicks nothing; a grid chosen outside is shown without being chosen again.
TEST_F(MacrosViewTest, AGridSegmentActsThroughAccessibilityAndFollowsWithoutEchoing) {
    store().addGrid();
    store().addGrid();
    store().selectGrid(0);
    show();
    int told = 0;
    Connection telling = store().onChange.connect([&told] { ++told; });

    ASSERT_TRUE(toggleThroughAccessibility(*view->gridButtons().button(1)));
    EXPECT_EQ(active().currentGrid, 1u);
    EXPECT_EQ(checkedSegment(), "2");
    EXPECT_EQ(told, 1);
    // Selecting in the store does not raise this signal by itself. A count of 2 would mean that
    // the pane took the segment it had just checked for a choice by the user.
    store().selectGrid(2);
    EXPECT_EQ(checkedSegment(), "3");
    EXPECT_EQ(told, 1);
}

TEST_F(MacrosViewTest, SelectionFollowsTheTableOfEvents) {
    show();
    // Two profiles with the first one active, so that duplicating makes a third row for the step
    // that picks row 2.
    store().rename(store().activeID(), "Work");
    store().addProfile(false);
    store().select(store().profiles()[0].id);
    struct SelectionStep {
        const char* event;
        std::function<void()> act;
        // The selected key once the event has been handled. Changes within a profile keep the
        // selection; going to another profile sets it back to the first key.
        std::optional<size_t> after;
    };
    // The steps run in order on one pane, each from the state the last one left. Adding a grid,
    // for example, makes the segment clicked next, choosing grid 0 allows the move down, and the
    // deletion leaves one grid again. Changing the order changes what the later steps test.
    const SelectionStep steps[] = {
        {"first made", [] {}, 0},
        {"tile clicked",
         [&] { QTest::mouseClick(&view->canvas().tile(5), Qt::LeftButton); }, 5},
        {"profile duplicated", [&] { view->duplicateProfileItem().trigger(); }, 5},
        {"grid added", [&] { view->addGridButton().click(); }, 5},
        {"grid chosen",
         [&] { QTest::mouseClick(view->gridButtons().button(0), Qt::LeftButton); }, 5},
        {"grid moved", [&] { view->moveGridDownItem().trigger(); }, 5},
        {"grid deleted", [&] { view->deleteGridItem().trigger(); }, 5},
        {"context-menu move", [&] { store().swapKeys(5, 6); }, 5},
        {"profile picked", [&] { pickProfile(2); }, 0},
        {"tile clicked again",
         [&] { QTest::mouseClick(&view->canvas().tile(7), Qt::LeftButton); }, 7},
        {"new empty profile", [&] { view->newProfileItem().trigger(); }, 0},
        {"another tile", [&] { QTest::mouseClick(&view->canvas().tile(3), Qt::LeftButton); }, 3},
        {"delete confirmed",
         [&] {
             view->deleteProfileItem().trigger();
             answerDelete(QMessageBox::DestructiveRole);
         },
         0},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(view->selection(), step.after) << step.event;
        ASSERT_NE(view->keyInspector(), nullptr) << step.event;
        // No key has index 99, so the fallback could never match an inspector by chance.
        EXPECT_EQ(view->keyInspector()->index(), step.after.value_or(99)) << step.event;
    }
}

TEST_F(MacrosViewTest, PlaceholderShowsWithoutASelectionInTheGrid) {
    show();
    EXPECT_NE(view->keyInspector(), nullptr);
    // The texts are collected while the placeholder is still hidden, since the pane starts with a
    // key selected; child widgets can be found and read either way.
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel* label : view->placeholder().findChildren<QLabel*>()) all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains("No Key Selected"));
    EXPECT_TRUE(texts.contains("Select a key on the grid to edit it."));

    // A grid has the indexes 0 to 11, so 12 lies just past its end. It must count as no selection
    // and must not reach the grid.
    for (std::optional<size_t> none : {std::optional<size_t>{}, std::optional<size_t>{12}}) {
        view->setSelection(none);
        EXPECT_EQ(view->keyInspector(), nullptr);
        EXPECT_TRUE(view->placeholder().isVisible());
    }
    view->setSelection(4);
    ASSERT_NE(view->keyInspector(), nullptr);
    EXPECT_EQ(view->keyInspector()->index(), 4u);
    EXPECT_FALSE(view->placeholder().isVisible());

    // The inspector follows the key in place as it is edited.
    KeyInspector* inspector = view->keyInspector();
    // The starting label is read and not assumed. Typing adds to its end, so the expected text is
    // whatever was there plus "Hi".
    const std::string typed = active().grids[0][4].label + "Hi";
    QTest::keyClicks(&inspector->labelField(), "Hi");
    // The same object must still be there after the edits, as a new inspector would take the field
    // away from under the typing.
    EXPECT_EQ(view->keyInspector(), inspector);
    EXPECT_EQ(active().grids[0][4].label, typed);
    EXPECT_EQ(view->canvas().tile(4).button().label, typed);
}

TEST_F(MacrosViewTest, DeletingAProfileAsksFirstAndOnlyWithAnother) {
    show();
    store().rename(store().activeID(), "Work");
    EXPECT_FALSE(view->deleteProfileItem().isEnabled());
    EXPECT_EQ(view->duplicateProfileItem().text(), "Duplicate “Work”");
    EXPECT_EQ(view->deleteProfileItem().text(), "Delete “Work”…");

    // The new profile becomes active, so the first one is selected again to be the one deleted.
    store().addProfile(false);
    store().select(store().profiles()[0].id);
    EXPECT_TRUE(view->deleteProfileItem().isEnabled());
    // Copied, because the id is still compared after its profile has gone from the store.
    const UUID work = store().activeID();
    view->deleteProfileItem().trigger();
    QMessageBox* box = view->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(view->isConfirmingDelete());
    EXPECT_EQ(box->text(), "Delete “Work”?");
    EXPECT_EQ(box->informativeText(), "Its keys are removed. This can’t be undone.");
    // Declining must close the question and leave both the profiles and the active one as they
    // were.
    answerDelete(QMessageBox::RejectRole);
    EXPECT_FALSE(view->isConfirmingDelete());
    EXPECT_EQ(store().profiles().size(), 2u);
    EXPECT_EQ(store().activeID(), work);

    // Moves the selection off the first key, so that its return to 0 after the deletion can be
    // seen.
    QTest::mouseClick(&view->canvas().tile(6), Qt::LeftButton);
    view->deleteProfileItem().trigger();
    ASSERT_NE(view->deleteConfirmation(), nullptr);
    // The button's wording is not fixed here; the test just requires that it has some.
    EXPECT_EQ(view->deleteConfirmation()->button(QMessageBox::Cancel)->text().isEmpty(), false);
    answerDelete(QMessageBox::DestructiveRole);
    EXPECT_FALSE(view->isConfirmingDelete());
    ASSERT_EQ(store().profiles().size(), 1u);
    EXPECT_NE(store().activeID(), work);
    EXPECT_EQ(view->selection(), 0u);
    // One profile is left, and the last one cannot be deleted.
    EXPECT_FALSE(view->deleteProfileItem().isEnabled());
}

TEST_F(MacrosViewTest, AnEmptyNameShowsUntitledInThePickerOnly) {
    show();
    // Written straight to the store, which accepts an empty name; the name field would refuse it.
    store().rename(store().activeID(), "");
    store().addProfile(false);
    store().rename(store().activeID(), "Home");
    store().select(store().profiles()[0].id);
    EXPECT_EQ(profileRows(), (QStringList{"Untitled", "Home"}));
    EXPECT_EQ(view->profilePicker().currentIndex(), 0);
    EXPECT_EQ(view->nameField().text(), "");
    EXPECT_EQ(view->duplicateProfileItem().text(), "Duplicate “”");
    EXPECT_EQ(view->deleteProfileItem().text(), "Delete “”…");

    pickProfile(1);
    EXPECT_EQ(store().activeID(), store().profiles()[1].id);
    EXPECT_EQ(view->nameField().text(), "Home");
    EXPECT_EQ(view->duplicateProfileItem().text(), "Duplicate “Home”");
}

TEST_F(MacrosViewTest, TypingRenamesOnEveryChangeKeepingTheCursorAndNoUndoStep) {
    show();
    // The field is emptied and the store's name after it, so that typing starts from nothing on
    // both sides. The counter is connected later and does not see this.
    view->nameField().clear();
    store().rename(store().activeID(), "");
    undo().removeAllActions();
    int renames = 0;
    Connection counting = store().onAnyChange.connect([&renames] { ++renames; });

    QTest::keyClicks(&view->nameField(), "Work");
    // One change of the store for each of the four characters. A higher count would mean that the
    // pane wrote the name back when the store reported it.
    EXPECT_EQ(renames, 4);
    EXPECT_EQ(active().name, "Work");
    EXPECT_EQ(profileRows(), QStringList{"Work"});
    EXPECT_EQ(view->duplicateProfileItem().text(), "Duplicate “Work”");
    EXPECT_FALSE(undo().canUndo());

    // Typing in the middle shows whether the field is left alone: "a" after the "W" gives "Waork"
    // with the cursor at 2. Setting the text again after the rename would put the cursor at the
    // end, at 5.
    view->nameField().setCursorPosition(1);
    QTest::keyClicks(&view->nameField(), "a");
    EXPECT_EQ(active().name, "Waork");
    EXPECT_EQ(view->nameField().cursorPosition(), 2);
}

// Erasing the name, or leaving only spaces, renames nothing and says why;
// leaving the field puts the kept name back.
TEST_F(MacrosViewTest, ABlankNameIsRefusedAndTheOldOneKept) {
    show();
    store().rename(store().activeID(), "Work");
    QLineEdit& field = view->nameField();
    // The first pass types nothing after the erasing, so the field is empty; the second leaves
    // three spaces. Both start with "Work" in the field, as the end of the first pass restores it.
    for (const char* blank : {"", "   "}) {
        field.selectAll();
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClicks(&field, blank);
        EXPECT_EQ(active().name, "Work") << "'" << blank << "'";
        // The reason is shown beside the field and also set as its description, so a screen reader
        // gets it too.
        EXPECT_TRUE(view->nameRefusal().isVisibleTo(view));
        EXPECT_EQ(view->nameRefusal().text(), "A profile needs a name");
        EXPECT_EQ(field.accessibleDescription(), "A profile needs a name");
        EXPECT_EQ(profileRows(), QStringList{"Work"});
        // Return ends the editing just as leaving the field does, and takes the message away
        // together with the refused text.
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(field.text(), "Work");
        EXPECT_FALSE(view->nameRefusal().isVisibleTo(view));
    }
    field.selectAll();
    // The first character replaces the selected text, so the field goes from "Work" to "H" without
    // being blank in between.
    QTest::keyClicks(&field, "Home");
    EXPECT_EQ(active().name, "Home");
    EXPECT_FALSE(view->nameRefusal().isVisibleTo(view));
}

TEST_F(MacrosViewTest, ResendToTarnOnlyWhileConnected) {
    show();
    // The first entry does nothing and checks the state the pane opens in. The others run on the
    // same pane, so the button has to follow each change, including the loss of the connection.
    const std::pair<std::function<void()>, bool> states[] = {
        {[] {}, false},
        {[&] { fixture.setConnecting(); }, false},
        {[&] { fixture.setConnected(); }, true},
        {[&] { fixture.setDisconnected(); }, false},
    };
    int i = 0;
    for (const auto& [enter, enabled] : states) {
        enter();
        EXPECT_EQ(view->resendButton().isEnabled(), enabled) << i++;
    }
}

// Counts the hides of the objects it watches.
class HideCounter : public QObject {
public:
    // One total for all the watched widgets. The test expects it to stay 0, so it need not know
    // which one was hidden.
    int hides = 0;

protected:
    // Returning false passes the event on, so the watched widgets behave as they would without the
    // filter.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++hides;
        return false;
    }
};

TEST_F(MacrosViewTest, ArrowsMoveOneInspectorFromKeyToKeyWithNothingOfTheOldKey) {
    show();
    struct Key {
        std::string label;
        MacroAction action;
        std::optional<std::string> emoji;
        KeyTint tint;
        bool latching;
    };
    // The first two keys share a kind, so the action's rows follow in place.
    const Key keys[] = {
        {"Greet", MacroAction::typeText("hello"), "🙂", KeyTint::amber, false},
        {"Bye", MacroAction::typeText("goodbye"), "⭐", KeyTint::green, true},
        // What the second reads after the "!" typed on it: the field keeps its text.
        {"Bye!", MacroAction::openURL("https://docs.example"), std::nullopt, KeyTint::red, false},
    };
    for (size_t i = 0; i < std::size(keys); ++i) {
        // Writes the three keys through the same edit function the model offers, before the first
        // of them is selected, so the inspector meets them as plain stored keys.
        KeyInspectorModel::editKey(store(), i, "Set Up", [&](MacroButton& key) {
            key.label = keys[i].label;
            key.action = keys[i].action;
            // Removes a symbol the key may have from the starting profile. The preview can then
            // show just the emoji or "None".
            key.icon.reset();
            key.emoji = keys[i].emoji;
            key.tint = keys[i].tint;
            key.isToggle = keys[i].latching;
        });
    }
    view->setSelection(0);
    KeyInspector* inspector = view->keyInspector();
    ASSERT_NE(inspector, nullptr);
    HideCounter counter;
    // Hiding and showing again in one go would end with the right state and still flicker.
    // Watching the hide events catches it where a check of isVisible() at the end would not.
    for (QWidget* watched : std::initializer_list<QWidget*>{inspector, &inspector->keySection(),
                                                            &inspector->appearanceSection(),
                                                            &inspector->actionEditor()})
        watched->installEventFilter(&counter);
    // Typing leaves the field an undo history of its own.
    QTest::keyClicks(&inspector->labelField(), "!");
    ASSERT_TRUE(inspector->labelField().isUndoAvailable());
    // Left open on purpose: moving to another key has to close it, or a symbol picked there would
    // go to the wrong key.
    inspector->iconPicker().setPresented(true);

    for (size_t at = 1; at < std::size(keys); ++at) {
        SCOPED_TRACE(at);
        const Key& key = keys[at];
        // Read after the "!" was typed on the previous key, so it is the label that key must still
        // have at the end of this pass.
        const std::string before = active().grids[0][at - 1].label;
        // Typing left the focus in the label field, where the arrow would move the text cursor and
        // not the selection.
        view->canvas().setFocus();
        QTest::keyClick(&view->canvas(), Qt::Key_Right);
        ASSERT_EQ(view->selection(), at);
        EXPECT_EQ(view->keyInspector(), inspector);
        EXPECT_EQ(counter.hides, 0);
        EXPECT_TRUE(inspector->isVisible());
        EXPECT_EQ(inspector->index(), at);
        EXPECT_EQ(inspector->keySection().header().text().toStdString(),
                  KeyInspectorModel::header(at));
        EXPECT_EQ(inspector->labelField().text().toStdString(), key.label);
        // The field must drop its history even when its text does not change. At index 2 it
        // already reads "Bye!" from the key before, and an undo in the field would otherwise bring
        // that key's text into this one.
        EXPECT_FALSE(inspector->labelField().isUndoAvailable());
        EXPECT_FALSE(inspector->iconPicker().isPresented());
        EXPECT_EQ(inspector->actionPicker().currentIndex(), static_cast<int>(key.action.kind()));
        ActionEditor& editor = inspector->actionEditor();
        // The action decides which editor field must exist. From key 0 to key 1 the kind stays and
        // the text changes from "hello" to "goodbye"; at key 2 the text field gives way to the URL
        // field.
        if (key.action.text()) {
            ASSERT_NE(editor.textField(), nullptr);
            EXPECT_EQ(editor.textField()->text().toStdString(), *key.action.text());
        } else {
            ASSERT_NE(editor.urlField(), nullptr);
            EXPECT_EQ(editor.urlField()->text().toStdString(), *key.action.url());
        }
        EXPECT_EQ(inspector->iconPicker().previewText().text().toStdString(),
                  key.emoji.value_or("None"));
        for (const TintSwatch& swatch : KeyInspectorModel::swatches())
            EXPECT_EQ(inspector->swatch(swatch.tint).isChecked(), swatch.tint == key.tint);
        EXPECT_EQ(inspector->latchingSwitch().isChecked(), key.latching);

        // An edit now goes to this key only.
        QTest::keyClicks(&inspector->labelField(), "!");
        EXPECT_EQ(active().grids[0][at].label, key.label + "!");
        EXPECT_EQ(active().grids[0][at - 1].label, before);
    }
}

TEST_F(MacrosViewTest, ShowingHandsTheWindowsUndoHistoryToTheStoreAndLoadsShortcuts) {
    store().setUndoManager({});
    // Built without show(), so that the time between making the pane and showing it can be
    // checked. `window` stays null and the pane ends with the test.
    MacrosView pane(fixture.manager(), fixture.undo());
    EXPECT_EQ(store().undoManager(), nullptr);
    EXPECT_FALSE(pane.shortcuts().isLoading());
    pane.show();
    // The store gets the window's history when the pane is shown and not before. The shortcuts are
    // also loaded just then, so a pane that is never opened does not start loading them.
    EXPECT_EQ(store().undoManager(), fixture.undo());
    EXPECT_TRUE(pane.shortcuts().isLoading());
}

TEST_F(MacrosViewTest, AHiddenInspectorStaysHiddenInTheNextPane) {
    show();
    EXPECT_TRUE(view->inspector().isVisible());
    view->inspectorToggle().trigger();
    EXPECT_FALSE(view->inspector().isVisible());
    // The first pane is gone before the next one is made, so the choice cannot come from the old
    // widgets; it has to be kept outside them.
    delete window;
    window = nullptr;

    show();
    EXPECT_FALSE(view->isInspectorShown());
    EXPECT_FALSE(view->inspector().isVisible());
    // The text names what the item will do next, so with the inspector hidden it offers to show
    // it.
    EXPECT_EQ(view->inspectorToggle().text(), "Show Inspector");
}

}  // namespace
}  // namespace tarn
