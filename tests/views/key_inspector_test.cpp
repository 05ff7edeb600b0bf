// The key inspector offscreen over a real device manager's profile store and
// the window's undo history, with a host that hands it the key again after
// every change of the store, as the macro keys pane does.
#include "views/key_inspector.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include "base/undo_manager.h"
#include "device/device_manager.h"
#include "macros/profile_store.h"
#include "support/accessibility_checks.h"
#include "support/fake_app_chooser.h"
#include "support/pane_fixture.h"
#include "support/shortcuts_catalog_fixture.h"
#include "support/temp_dir.h"
#include "views/action_editor.h"
#include "views/icon_picker.h"
#include "views/icon_picker_popover.h"

namespace tarn {
namespace {

using Kind = MacroAction::Kind;

// One app shared by the tests, so that the chooser's answer and the action expected in the store
// come from the same two fields.
const AppTarget kMail{"org.example.Mail", "Mail"};

// A test puts a key into the store with put(), builds the inspector with show(), works its
// controls and reads the result back through stored() and the undo history. An edit travels from
// the control to the store, and the store's change signal brings the key back to the inspector
// through `host`. A test that shows several inspectors in a loop takes down the connection and the
// window itself before the next put().
class KeyInspectorTest : public ::testing::Test {
protected:
    // Both variables point below the temporary directory, so a lookup of installed applications by
    // the XDG rules does not depend on what this computer has. They replace existing values and
    // stay set for the rest of the process.
    KeyInspectorTest() {
        ::setenv("XDG_DATA_HOME", (apps.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (apps.path() / "system").c_str(), 1);
    }
    ~KeyInspectorTest() override {
        // The connection goes first, as its slot calls the inspector that the window is about to
        // delete. Both happen before the members are destroyed, so the inspector never outlives
        // the store it refers to.
        host.disconnect();
        delete window;
    }

    ProfileStore& store() { return fixture.profiles(); }
    UndoManager& undo() { return *fixture.undo(); }
    // Returns a copy from the current grid, so a key read before an undo or a further edit keeps
    // its old values for comparison.
    MacroButton stored(size_t index) {
        const MacroProfile& profile = store().activeProfile();
        return profile.grids[profile.currentGrid][index];
    }
    // Puts a key in place before the inspector is shown; files no step.
    void put(size_t index, MacroButton key) {
        // The store is given a whole changed profile, so the edit starts from a copy of the active
        // one and replaces a single key. In the looping tests show() has already handed the store
        // the undo history by the second call; clearing it afterwards keeps canUndo() and the step
        // count about the test's own edits.
        MacroProfile edited = store().activeProfile();
        edited.grids[edited.currentGrid][index] = std::move(key);
        store().applyEdit(edited, "arrange");
        undo().removeAllActions();
    }
    // Without `shown` the inspector starts with the key the store holds at the index. A test
    // passes another key to make the two differ until the store next changes.
    KeyInspector& show(size_t index, std::optional<MacroButton> shown = std::nullopt) {
        store().setUndoManager(fixture.undo());
        window = new QMainWindow;
        DeviceManager& manager = fixture.manager();
        inspector =
            new KeyInspector(manager.profiles(), manager.keyPresses(), manager.screenshots(),
                             {manager.fields(), manager.navigator(), manager.customScreens()},
                             index, shown.value_or(stored(index)), shortcuts.catalog, chooser);
        // The window takes ownership of the inspector here, which is why deleting the window is
        // the whole cleanup.
        window->setCentralWidget(inspector);
        window->resize(420, 700);
        window->show();
        // A widget reports keyboard focus only inside the active window, so the focus checks and
        // the typed keys depend on this wait.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Connected after the inspector is built, so the key passed to the constructor stays on
        // show until the first change. From then on the slot reads the key afresh from the store,
        // for undo and redo as well as for edits.
        host = store().onAnyChange.connect([this, index] { inspector->setButton(stored(index)); });
        return *inspector;
    }
    // Changing the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the signal is sent by hand. The cast relies on the picker's rows standing in the
    // order of the Kind values.
    void pick(Kind kind) {
        QComboBox& picker = inspector->actionPicker();
        picker.setCurrentIndex(static_cast<int>(kind));
        emit picker.activated(static_cast<int>(kind));
    }
    // Counts by undoing down to the bottom, then redoes everything so that the store and the
    // controls end where they began. With two edits filed it returns 2 and both are in force
    // again. This works as long as showing an undone key files no step of its own.
    int steps() {
        int count = 0;
        while (undo().canUndo()) {
            undo().undo();
            ++count;
        }
        while (undo().canRedo()) undo().redo();
        return count;
    }

    // Members are built in the order they are declared, so the application exists before the
    // fixture and the helpers after it.
    QApplication& app = paneApplication();
    PaneFixture fixture;
    TempDir apps;
    ShortcutsCatalogFixture shortcuts;
    FakeAppChooser chooser;
    QMainWindow* window = nullptr;
    // Belongs to `window` and is valid only from show() until that window is deleted.
    KeyInspector* inspector = nullptr;
    Connection host;
};

TEST_F(KeyInspectorTest, AnUnassignedKeyShowsItsNumberActionAndAppearanceOnly) {
    // Index 11 is the twelfth key: indexes count from 0, while the header counts from 1.
    put(11, MacroButton::blank());
    KeyInspector& shown = show(11);
    EXPECT_EQ(shown.keySection().header().text(), "Key 12");
    EXPECT_EQ(shown.actionPicker().currentText(), "None");
    QStringList kinds;
    for (int i = 0; i < shown.actionPicker().count(); ++i)
        kinds << shown.actionPicker().itemText(i);
    // The order matters as much as the texts, because a row number is cast to and from a Kind. A
    // new kind has to be added at the same place in both.
    EXPECT_EQ(kinds,
              (QStringList{"None", "Keystroke", "Media Key", "Open App", "Open URL", "Run Shortcut",
                           "Type Text", "Screenshot", "Show Screen", "Microsoft Teams"}));
    EXPECT_TRUE(shown.appearanceSection().isVisible());
    EXPECT_FALSE(shown.behaviorSection().isVisible());
    EXPECT_FALSE(shown.buttonsSection().isVisible());

    // The pick reaches the store first, and the sections appear when the changed key comes back
    // through the host. The same inspector therefore has to show and hide them in place.
    pick(Kind::media);
    EXPECT_TRUE(shown.behaviorSection().isVisible());
    EXPECT_EQ(shown.behaviorSection().footer().text(), "Stays lit on Tarn until pressed again.");
    EXPECT_TRUE(shown.buttonsSection().isVisible());
}

TEST_F(KeyInspectorTest, EachTypedCharacterIsOneLabelStepAndTheFieldKeepsItsFocus) {
    put(2, MacroButton::blank());
    KeyInspector& shown = show(2);
    QLineEdit& field = shown.labelField();
    field.setFocus();
    // Three characters make three edits, and after each the host hands the key back while the user
    // is still typing. The inspector must take it without replacing the field or moving the focus.
    QTest::keyClicks(&field, "abc");
    EXPECT_EQ(stored(2).label, "abc");
    EXPECT_TRUE(field.hasFocus());
    // Compares addresses: a field rebuilt with the same text would pass the other checks but lose
    // its cursor and focus in use.
    EXPECT_EQ(&shown.labelField(), &field);
    EXPECT_EQ(undo().undoActionName(), "Edit Label");

    undo().undo();
    EXPECT_EQ(stored(2).label, "ab");
    EXPECT_EQ(field.text(), "ab");
    EXPECT_EQ(undo().undoActionName(), "Edit Label");
    // Of the three steps one has been undone, which leaves those for "a" and "ab".
    EXPECT_EQ(steps(), 2);
}

TEST_F(KeyInspectorTest, TheKindAndTintTheKeyHasFileNoStep) {
    MacroButton key;
    key.action = MacroAction::openApp(kMail);
    key.tint = KeyTint::blue;
    put(0, key);
    KeyInspector& shown = show(0);
    // The key already opens an app. Were this taken as a change, the action would go back to its
    // starting value and lose the app, which the check of the stored action below would show.
    pick(Kind::openApp);
    // Clicking the tint that is already set must neither file a step nor leave the row without a
    // checked swatch.
    shown.swatch(KeyTint::blue).click();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(stored(0).action, MacroAction::openApp(kMail));
    EXPECT_TRUE(shown.swatch(KeyTint::blue).isChecked());

    shown.swatch(KeyTint::red).click();
    EXPECT_EQ(stored(0).tint, KeyTint::red);
    EXPECT_EQ(undo().undoActionName(), "Change Tint");
    EXPECT_TRUE(shown.swatch(KeyTint::red).isChecked());
    EXPECT_FALSE(shown.swatch(KeyTint::blue).isChecked());
}

TEST_F(KeyInspectorTest, PickingAKindGivesItsStartingActionAndKeepsTheRestOfTheKey) {
    MacroButton key;
    key.label = "Play";
    key.action = MacroAction::media(MediaKey::playPause);
    key.tint = KeyTint::green;
    put(3, key);
    KeyInspector& shown = show(3);
    pick(Kind::keystroke);
    // Picking a kind replaces the action alone: the new keystroke has its starting code and no
    // modifiers, while label and tint stay as put.
    EXPECT_EQ(stored(3).action, MacroAction::keystroke({4, {}}));
    EXPECT_EQ(stored(3).label, "Play");
    EXPECT_EQ(stored(3).tint, KeyTint::green);
    EXPECT_EQ(undo().undoActionName(), "Change Action");
    EXPECT_EQ(shown.actionEditor().kind(), Kind::keystroke);

    pick(Kind::openURL);
    EXPECT_EQ(stored(3).action, MacroAction::openURL("https://"));
    EXPECT_EQ(shown.actionEditor().urlField()->text(), "https://");
    // The starting text is a bare scheme with nothing to open, so the key cannot be tested until
    // an address follows it.
    EXPECT_FALSE(shown.testKeyButton().isEnabled());
    QTest::keyClicks(shown.actionEditor().urlField(), "example.org");
    // Typing in the action's own field is named apart from picking a kind, which files "Change
    // Action".
    EXPECT_EQ(undo().undoActionName(), "Edit Action");
    EXPECT_TRUE(shown.testKeyButton().isEnabled());
}

// A closed combo box writes each step of its arrows; passing over the other
// kinds, to the last and back and to the first and back, gives the key back
// whole.
TEST_F(KeyInspectorTest, ArrowingThroughTheClosedActionPickerKeepsEveryField) {
    // One action for each kind except the unassigned one. The keystroke and the URL differ from
    // the starting values of their kinds, so a picker that merely built a new action on the way
    // back would fail the comparison.
    const MacroAction actions[] = {
        MacroAction::keystroke({14, HIDModifiers::control()}),
        MacroAction::media(MediaKey::mute),
        MacroAction::openApp(kMail),
        MacroAction::openURL("https://example.org"),
        MacroAction::runShortcut("Morning"),
        MacroAction::typeText("hello"),
        MacroAction::screenshot(
            {ScreenshotOptions::Mode::window, ScreenshotOptions::Destination::clipboard}),
        MacroAction::showScreen("stocks"),
        MacroAction::teams(TeamsControl::hand),
    };
    for (const MacroAction& action : actions) {
        MacroButton key;
        key.label = "Keep";
        key.action = action;
        put(5, key);
        KeyInspector& shown = show(5);
        QComboBox& picker = shown.actionPicker();
        picker.setFocus();
        // The distances to both ends. Open App is row 3 of 0 to 9: six steps down reach the last
        // kind and six up return, then three up reach None and three down return. For the last
        // kind the first distance is 0, and the key stays put.
        const int at = picker.currentIndex(), last = picker.count() - 1;
        // Stops the test here if row and kind disagree, since the step counts below would then
        // lead to other kinds.
        ASSERT_EQ(at, static_cast<int>(action.kind()));
        auto arrows = [&picker](Qt::Key arrow, int times) {
            for (int i = 0; i < times; ++i) QTest::keyClick(&picker, arrow);
        };
        arrows(Qt::Key_Down, last - at);
        EXPECT_EQ(stored(5).action.kind(), static_cast<Kind>(last)) << action.summary();
        arrows(Qt::Key_Up, last - at);
        // Compares the whole key, so a lost label or a new id fails as well as a changed action.
        EXPECT_EQ(stored(5), key) << action.summary();
        arrows(Qt::Key_Up, at);
        EXPECT_EQ(stored(5).action.kind(), Kind::unassigned) << action.summary();
        arrows(Qt::Key_Down, at);
        EXPECT_EQ(stored(5), key) << action.summary();
        EXPECT_EQ(shown.actionEditor().kind(), action.kind()) << action.summary();
        // The next put() changes the store, which would call into a deleted inspector if the
        // connection were still there. The null pointer keeps the fixture's destructor from
        // deleting the last window twice.
        host.disconnect();
        delete window;
        window = nullptr;
    }
}

TEST_F(KeyInspectorTest, AFirstAppTurnsTheAppIconOnInTheSameActionStep) {
    chooser.answer = {{kMail.appID, kMail.name}};
    struct Case {
        const char* name;
        MacroAction before;
        std::optional<std::string> emoji;
        bool appIcon;
    };
    // The app icon comes on only when the key had no app yet and no emoji. An image the user chose
    // stays, and so does the setting of a key that merely changes its app.
    const Case cases[] = {
        {"first app", MacroAction::openApp({}), {}, true},
        {"over an emoji", MacroAction::openApp({}), "🚀", false},
        {"second app", MacroAction::openApp({"org.example.Notes", "Notes"}), {}, false},
    };
    for (const Case& c : cases) {
        MacroButton key;
        key.action = c.before;
        key.emoji = c.emoji;
        put(4, key);
        KeyInspector& shown = show(4);
        shown.actionEditor().chooseApp();
        EXPECT_EQ(stored(4).action, MacroAction::openApp(kMail)) << c.name;
        EXPECT_EQ(stored(4).appIcon, c.appIcon) << c.name;
        EXPECT_EQ(undo().undoActionName(), "Edit Action") << c.name;
        // A single undo has to restore both the action and the icon setting. Two separate steps
        // would leave the key half restored and something still to undo.
        undo().undo();
        EXPECT_EQ(stored(4), key) << c.name;
        EXPECT_FALSE(undo().canUndo()) << c.name;
        host.disconnect();
        delete window;
        window = nullptr;
    }
}

TEST_F(KeyInspectorTest, AnIconChoiceIsOneChangeIconStep) {
    MacroButton key;
    key.action = MacroAction::openApp(kMail);
    // Emoji and app icon are both set at the start, so the test sees that choosing a symbol clears
    // the two other sources of the image.
    key.emoji = "🚀";
    key.appIcon = true;
    put(5, key);
    KeyInspector& shown = show(5);
    shown.iconPicker().click();
    ASSERT_NE(shown.iconPicker().popover(), nullptr);
    // Whichever symbol comes first will do, as the stored icon is compared with what the cell
    // itself reports.
    IconCell* cell = shown.iconPicker().popover()->symbolCells().front();
    cell->click();
    EXPECT_EQ(stored(5).icon, cell->symbol());
    EXPECT_EQ(stored(5).emoji, std::nullopt);
    EXPECT_FALSE(stored(5).appIcon);
    EXPECT_EQ(undo().undoActionName(), "Change Icon");
    undo().undo();
    EXPECT_EQ(stored(5), key);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(KeyInspectorTest, ClearKeyBlanksTheKeyAndHidesBehaviorAndTheButtons) {
    MacroButton key;
    key.label = "Mail";
    key.action = MacroAction::openApp(kMail);
    key.emoji = "✉️";
    key.tint = KeyTint::amber;
    // Label, action, image, tint and both toggle fields are set, so that a field left behind by
    // clearing would show in the comparison.
    key.isToggle = true;
    key.isActive = true;
    put(6, key);
    KeyInspector& shown = show(6);
    shown.clearKeyButton().click();
    MacroButton blank = stored(6);
    // A cleared key counts as a new key and gets a new id. The id is then set equal on both sides
    // so that the rest can be compared in one go.
    EXPECT_NE(blank.id, key.id);
    blank.id = key.id;
    MacroButton expected = MacroButton::blank();
    expected.id = key.id;
    EXPECT_EQ(blank, expected);
    EXPECT_EQ(undo().undoActionName(), "Clear Key");
    EXPECT_EQ(shown.actionPicker().currentText(), "None");
    EXPECT_EQ(shown.labelField().text(), "");
    EXPECT_FALSE(shown.behaviorSection().isVisible());
    EXPECT_FALSE(shown.buttonsSection().isVisible());
}

TEST_F(KeyInspectorTest, LatchingOffKeepsTheLitState) {
    MacroButton key;
    key.action = MacroAction::media(MediaKey::mute);
    key.isToggle = true;
    // A key can be lit without latching, so switching latching off must not change whether it is
    // lit.
    key.isActive = true;
    put(7, key);
    KeyInspector& shown = show(7);
    EXPECT_TRUE(shown.latchingSwitch().isChecked());
    shown.latchingSwitch().click();
    EXPECT_FALSE(stored(7).isToggle);
    EXPECT_TRUE(stored(7).isActive);
    EXPECT_EQ(undo().undoActionName(), "Change Latching");
    EXPECT_FALSE(shown.latchingSwitch().isChecked());
}

TEST_F(KeyInspectorTest, AnEditGoesToTheKeyTheStoreHoldsAtThePosition) {
    MacroButton key;
    key.label = "In the store";
    key.action = MacroAction::media(MediaKey::mute);
    put(8, key);
    // The inspector shows this key while the store holds another, as if the store had changed
    // unseen. An edit that wrote back the shown copy would put "Shown" into the store and drop the
    // media action; the edit has to change just the tint of the stored key.
    MacroButton stale;
    stale.label = "Shown";
    KeyInspector& shown = show(8, stale);
    shown.swatch(KeyTint::green).click();
    EXPECT_EQ(stored(8).label, "In the store");
    EXPECT_EQ(stored(8).action, MacroAction::media(MediaKey::mute));
    EXPECT_EQ(stored(8).tint, KeyTint::green);
    EXPECT_EQ(stored(8).id, key.id);
}

TEST_F(KeyInspectorTest, SwatchesNameTheirTintAndCheckTheKeys) {
    MacroButton key;
    key.tint = KeyTint::amber;
    put(9, key);
    KeyInspector& shown = show(9);
    const char* names[] = {"Neutral", "Amber", "Blue", "Green", "Red"};
    const KeyTint tints[] = {KeyTint::neutral, KeyTint::amber, KeyTint::blue, KeyTint::green,
                             KeyTint::red};
    for (size_t i = 0; i < 5; ++i) {
        TintSwatchButton& swatch = shown.swatch(tints[i]);
        EXPECT_EQ(swatch.toolTip(), names[i]);
        EXPECT_EQ(swatch.accessibleName(), names[i]);
        EXPECT_EQ(swatch.isChecked(), tints[i] == KeyTint::amber) << names[i];
        EXPECT_EQ(swatch.size(), QSize(22, 22));
        if (i > 0) {
            // right() is the last column inside the widget, one less than x plus width. With a
            // swatch at 0 it is 21, the next one starts at 30, and 30 - 21 - 1 gives the gap of 8.
            EXPECT_EQ(swatch.x() - shown.swatch(tints[i - 1]).geometry().right() - 1, 8);
        }
    }
    // Focus shows as a square in the highlight colour around the round ring.
    TintSwatchButton& blue = shown.swatch(KeyTint::blue);
    blue.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(blue.window()));
    // Samples one point in from the left edge at half the height of 22. The square passes there,
    // while the ring leaves it free when there is no focus.
    const auto edge = [&blue] { return blue.grab().toImage().pixelColor(1, 11).name(); };
    const QString highlight = blue.palette().color(QPalette::Highlight).name();
    EXPECT_NE(edge(), highlight);
    // Focus is given with the reason the Tab key would give, as for someone moving by keyboard.
    blue.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edge(), highlight);
    QAccessibleInterface* amber =
        QAccessible::queryAccessibleInterface(&shown.swatch(KeyTint::amber));
    ASSERT_NE(amber, nullptr);
    EXPECT_TRUE(amber->state().checked);
    // The key's tint reads selected, and every swatch is labelled by the row.
    EXPECT_TRUE(amber->state().selected);
    for (KeyTint tint : tints) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&shown.swatch(tint));
        EXPECT_EQ(read->state().selected, tint == KeyTint::amber);
        QStringList labels;
        // Asks each swatch for the widgets that label it. Exactly one is expected, so a reader
        // says "Tint" once along with the colour's name.
        for (const auto& [label, relation] : read->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList{"Tint"}) << read->text(QAccessible::Name).toStdString();
    }
}

