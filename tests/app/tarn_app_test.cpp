/*
 * Checks the app from inside and from outside. One test builds TarnApp within the test process and
 * looks at its window, menus and idle device manager. The other spawns the built program with an
 * environment of its own, lets it link with an emulated device, then ends it with SIGTERM and
 * reads its exit status. The tests share no state, as each makes its own temporary folder.
 */
#include "app/tarn_app.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "emulator/pty_emulator.h"
#include "offscreen_app.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tarn {
namespace {

using namespace std::chrono_literals;

// The test run marker keeps the app from watching for the device.
TEST(TarnApp, InATestRunOpensItsWindowAndLooksForNoDevice) {
    TempDir home;
    useTestRunFolders(home.path());
    // QApplication holds argc by reference and needs argv for its whole life, so both are locals
    // declared before it.
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    TarnApp app({.devicePath = (home.path() / "tarn").string()});
    EXPECT_EQ(app.mainWindow().windowTitle(), "Tarn");
    EXPECT_EQ(app.mainWindow().objectName(), "main");
    EXPECT_EQ(app.mainWindow().size(), QSize(1080, 640));
    EXPECT_TRUE(app.mainWindow().isVisible());
    QStringList menus;
    for (QAction* menu : app.mainWindow().menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, QStringList({"&Tarn", "&Edit", "&Device"}));
    // F10 opens the first menu, as on the desktops' own applications.
    app.mainWindow().activateWindow();
    // The window becomes active and the menu opens only as events are processed, so both steps
    // wait instead of checking at once.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.mainWindow()));
    QTest::keyClick(&app.mainWindow(), Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget(); }));
    EXPECT_EQ(QApplication::activePopupWidget(),
              app.mainWindow().menuBar()->actions().value(0)->menu());
    QApplication::activePopupWidget()->hide();
    EXPECT_TRUE(app.deviceManager().watcher().devices().empty());
    EXPECT_FALSE(app.deviceManager().pushedValues().file());
}

// Starts the built program against the emulated device and quits it.
TEST(TarnApp, TheProgramLinksWithTheEmulatedDeviceAndQuitsCleanly) {
    TempDir home;
    const std::string link = (home.path() / "tarn").string();
    auto emulator = PtyEmulator::start(link);
    ASSERT_TRUE(emulator) << emulator.error();

    std::vector<std::string> variables;
    // Drops inherited values of the names set below, so that none is listed twice. TARN_TEST_RUN
    // must go because it would keep the program from watching for the device; XDG_RUNTIME_DIR and
    // TARN_DEVICE stay unset.
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        if (text.starts_with("TARN_TEST_RUN=") || text.starts_with("XDG_CONFIG_HOME=") ||
            text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_STATE_HOME=") ||
            text.starts_with("XDG_RUNTIME_DIR=") || text.starts_with("TARN_DEVICE=") ||
            text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("ASAN_OPTIONS="))
            continue;
        variables.emplace_back(text);
    }
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    variables.push_back("ASAN_OPTIONS=detect_leaks=0");
    for (const char* folder : {"CONFIG", "DATA", "STATE"})
        variables.push_back(std::string("XDG_") + folder +
                            "_HOME=" + (home.path() / folder).string());
    // These pointers lead into the strings in variables, so they are taken after the last
    // push_back, which could still move them.
    std::vector<char*> env;
    for (auto& v : variables) env.push_back(v.data());
    env.push_back(nullptr);
    std::string program = TARN_APP_PROGRAM;
    std::string deviceFlag = "--device=" + link;
    char* args[] = {program.data(), deviceFlag.data(), nullptr};

    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, env.data()), 0);
    // The result is kept, not asserted, so that the child is signalled and reaped even when no
    // link came within 60 seconds.
    const bool linked = (*emulator)->waitUntil(
        [](const EmulatedDevice& device) {
            return !device.received(MessageType::helloAck).empty() &&
                   !device.received(MessageType::orientation).empty();
        },
        60s);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(linked);
    (*emulator)->call([](EmulatedDevice& device) {
        auto ack = device.received(MessageType::helloAck);
        if (!ack.empty()) {
            EXPECT_EQ(ack[0].get<HelloAckPayload>()->msg, "OK");
        }
        return 0;
    });
    // Death by the signal itself would fail here: the program has to turn SIGTERM into an ordinary
    // exit with 0.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tarn
