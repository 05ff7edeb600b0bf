// The main window of a device manager linked to the emulated device over a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "app/main_window.h"
#include "app/toolbar_screen_picker.h"
#include "base/launch_arguments.h"
#include "device/emulator_link.h"
#include "offscreen_app.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

class MainWindowOnEmulatorTest : public ::testing::Test {
protected:
    // The window refers to the link's manager, so it goes before the link. The application goes
    // last because widgets must not outlive it. The resets are spelled out since members are
    // destroyed only after this body has run, which would be too late for the window.
    ~MainWindowOnEmulatorTest() override {
        window.reset();
        link.reset();
        delete qtApp;
    }

    // Gives null when no row has the title, so a test asserts the result before it triggers the
    // row.
    QAction* row(const QString& title) {
        for (QAction* action : window->screenPicker().rows())
            if (action->text() == title) return action;
        return nullptr;
    }
    std::string checkedRow() {
        for (QAction* action : window->screenPicker().rows())
            if (action->isChecked()) return action->text().toStdString();
        return "";
    }
    bool deviceShowsStocks() {
        // Asks the emulated device itself, not the app's own state, so it proves that the page
        // arrived. Node 603 of the current page must exist and read "Markets".
        return link->emulator->call([](EmulatedDevice& device) {
            const NodeTree::Node* title = device.tree(PageSlot::current).find(603);
            return title && title->text == "Markets";
        });
    }

    QApplication* qtApp = startOffscreenApp();
    TempDir dir;
    std::unique_ptr<EmulatorLink> link = std::make_unique<EmulatorLink>();
    const LaunchArgument noEditScreen{"editScreen", LaunchArguments()};
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowOnEmulatorTest, PicksPagesOnTheDeviceAndFollowsTheConnection) {
    EmulatorOptions options;
    options.firmware = "0.5.0";
    ASSERT_EQ(link->start(dir.path(), options), "");
    window = std::make_unique<MainWindow>(*link->manager, noEditScreen);
    ASSERT_TRUE(link->drain());
    EXPECT_EQ(window->subtitle(), "Connected \u00b7 0.5.0");
    ToolbarScreenPicker& picker = window->screenPicker();
    EXPECT_TRUE(picker.isEnabled());
    EXPECT_EQ(picker.text(), "Home");
    EXPECT_EQ(checkedRow(), "Home");

    ASSERT_TRUE(row("Stocks"));
    row("Stocks")->trigger();
    // The pick reaches the device over the link, so events are pumped until the device's own page
    // has changed.
    EXPECT_TRUE(link->pumpUntil([&] { return deviceShowsStocks(); }));
    EXPECT_EQ(picker.text(), "Stocks");
    EXPECT_EQ(checkedRow(), "Stocks");

    // Locked with the screensaver on lock, a request to show is refused.
    auto& screensaver = link->manager->screensaverControl().fields().screensaver;
    screensaver.startsWhenScreenLocks = true;
    screensaver.isScreenLocked = true;
    row("Now Playing")->trigger();
    ASSERT_TRUE(link->drain());
    // Triggering a checkable action flips its mark by itself, so finding Stocks checked shows that
    // the picker was brought back after the refusal.
    EXPECT_EQ(checkedRow(), "Stocks");
    EXPECT_EQ(picker.text(), "Stocks");
    EXPECT_TRUE(deviceShowsStocks());

    link->emulator->unplug();
    ASSERT_TRUE(link->pumpUntil([&] { return !link->manager->state().isConnected(); }));
    EXPECT_EQ(window->subtitle(), "Not Connected");
    EXPECT_FALSE(picker.isEnabled());
    // Losing the connection disables the picker but keeps the name of the last page shown.
    EXPECT_EQ(picker.text(), "Stocks");
}

}  // namespace
}  // namespace tarn
