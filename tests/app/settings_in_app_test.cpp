// The settings window as the app opens it, with the real autostart entry in a
// temporary configuration folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

#include "app/general_settings.h"
#include "app/main_window.h"
#include "app/menu_bar_content_view.h"
#include "app/settings_view.h"
#include "app/tarn_app.h"
#include "base/files.h"
#include "offscreen_app.h"
#include "platform/linux/desktop_entry.h"
#include "support/accessibility_checks.h"
#include "support/temp_dir.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

// Runs the whole TarnApp on temporary folders and checks that the app menu, the main window's link
// and the tray menu all open the same settings window, whose login toggle writes and removes a
// real desktop entry. The folders are redirected before the app is built, and the QApplication is
// made before the app so that it is destroyed after it. The menu entry is found by its exact text,
// and null means there is none, so callers assert before they trigger it.
QAction* settingsEntry(const QList<QAction*>& actions) {
    for (QAction* action : actions)
        if (action->text() == QStringLiteral("Settings\u2026")) return action;
    return nullptr;
}

TEST(SettingsInApp, EveryOpenerRaisesOneWindowWhoseLoginToggleWritesTheAutostartEntry) {
    TempDir home;
    useTestRunFolders(home.path());
    const auto config = home.path() / "config";
    std::unique_ptr<QApplication> qtApp(startOffscreenApp());
    TarnApp app({.devicePath = (home.path() / "tarn").string()});
    // The window is made when first asked for, not with the app.
    EXPECT_FALSE(app.settingsWindow());

    QMenu* appMenu = app.mainWindow().menuBar()->actions().value(0)->menu();
    ASSERT_TRUE(appMenu);
    ASSERT_TRUE(settingsEntry(appMenu->actions()));
    settingsEntry(appMenu->actions())->trigger();
    SettingsView* window = app.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // Left on the last tab and closed, the window lets the next opener prove two things: the
    // pointer is the same and the tab is back to 0.
    window->tabs().setCurrentIndex(3);
    window->close();

    app.mainWindow().settingsLink().click();
    EXPECT_EQ(app.settingsWindow(), window);
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    // The menu is never popped up here, so its signal is sent by hand before the entries are
    // looked up.
    emit app.trayMenu().aboutToShow();
    ASSERT_TRUE(settingsEntry(app.trayMenu().actions()));
    settingsEntry(app.trayMenu().actions())->trigger();
    EXPECT_EQ(app.settingsWindow(), window);

    GeneralSettings& general = window->general();
    QCheckBox& toggle = general.loginToggle();
    const auto entry = config / "autostart" / "tarn.desktop";
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    auto text = files::readRegular(entry, size_t{1} << 30);
    ASSERT_TRUE(text);
    // The entry is parsed back instead of compared as text, so quoting plays no part: the command
    // must be one word, the path of this program.
    auto command = DesktopEntry::parse(*text)->commandLine(entry.string());
    ASSERT_TRUE(command);
    EXPECT_EQ(*command,
              std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()});
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));
    // A screen reader toggles it through its accessibility action, which clicks nothing.
    ASSERT_TRUE(toggleThroughAccessibility(toggle));
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(std::filesystem::exists(entry));
    ASSERT_TRUE(toggleThroughAccessibility(toggle));
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));

    // A file where the folder should be: the system's text in red, the toggle off.
    std::filesystem::remove(config / "autostart");
    ASSERT_TRUE(files::writeAtomically(config / "autostart", "in the way"));
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(general.failureText().isVisible());
    EXPECT_EQ(general.failureText().text().toStdString(),
              "Cannot write " + entry.string() + ": Not a directory");
    // The system's red, made readable on the window.
    EXPECT_EQ(general.failureText().palette().color(QPalette::WindowText).rgb(),
              readableColor(kFailureRed, general.palette()).rgb());
}

// As the app wires it: its own settings file, which cannot be read here.
TEST(SettingsInApp, SaysWhereChangesAreNotSaved) {
    TempDir home;
    useTestRunFolders(home.path());
    const auto file = home.path() / "config" / "Tarn" / "settings.json";
    std::filesystem::create_directories(file.parent_path());
    // A FIFO exists under the name but is not a regular file, and opening one to read can block
    // until a writer comes.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::unique_ptr<QApplication> qtApp(startOffscreenApp());
    TarnApp app({.devicePath = (home.path() / "tarn").string()});
    app.mainWindow().settingsLink().click();
    ASSERT_TRUE(app.settingsWindow());
    QLabel& line = app.settingsWindow()->unsavedLine();
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(line.text(),
              "Changes are not saved to settings.json: it could not be read (it is not a regular "
              "file) and is left as it is.");
    // Still a FIFO, so the app has not put a fresh settings file in its place.
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

}  // namespace
}  // namespace tarn
