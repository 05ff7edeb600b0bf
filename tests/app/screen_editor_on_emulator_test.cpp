// The screen editor in the main window, started with -editScreen, with the
// emulated device over a pseudo-terminal and the real screen store on a
// temporary Screens folder. The store is reloaded by hand where its folder
// watcher would.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/main_window.h"
#include "base/files.h"
#include "base/launch_arguments.h"
#include "device/emulator_link.h"
#include "editor/screen_editor_model.h"
#include "offscreen_app.h"
#include "screens/custom_screen_renderer.h"
#include "support/temp_dir.h"
#include "views/custom_screens_view.h"
#include "views/screen_editor_view.h"
#include "views/value_field.h"
#include "views/widget_inspector.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Drives the screen editor from an edit to its three results: the bytes of system.json, the texts
// the emulated device holds and the navigator's active screen. Each test calls start() first,
// because model() and the other helpers reach through the window it makes. Edits go through the
// model or through real key events, and their save comes kSaveDelay later, so the tests pump time
// with runFor() or until() before they look. A reload() of the store then carries the saved file
// on to the device.
constexpr const char* kEditedSystem = R"({"title": "System", "grid": {"cols": 2, "rows": 2},
  "widgets": [{"type": "card", "at": [0, 0], "caption": "Up", "value": "1"}]})";

// The file as the editor writes it.
std::string fixedSystem(const std::string& caption) {
    // Compared with the file byte for byte, so spacing, key order and the last newline all count.
    // The caption is pasted in as it is and must need no JSON escaping: "Uptime" gives "caption":
    // "Uptime".
    return R"({
  "title": "System",
  "grid": { "cols": 2, "rows": 2 },
  "widgets": [
    { "type": "card", "at": [0, 0], "caption": ")" +
           caption + R"(", "value": "1" }
  ]
}
)";
}

class ScreenEditorOnEmulatorTest : public ::testing::Test {
protected:
    // The order matters. The window works on the link's manager, so it goes first, and no widget
    // may outlive the QApplication, so that goes last. Left to the members' own destruction, the
    // window would go only after this body had deleted qtApp.
    ~ScreenEditorOnEmulatorTest() override {
        window.reset();
        link.reset();
        delete qtApp;
    }

