// The window's Device and application menus: against the emulated device over
// a pseudo-terminal, and on fakes.
#include "app/device_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <fstream>

#include "app/app_updater.h"
#include "app/main_window.h"
#include "app/settings_opener.h"
#include "base/launch_arguments.h"
#include "device/emulator_link.h"
#include "offscreen_app.h"
#include "support/fake_updater_backend.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

class DeviceCommandsOnEmulatorTest : public ::testing::Test {
protected:
    // The window goes before the link because it was built on the link's manager, and the
    // QApplication goes last because widgets must not outlive it. The menu needs no delete: the
    // window's menu bar is its parent.
    ~DeviceCommandsOnEmulatorTest() override {
        window.reset();
        link.reset();
        delete qtApp;
    }

    // Writes only the file. The app's list of screens changes once the test calls reload.
    void writeScreen(const std::string& id, const std::string& title) {
        std::ofstream(link->services.customScreens.folder() / (id + ".json"))
            << R"({"title": ")" << title
            << R"(", "widgets": [{"type": "text", "x": 10, "y": 40, "text": "hi"}]})";
    }
    // A page without a shortcut leaves a trailing space, as in "Screen E ".
    std::vector<std::string> pageLines() {
        std::vector<std::string> lines;
        for (QAction* action : commands->pageActions())
            lines.push_back(action->text().toStdString() + " " +
                            action->shortcut().toString().toStdString());
        return lines;
    }
    // Goes through the window's real shortcut handling, then drains the link so that the caller
    // sees the result. The window must be active, or the shortcut would not fire.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), modifiers);
        ASSERT_TRUE(link->drain());
    }
    DeviceScreen active() { return link->manager->navigator().fields().activeScreen; }
    // Reads the page the emulated device holds rather than the app's own state, so it proves that
    // the page arrived.
    bool deviceShowsStocks() {
        return link->emulator->call([](EmulatedDevice& device) {
            const NodeTree::Node* title = device.tree(PageSlot::current).find(603);
            return title && title->text == "Markets";
        });
    }
    // The count is a running total, so tests compare it with a value taken earlier.
    size_t orientationFrames() {
        return link->emulator->call([](EmulatedDevice& device) {
            return device.received(MessageType::orientation).size();
        });
    }

    QApplication* qtApp = startOffscreenApp();
    TempDir dir;
    std::unique_ptr<EmulatorLink> link = std::make_unique<EmulatorLink>();
    const LaunchArgument noEditScreen{"editScreen", LaunchArguments()};
    std::unique_ptr<MainWindow> window;
    DeviceCommands* commands = nullptr;
};

