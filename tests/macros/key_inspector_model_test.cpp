// The key inspector's decisions, and its key edit over a real profile store
// with an undo history.
#include "macros/key_inspector_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/settings.h"
#include "base/undo_manager.h"
#include "macros/profile_store.h"

namespace tarn {
namespace {

using Kind = MacroAction::Kind;
using Model = KeyInspectorModel;

// Two different apps, so that replacing one chosen app by another can be told apart from a first
// choice.
const AppTarget kMail{"org.example.Mail", "Mail"};
const AppTarget kNotes{"org.example.Notes", "Notes"};

TEST(KeyInspectorModel, EachKindStartsFromItsOwnAction) {
    struct Case {
        Kind kind;
        MacroAction action;
        bool complete;
    };
    const Case cases[] = {
        {Kind::unassigned, MacroAction::unassigned(), true},
        {Kind::keystroke, MacroAction::keystroke({4, {}}), true},
        {Kind::media, MacroAction::media(MediaKey::playPause), true},
        {Kind::openApp, MacroAction::openApp({"", ""}), false},
        {Kind::openURL, MacroAction::openURL("https://"), false},
        {Kind::runShortcut, MacroAction::runShortcut(""), false},
        {Kind::typeText, MacroAction::typeText(""), false},
        {Kind::screenshot,
         MacroAction::screenshot(
             {ScreenshotOptions::Mode::selection, ScreenshotOptions::Destination::file}),
         true},
        {Kind::showScreen, MacroAction::showScreen(""), false},
        {Kind::teams, MacroAction::teams(TeamsControl::mute), true},
    };
    for (const Case& c : cases) {
        const MacroAction start = Model::startingAction(c.kind);
        EXPECT_EQ(start, c.action) << title(c.kind);
        EXPECT_EQ(start.kind(), c.kind) << title(c.kind);
        EXPECT_EQ(start.isComplete(), c.complete) << title(c.kind);
    }
    // Positions count from 0 and headers from 1, so the last position, 11, reads Key 12.
    EXPECT_EQ(Model::header(0), "Key 1");
    EXPECT_EQ(Model::header(11), "Key 12");
}

// Two conditions decide whether the button is enabled. The action must be complete, and
// keystrokes, media keys and typed text also need the connected device. Opening an app, for
// example, is enabled offline, while an empty text stays disabled even when connected.
TEST(KeyInspectorModel, TestKeyNeedsACompleteActionAndTheDeviceForDeviceSentKinds) {
    const std::string send = "Send through Tarn (Ctrl+T)";
    const std::string run = "Run on this computer (Ctrl+T)";
    struct Case {
        MacroAction action;
        bool enabledOffline;
        bool enabledConnected;
        std::string tip;
    };
    const Case cases[] = {
        {MacroAction::keystroke({4, {}}), false, true, send},
        {MacroAction::media(MediaKey::playPause), false, true, send},
        {MacroAction::typeText("hi"), false, true, send},
        {MacroAction::typeText(""), false, false, send},
        {MacroAction::openApp(kMail), true, true, run},
        {MacroAction::openApp({"", ""}), false, false, run},
        {MacroAction::openURL("https://"), false, false, run},
        {MacroAction::openURL("https://example.org"), true, true, run},
        {MacroAction::screenshot({}), true, true, run},
        {MacroAction::teams(TeamsControl::hand), true, true, run},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Model::testKeyEnabled(c.action, false), c.enabledOffline) << c.action.summary();
        EXPECT_EQ(Model::testKeyEnabled(c.action, true), c.enabledConnected) << c.action.summary();
        // The tip follows the kind alone, so an incomplete action still says how it would be run.
        EXPECT_EQ(Model::testKeyToolTip(c.action.kind()), c.tip) << c.action.summary();
    }
}

// The app icon goes on only when the new action is the key's first chosen app and neither an icon
// nor an emoji is set. A placeholder with an empty identifier does not count as an earlier app,
// but moving from Mail to Notes does, and leaves the flag as it was.
TEST(KeyInspectorModel, AFirstAppTurnsTheAppIconOnUnlessTheKeyHasAnIconOrEmoji) {
    struct Case {
        const char* name;
        MacroAction before;
        std::optional<DeviceIcon> icon;
        std::optional<std::string> emoji;
        MacroAction after;
        bool appIcon;
    };
    const Case cases[] = {
        {"first app", MacroAction::openApp({"", ""}), {}, {}, MacroAction::openApp(kMail), true},
        {"from another kind",
         MacroAction::media(MediaKey::mute),
         {},
         {},
         MacroAction::openApp(kMail),
         true},
        {"over an emoji",
         MacroAction::openApp({"", ""}),
         {},
         "🚀",
         MacroAction::openApp(kMail),
         false},
        {"over a symbol",
         MacroAction::openApp({"", ""}),
         DeviceIcon(DeviceIcon::play),
         {},
         MacroAction::openApp(kMail),
         false},
        {"second app", MacroAction::openApp(kMail), {}, {}, MacroAction::openApp(kNotes), false},
        {"not an app", MacroAction::unassigned(), {}, {}, MacroAction::openURL("https://"), false},
    };
    for (const Case& c : cases) {
        MacroButton key;
        key.action = c.before;
        // Both images must be in place before setAction runs, because it looks at them to decide
        // about the app icon.
        key.icon = c.icon;
        key.emoji = c.emoji;
        Model::setAction(key, c.after);
        EXPECT_EQ(key.action, c.after) << c.name;
        EXPECT_EQ(key.appIcon, c.appIcon) << c.name;
    }
    // The app is offered to the icon picker only once it is chosen.
    EXPECT_EQ(Model::iconApp(MacroAction::openApp(kMail)), kMail);
    // The identifier decides, not the name: an app with a name but no identifier counts as not
    // chosen.
    EXPECT_EQ(Model::iconApp(MacroAction::openApp({"", "Mail"})), std::nullopt);
}

TEST(KeyInspectorModel, EditKeyChangesTheKeyNowAtThePositionAsOneNamedStep) {
    // Declared before the store that is built on it, so it is destroyed after the store.
    MemorySettings settings;
    ProfileStore store(settings);
    auto undo = std::make_shared<UndoManager>();
    store.setUndoManager(undo);
    // A copy, so that it and the key reference taken from it keep the old label after the edit.
    const MacroProfile before = store.activeProfile();
    const MacroButton& key = before.grids[before.currentGrid][1];

    EXPECT_TRUE(Model::editKey(store, 1, Model::editLabel, [](MacroButton& k) { k.label = "X"; }));
    const MacroProfile& after = store.activeProfile();
    EXPECT_EQ(after.grids[after.currentGrid][1].label, "X");
    // The edit changes the key in place; its id must survive.
    EXPECT_EQ(after.grids[after.currentGrid][1].id, key.id);
    EXPECT_EQ(undo->undoActionName(), "Edit Label");

    // A position off the grid and a change that changes nothing file no step.
    bool called = false;
    // Positions run from 0 to 11, so 12 is the first one off the grid. The call answers false
    // without running the change.
    EXPECT_FALSE(Model::editKey(store, 12, Model::editLabel, [&](MacroButton&) { called = true; }));
    EXPECT_FALSE(called);
    // True here means that the key was found, not that anything changed. The undo title stays Edit
    // Label because an edit that leaves the key equal files nothing.
    EXPECT_TRUE(Model::editKey(store, 1, Model::changeTint, [](MacroButton&) {}));
    EXPECT_EQ(undo->undoActionName(), "Edit Label");

    // One undo must restore the label and also empty the history, which shows that the three edits
    // above filed a single step.
    undo->undo();
    EXPECT_EQ(store.activeProfile().grids[before.currentGrid][1].label, key.label);
    EXPECT_FALSE(undo->canUndo());
}

}  // namespace
}  // namespace tarn
