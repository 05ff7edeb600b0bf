// The app in a Wayland session of its own (a headless weston started here,
// the app's windows native to it): its windows open, and the places that
// offer what needs X11 say that this session does not allow it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/auto_switch_settings.h"
#include "app/main_window.h"
#include "app/settings_opener.h"
#include "app/settings_view.h"
#include "app/tarn_app.h"
#include "offscreen_app.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/profile_apps_button.h"
#include "views/profile_apps_popover.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"

// For every test of this program: Qt's Wayland plugin leaves some of the
// client library's proxies to the process's end, and fontconfig now and then
// keeps a pattern of its cache there (seen in the random walk, no frame of
// Qt or Tarn on its stack).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libwayland-client.so\nleak:libfontconfig.so\n";
}

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSocket = "tarn-test-wayland";

// A headless weston on a socket in `runtime`, stopped by its process id.
class Weston {
public:
    explicit Weston(const std::filesystem::path& runtime) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Gone with the test, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            const std::string log = (runtime / "weston.log").string();
            ::execlp("weston", "weston", "--backend=headless-backend.so",
                     (std::string("--socket=") + kSocket).c_str(), "--idle-time=0",
                     ("--log=" + log).c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        started_ = pid_ > 0 && waitFor([&] {
                       return std::filesystem::exists(runtime / kSocket) &&
                              ::waitpid(pid_, nullptr, WNOHANG) == 0;
                   }, 10s);
    }
    ~Weston() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

TEST(WaylandSession, TheWindowsOpenAndTheX11OnlyPlacesSayTheSessionDoesNotAllowThem) {
    TempDir home;
    const auto runtime = home.path() / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    Weston weston(runtime);
    if (!weston.started()) GTEST_SKIP() << "weston is not installed";
    useTestRunFolders(home.path());
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", kSocket, 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    // Shared memory only: the windows here are drawn without GL, and a Mesa
    // driver that EGL would load leaks a block from a library gone before
    // LeakSanitizer looks.
    ::setenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none", 1);
    ::unsetenv("DISPLAY");
    QApplication* qtApp = startOffscreenApp();
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    {
        TarnApp app({.devicePath = (home.path() / "tarn").string()});
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));

        // Following the app in front.
        openSettings();
        ASSERT_NE(app.settingsWindow(), nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.settingsWindow()));
        AutoSwitchSettings* autoSwitch = nullptr;
        for (QWidget* child : app.settingsWindow()->findChildren<QWidget*>())
            if (!autoSwitch) autoSwitch = dynamic_cast<AutoSwitchSettings*>(child);
        ASSERT_NE(autoSwitch, nullptr);
        ASSERT_NE(autoSwitch->sessionWarning(), nullptr);
        EXPECT_EQ(autoSwitch->sessionWarning()->message(),
                  "This session does not let Tarn see which app is in front, so profiles do not "
                  "switch with it.");

        // The running apps to link.
        DeviceManager& manager = app.deviceManager();
        ProfileAppsButton button(manager.profiles(), manager.autoSwitcher());
        button.setPresented(true);
        ASSERT_NE(button.popover(), nullptr);
        QMenu& menu = button.popover()->addAppMenu();
        emit menu.aboutToShow();
        ASSERT_FALSE(menu.actions().isEmpty());
        EXPECT_EQ(menu.actions().first()->text(),
                  "This session does not let Tarn list the running apps.");
        EXPECT_FALSE(menu.actions().first()->isEnabled());
        button.setPresented(false);

        // Holding the keyboard while a shortcut is recorded.
        KeyChord chord;
        QMainWindow window;
        FormSection form;
        ShortcutEditor editor(
            Binding<KeyChord>{[&] { return chord; }, [&](KeyChord value) { chord = value; }});
        editor.addTo(form);
        window.setCentralWidget(&form);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        editor.recordButton().click();
        EXPECT_EQ(editor.popover().caption().text(),
                  "This session does not let Tarn hold the keyboard, so shortcuts the desktop "
                  "reserves cannot be recorded. Press Escape to cancel.");
        editor.popover().hide();
        window.takeCentralWidget();
    }
    delete qtApp;
}

}  // namespace
}  // namespace tarn