    // Writes system.json, links the device and shows the window started with
    // "-editScreen system".
    void start(const std::string& json) {
        // The file is written and loaded before the window exists, so "-editScreen system" names a
        // screen the store already has.
        CustomScreenStore& store = link->services.customScreens;
        std::filesystem::create_directories(store.folder());
        file = store.folder() / "system.json";
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void.
        ASSERT_TRUE(files::writeAtomically(file, json));
        store.reload();
        // The call returns a text, empty on success, so a failed start prints its reason.
        ASSERT_EQ(link->start(dir.path(), {}), "");
        window = std::make_unique<MainWindow>(*link->manager, editScreen);
        window->show();
        window->activateWindow();
        // Key clicks and hasFocus() depend on an active window: a widget in an inactive one does
        // not have the keyboard focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_NE(window->shownEditor(), nullptr);
    }
    // Looked up anew on each call, since leaving the pane drops the editor and pushing the file
    // shows one again. Call it only while an editor is shown.
    ScreenEditorModel& model() { return window->shownEditor()->model(); }
    DeviceState& fields() { return link->manager->fields(); }
    // Runs the manager's time and Qt's events until the condition holds.
    bool until(const std::function<bool()>& condition, Duration timeout = 30s) {
        // The manager is driven by pumpUntil(), and Qt's queue is worked off inside the condition.
        // Each check therefore sees what the timers and signals of that round have done.
        return link->pumpUntil(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            timeout);
    }
    void runFor(Duration duration) {
        // A condition that never holds makes until() use up the whole duration. Its false result
        // is expected here and dropped.
        until([] { return false; }, duration);
    }
    // The texts of the widgets the device holds.
    std::vector<std::string> deviceTexts() {
        // The tree is read inside the call to the emulator and only copied strings leave it, so no
        // node pointer is used after the call.
        return link->emulator->call([](EmulatedDevice& device) {
            std::vector<std::string> texts;
            const NodeTree& tree = device.tree(PageSlot::current);
            // Slot i owns the ids from widgetNode(i) up to but not including widgetNode(i + 1).
            // Ids without a node or with an empty text are skipped, so the result holds just the
            // texts, in slot order.
            for (size_t i = 0; i < 16; ++i)
                for (uint32_t id = CustomScreenRenderer::widgetNode(i);
                     id < CustomScreenRenderer::widgetNode(i + 1); ++id)
                    if (const NodeTree::Node* node = tree.find(id); node && !node->text.empty())
                        texts.push_back(node->text);
            return texts;
        });
    }
    bool deviceShows(const std::string& text) {
        // The whole text has to match: "Up" is not found in "Uptime". That lets a test wait for
        // "Up" to return after an undo.
        const auto texts = deviceTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::string onDisk() {
        // A file that cannot be read gives "<gone>", so a comparison fails with a readable text
        // instead of dereferencing an empty result. The limit is 2^30 bytes, or 1 GiB.
        auto bytes = files::readRegular(file, size_t{1} << 30);
        return bytes ? *bytes : std::string("<gone>");
    }
    QLineEdit& captionField() {
        // Select a widget before calling this. With another page in the inspector the cast gives
        // null.
        auto* inspector =
            dynamic_cast<WidgetInspector*>(window->shownEditor()->inspector().current());
        EXPECT_NE(inspector, nullptr);
        return inspector->captionField()->field();
    }

    // Declared first, as members are made in this order and the QApplication has to exist before
    // any widget.
    QApplication* qtApp = startOffscreenApp();
    TempDir dir;
    std::unique_ptr<EmulatorLink> link = std::make_unique<EmulatorLink>();
    const LaunchArgument editScreen{
        "editScreen", LaunchArguments(std::vector<std::string>{"-editScreen", "system"})};
    // Empty until start() fills it, since the window needs a linked device and a loaded store.
    std::unique_ptr<MainWindow> window;
    std::filesystem::path file;
};

TEST_F(ScreenEditorOnEmulatorTest, ACaptionReachesFileAndDeviceOnceAndCtrlZTakesItBack) {
    start(kEditedSystem);
    EXPECT_EQ(window->paneTitle(), "system.json");
    ASSERT_TRUE(until([&] { return deviceShows("Up"); }));
    EXPECT_EQ(link->manager->navigator().fields().activeScreen, DeviceScreen::custom("system"));

    int writes = 0;
    // The old function is copied out before it is replaced. The counter passes each write on to
    // it, so the file on disk stays real while the writes are counted.
    auto write = model().writeFile;
    model().writeFile = [&](std::string_view bytes, const std::filesystem::path& path) {
        ++writes;
        return write(bytes, path);
    };
    // The selection brings up the widget's inspector, which captionField() needs.
    model().setSelection(ScreenEditorModel::Selection::widget(model().document()->widgets[0].id));
    QLineEdit& caption = captionField();
    caption.setFocus();
    caption.selectAll();
    // Six letters typed over the selected "Up" change the caption six times. One write and one
    // undo step must come of them.
    QTest::keyClicks(&caption, "Uptime");
    runFor(ScreenEditorModel::kSaveDelay + 200ms);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(onDisk(), fixedSystem("Uptime"));

    // The watcher sees the editor's own write: the model keeps its steps.
    link->services.customScreens.reload();
    ASSERT_TRUE(until([&] { return deviceShows("Uptime"); }));
    // Reloading the editor's own bytes must cause no second write, nor cost the field its focus,
    // the widget its selection or the model its undo step.
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(caption.hasFocus());
    ASSERT_TRUE(model().selectedWidget());
    EXPECT_EQ(window->undoAction().text(), "Undo Change Caption");

    // One Ctrl+Z in the focused field takes back the whole caption, not its last letter.
    QTest::keyClick(&caption, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caption.text(), "Up");
    runFor(ScreenEditorModel::kSaveDelay + 200ms);
    // The undo is an edit like any other and is saved after the same delay, hence the second
    // write.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(onDisk(), fixedSystem("Up"));
    link->services.customScreens.reload();
    EXPECT_TRUE(until([&] { return deviceShows("Up"); }));
}

TEST_F(ScreenEditorOnEmulatorTest, CtrlDFollowsTheSelection) {
    start(kEditedSystem);
    QAction& duplicate = window->duplicateAction();
    EXPECT_EQ(duplicate.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_FALSE(duplicate.isEnabled());
    model().setSelection(ScreenEditorModel::Selection::widget(model().document()->widgets[0].id));
    EXPECT_TRUE(duplicate.isEnabled());
    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(model().document()->widgets.size(), 2u);
    // The original stands at [0, 0] in a grid two columns wide, so its copy takes column 1.
    EXPECT_EQ(model().document()->widgets[1].at.column, 1);
    model().deleteWidget(model().selectedWidget()->id);
    // One widget is left, but none is selected, and the action follows the selection.
    EXPECT_FALSE(duplicate.isEnabled());
}

TEST_F(ScreenEditorOnEmulatorTest, AnotherPaneSavesAtOnceAndRefusedEditsAskFirst) {
    start(kEditedSystem);
    model().updateWidget(model().document()->widgets[0].id, "Change Caption", std::nullopt,
                         [](ScreenDocument::Widget& w) { w.setString("caption", "Uptime"); });
    // No time is pumped between the edit and this call, so the file below can only have been
    // written by leaving the pane.
    window->select(SidebarItem::stocks);
    EXPECT_EQ(onDisk(), fixedSystem("Uptime"));
    EXPECT_FALSE(window->shownEditor());

    // The pane comes back as its list.
    window->select(SidebarItem::customScreens);
    EXPECT_FALSE(window->shownEditor());
    EXPECT_EQ(window->paneTitle(), "Custom Screens");
    window->customScreens().push(file);
    ASSERT_TRUE(window->shownEditor());
    EXPECT_EQ(window->paneTitle(), "system.json");
    // The screen defines no source named "nope", so this edit is refused: the editor holds it and
    // the file keeps its last accepted state.
    model().updateWidget(model().document()->widgets[0].id, "Change Value", std::nullopt,
                         [](ScreenDocument::Widget& w) { w.setString("value", "{{nope}}"); });
    runFor(ScreenEditorModel::kSaveDelay + 200ms);
    ASSERT_TRUE(window->shownEditor()->holdsRefusedEdits());
    int asked = 0;
    bool leave = false;
    // Stands in for the question to the user and answers with the current value of leave.
    window->customScreens().confirmLeave = [&](ScreenEditorView&) {
        ++asked;
        return leave;
    };
    window->select(SidebarItem::stocks);
    EXPECT_EQ(window->selection(), SidebarItem::customScreens);
    EXPECT_TRUE(window->shownEditor());
    EXPECT_FALSE(window->mayQuit());
    // Asked once by select() and once by mayQuit(). A "no" stops both, so the selection and the
    // editor stay.
    EXPECT_EQ(asked, 2);
    leave = true;
    EXPECT_TRUE(window->mayQuit());
    // Agreeing to leave does not write the refused value.
    EXPECT_EQ(onDisk(), fixedSystem("Uptime"));
}

TEST_F(ScreenEditorOnEmulatorTest,
       AnUnapprovedScreenIsNeitherShownNorRunUntilApprovedAndASaveDoesNotApproveIt) {
    start(R"({"title": "System", "grid": {"cols": 2, "rows": 2},
      "sources": {"up": {"shell": "touch marker", "every": 1}},
      "widgets": [{"type": "card", "at": [0, 0], "caption": "Up", "value": "{{up}}"}]})");
    // A shell source needs approval, and nothing has approved this screen yet.
    EXPECT_TRUE(window->shownEditor()->showPending());
    model().updateWidget(model().document()->widgets[0].id, "Change Caption", std::nullopt,
                         [](ScreenDocument::Widget& w) { w.setString("caption", "Uptime"); });
    runFor(ScreenEditorModel::kSaveDelay + 500ms);
    ASSERT_NE(onDisk().find("Uptime"), std::string::npos);
    link->services.customScreens.reload();
    // Gives the device time to switch, so that staying on home means something.
    runFor(200ms);

    EXPECT_EQ(link->manager->navigator().fields().activeScreen, DeviceScreen::home());
    // Neither the device's sources nor the editor's preview ran the command.
    EXPECT_TRUE(link->services.sourceProcesses.runs.empty());
    const CustomScreen* screen = link->services.customScreens.screen("system");
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(link->services.customScreens.trust().isApproved(*screen));
    EXPECT_TRUE(window->shownEditor()->showPending());

    // Approved as it is now, the device shows it.
    link->services.customScreens.trust().approve(*screen);
    link->services.customScreens.reload();
    EXPECT_FALSE(window->shownEditor()->showPending());
    EXPECT_TRUE(until([&] { return deviceShows("Uptime"); }));
}

TEST_F(ScreenEditorOnEmulatorTest, TheDeviceKeepsTheScreenWhoseSaveRenewsItsApproval) {
    start(R"({"title": "System", "grid": {"cols": 2, "rows": 2},
      "widgets": [{"type": "card", "at": [0, 0], "caption": "Up", "value": "1"},
        {"type": "button", "at": [1, 0], "label": "A", "action": {"kind": "openURL", "url": "https://a.example"}},
        {"type": "button", "at": [1, 1], "label": "B", "action": {"kind": "openURL", "url": "https://b.example"}}]})");
    CustomScreenStore& store = link->services.customScreens;
    // The buttons' actions need approval too, so the device shows the screen only after this and
    // the reload.
    store.trust().approve(*store.screen("system"));
    store.reload();
    ASSERT_TRUE(until([&] { return deviceShows("B"); }));

