// The settings window as a screen reader hears it over the desktop's
// accessibility bus (see views/atspi_reader.h).
#include <gtest/gtest.h>

#include <QTabWidget>

#include "app/app_updater.h"
#include "app/settings_view.h"
#include "cli/command_line_tool_installer.h"
#include "device/build_info.h"
#include "device/device_manager.h"
#include "support/fake_login_item_service.h"
#include "support/fake_process_runner.h"
#include "support/fake_updater_backend.h"
#include "views/atspi_reader.h"

namespace tarn {
namespace {

using namespace atspi;

class SettingsOverAtSpi : public ListeningTest {};

// It opens with the keyboard on its selected tab, and the screen reader
// hears that tab, not the unnamed bar of tabs.
TEST_F(SettingsOverAtSpi, OpensHeardOnItsSelectedTab) {
    PaneFixture fixture;
    std::vector<std::string> updaterCalls;
    AppUpdater updater(fixture.services.scheduler,
                       std::make_unique<FakeUpdaterBackend>(updaterCalls), false);
    FakeLoginItemService loginItems;
    FakeProcessRunner processes;
    TempDir toolFolder;
    const CommandLineToolInstaller toolInstaller{std::nullopt, toolFolder.path()};
    const BuildInfo build{
        .version = "2.3", .build = "41", .isDebug = false, .commit = std::nullopt};
    DeviceManager& manager = fixture.manager();

    showHeardWindow();

    SettingsView settings({manager, manager.profiles(), manager.autoSwitcher(),
                           fixture.services.scheduler, updater, loginItems, build,
                           manager.teamsCall(), manager.customScreens(), processes, toolInstaller});
    const size_t from = listener->focused().size();
    settings.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
    EXPECT_EQ(focusedSince(from, "General (page tab)").join(" | ").toStdString(),
              "General (page tab)");

    // Ctrl+Tab is heard on the next tab.
    const size_t moved = listener->focused().size();
    QTest::keyClick(&settings, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focusedSince(moved, "Device (page tab)").join(" | ").toStdString(),
              "Device (page tab)");
}

}  // namespace
}  // namespace tarn