// A screen reader toggles through the accessibility action, which clicks nothing.
TEST_F(KeyInspectorTest, LatchingAndTintsActWhenToggledThroughAccessibility) {
    MacroButton key;
    key.action = MacroAction::media(MediaKey::playPause);
    put(4, key);
    KeyInspector& shown = show(4);
    ASSERT_TRUE(toggleThroughAccessibility(shown.latchingSwitch()));
    EXPECT_TRUE(stored(4).isToggle);
    EXPECT_EQ(undo().undoActionName(), "Change Latching");
    ASSERT_TRUE(toggleThroughAccessibility(shown.swatch(KeyTint::green)));
    EXPECT_EQ(stored(4).tint, KeyTint::green);
    EXPECT_FALSE(shown.swatch(KeyTint::neutral).isChecked());
    // Unchecking the key's own tint picks nothing; its swatch stays checked.
    ASSERT_TRUE(toggleThroughAccessibility(shown.swatch(KeyTint::green)));
    EXPECT_EQ(stored(4).tint, KeyTint::green);
    EXPECT_TRUE(shown.swatch(KeyTint::green).isChecked());
    // Latching and the green tint make two steps, and toggling green again adds none. steps()
    // redoes both, so the undo below starts from the last state.
    EXPECT_EQ(steps(), 2);

    // Undo sets the controls from the key and writes nothing back.
    undo().undo();
    EXPECT_TRUE(shown.swatch(KeyTint::neutral).isChecked());
    EXPECT_FALSE(shown.swatch(KeyTint::green).isChecked());
    undo().undo();
    EXPECT_FALSE(shown.latchingSwitch().isChecked());
    EXPECT_FALSE(undo().canUndo());
    // A control that wrote its new state back during undo would file a fresh step, which empties
    // the redo list.
    EXPECT_TRUE(undo().canRedo());
}