    // Without its last button the screen runs less: the save approves it anew.
    model().deleteWidget(model().document()->widgets[2].id);
    runFor(ScreenEditorModel::kSaveDelay + 200ms);
    ASSERT_EQ(onDisk().find("b.example"), std::string::npos);
    store.reload();
    runFor(200ms);
    // Had the reload found the screen unapproved, the device would have gone to home, as in the
    // test before.
    EXPECT_EQ(link->manager->navigator().fields().activeScreen, DeviceScreen::custom("system"));
    EXPECT_EQ(link->manager->navigator().fields().lastInteractiveScreen,
              DeviceScreen::custom("system"));
    // "A" was shown before the deletion as well, so only the missing "B" proves that the new
    // screen has arrived.
    EXPECT_TRUE(until([&] { return deviceShows("A") && !deviceShows("B"); }));
}

TEST_F(ScreenEditorOnEmulatorTest, ASaveLeavesTheScreensaverShownAfterTheEditedScreen) {
    start(kEditedSystem);
    ASSERT_TRUE(until([&] { return deviceShows("Up"); }));
    link->manager->startScreensaver();
    ASSERT_EQ(link->manager->navigator().fields().activeScreen, DeviceScreen::screensaver());
    ASSERT_TRUE(link->drain());

    model().updateWidget(model().document()->widgets[0].id, "Change Caption", std::nullopt,
                         [](ScreenDocument::Widget& w) { w.setString("caption", "Uptime"); });
    runFor(ScreenEditorModel::kSaveDelay + 200ms);
    // Checked before the reload: the edit and its save alone bring the edited screen back.
    EXPECT_EQ(link->manager->navigator().fields().activeScreen, DeviceScreen::custom("system"));
    link->services.customScreens.reload();
    EXPECT_TRUE(until([&] { return deviceShows("Uptime"); }));
}

}  // namespace
}  // namespace tarn