TEST_F(DeviceCommandsOnEmulatorTest, ShortcutsPickPagesByPositionWakeAndFlip) {
    EmulatorOptions options;
    options.firmware = "0.5.0";
    ASSERT_EQ(link->start(dir.path(), options), "");
    // An ofstream does not create missing folders, so the screen files could not be written
    // without this.
    std::filesystem::create_directories(link->services.customScreens.folder());
    // The title takes the capital of the id: for "c", 'c' - 'a' is 2, and 'A' + 2 gives "Screen
    // C". Six screens after the five built-in pages make eleven, two more than the digits 1 to 9
    // can reach.
    for (const char* id : {"a", "b", "c", "d", "e", "f"})
        writeScreen(id, std::string("Screen ") + static_cast<char>(id[0] - 'a' + 'A'));
    link->services.customScreens.reload();
    ASSERT_TRUE(link->drain());

    window = std::make_unique<MainWindow>(*link->manager, noEditScreen);
    commands = new DeviceCommands(*link->manager, window->menuBar());
    window->menuBar()->addMenu(commands);
    window->show();
    window->activateWindow();
    // Qt delivers window shortcuts only to the active window, so the key presses below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    EXPECT_EQ(pageLines(),
              (std::vector<std::string>{"Home Ctrl+1", "Stocks Ctrl+2", "Calculator Ctrl+3",
                                        "Now Playing Ctrl+4", "Screensaver Ctrl+5",
                                        "Screen A Ctrl+6", "Screen B Ctrl+7", "Screen C Ctrl+8",
                                        "Screen D Ctrl+9", "Screen E ", "Screen F "}));
    EXPECT_TRUE(commands->pageActions()[0]->isChecked());

    press(Qt::Key_2);
    // The device gets the page some time after the key press, so the test pumps until it shows up.
    EXPECT_TRUE(link->pumpUntil([&] { return deviceShowsStocks(); }));
    EXPECT_TRUE(commands->pageActions()[1]->isChecked());
    EXPECT_FALSE(commands->pageActions()[0]->isChecked());
    press(Qt::Key_6);
    EXPECT_EQ(active(), DeviceScreen::custom("a"));
    press(Qt::Key_9);
    EXPECT_EQ(active(), DeviceScreen::custom("d"));

    // Waking works only from the screensaver, back to the page before it.
    EXPECT_FALSE(commands->wakeAction().isEnabled());
    // The wake action is disabled here, so its shortcut does nothing and the custom page stays.
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(active(), DeviceScreen::custom("d"));
    press(Qt::Key_5);
    EXPECT_EQ(active(), DeviceScreen::screensaver());
    EXPECT_TRUE(commands->wakeAction().isEnabled());
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(active(), DeviceScreen::custom("d"));
    press(Qt::Key_R);
    EXPECT_EQ(active(), DeviceScreen::home());

    // The shortcuts move when a screen goes.
    std::filesystem::remove(link->services.customScreens.folder() / "a.json");
    link->services.customScreens.reload();
    ASSERT_TRUE(link->drain());
    // With "a" gone, each later screen moves up one place: B goes from Ctrl+7 to Ctrl+6 and E
    // gains Ctrl+9, while F, now tenth, still has none.
    EXPECT_EQ(pageLines()[5], "Screen B Ctrl+6");
    EXPECT_EQ(pageLines()[8], "Screen E Ctrl+9");
    EXPECT_EQ(pageLines()[9], "Screen F ");

    // Connected, a flip is one orientation frame at once.
    const size_t before = orientationFrames();
    commands->flipAction().trigger();
    EXPECT_TRUE(link->pumpUntil([&] { return orientationFrames() == before + 1; }));
    EXPECT_EQ(link->services.settings.boolean("display.flipped").value, true);
    EXPECT_TRUE(commands->flipAction().isChecked());

    link->emulator->unplug();
    // The manager learns of the unplugging only while the link is pumped, so the disabled actions
    // can be checked only after this wait.
    ASSERT_TRUE(link->pumpUntil([&] { return !link->manager->state().isConnected(); }));
    EXPECT_FALSE(commands->sendProfileAction().isEnabled());
    for (QAction* page : commands->pageActions()) EXPECT_FALSE(page->isEnabled());
    // Sent directly because press would also require the link to drain, and the device is
    // unplugged.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(active(), DeviceScreen::home());
    // Without a connection the flip still changes the setting and the manager's value, but the
    // frame count below stays at before + 1.
    commands->flipAction().trigger();
    EXPECT_EQ(link->services.settings.boolean("display.flipped").value, false);
    EXPECT_FALSE(link->manager->isDisplayFlipped());
    link->pump();
    EXPECT_EQ(orientationFrames(), before + 1);
    // The menu follows a flip made elsewhere.
    link->manager->setDisplayFlipped(true);
    EXPECT_TRUE(commands->flipAction().isChecked());
}

TEST(ApplicationMenu, ChecksOpensSettingsAndQuits) {
    QApplication* qtApp = startOffscreenApp();
    {
        // The inner block destroys the menu and the updater before the QApplication is deleted.
        // The menu is declared last and so goes first, while the updater it was made with still
        // exists.
        ManualScheduler scheduler;
        std::vector<std::string> calls;
        AppUpdater updater(scheduler, std::make_unique<FakeUpdaterBackend>(calls), false);
        int quits = 0;
        // The menu gets no parent, so the unique_ptr is its sole owner.
        std::unique_ptr<QMenu> menu(makeApplicationMenu(
            updater, [&] { ++quits; }, nullptr));
        EXPECT_EQ(menu->title(), "&Tarn");
        QStringList lines;
        // Separators are actions too and count in the indices used below: 0 is the check, 2 is
        // settings and 4 is quit.
        for (QAction* action : menu->actions())
            lines << (action->isSeparator() ? "---"
                                            : action->text() + " " + action->shortcut().toString());
        EXPECT_EQ(lines, QStringList({"Check for Updates\u2026 ", "---", "Settings\u2026 Ctrl+,",
                                      "---", "Quit Tarn Ctrl+Q"}));
        QAction* check = menu->actions()[0];
        EXPECT_FALSE(check->isEnabled());
        // The updater's first report waits in the scheduler, and the menu item stays disabled
        // until it is delivered.
        scheduler.runPending();
        EXPECT_TRUE(check->isEnabled());
        check->trigger();
        EXPECT_EQ(calls.back(), "check");

        int opened = 0;
        setSettingsOpener([&] { ++opened; });
        menu->actions()[2]->trigger();
        // The opener is set through a free function and captures a local by reference, so it is
        // cleared before that local goes out of scope.
        setSettingsOpener({});
        menu->actions()[4]->trigger();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(quits, 1);
    }
    delete qtApp;
}

}  // namespace
}  // namespace tarn