TEST_F(KeyInspectorTest, TestKeyFollowsTheConnectionForDeviceSentKeysOnly) {
    const QString send = "Send through Tarn (Ctrl+T)";
    const QString run = "Run on this computer (Ctrl+T)";
    struct Case {
        MacroAction action;
        bool needsDevice;
        QString tip;
    };
    // The first three are sent by the device and need the connection; opening an app happens on
    // this computer and works without it.
    const Case cases[] = {
        {MacroAction::keystroke({4, {}}), true, send},
        {MacroAction::media(MediaKey::playPause), true, send},
        {MacroAction::typeText("hello"), true, send},
        {MacroAction::openApp(kMail), false, run},
    };
    for (const Case& c : cases) {
        MacroButton key;
        key.action = c.action;
        put(10, key);
        KeyInspector& shown = show(10);
        QPushButton& test = shown.testKeyButton();
        // One inspector goes through the three states, so the button has to follow the signals and
        // not just the state at its creation. The previous case ends connected, which makes this
        // call a real change from the second case on.
        fixture.setDisconnected();
        EXPECT_EQ(test.isEnabled(), !c.needsDevice) << c.action.summary();
        EXPECT_EQ(test.toolTip(), c.tip);
        fixture.setConnecting();
        EXPECT_EQ(test.isEnabled(), !c.needsDevice) << c.action.summary();
        EXPECT_EQ(test.toolTip(), c.tip);
        fixture.setConnected();
        EXPECT_TRUE(test.isEnabled()) << c.action.summary();
        EXPECT_EQ(test.toolTip(), c.tip);
        host.disconnect();
        delete window;
        window = nullptr;
    }
}

}  // namespace
}  // namespace tarn
