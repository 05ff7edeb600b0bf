// The app in this process with its Now Playing adapter program and the test
// player on a private session bus, linked to the emulated device over a
// pseudo-terminal: the Now Playing pane's Refresh shows the player's track,
// and its play/pause button reaches the device as the media key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <thread>

#include "app/main_window.h"
#include "app/tarn_app.h"
#include "emulator/pty_emulator.h"
#include "nowplaying/session_fixture.h"
#include "support/temp_dir.h"
#include "views/now_playing_view.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Runs the app's event loop until `done` holds or the time is up.
template <typename F>
bool settle(F&& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(NowPlayingPaneEndToEnd, RefreshShowsThePlayersTrackAndPlayPauseReachesTheDevice) {
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(
        R"({"status":"Playing","title":"First Song","artists":["Someone"],"length":200000000,)"
        R"("position":30000000,"trackid":"/org/tarn/track/1"})"));

    // As the program runs for a user: the adapter is found beside it.
    ASSERT_EQ(::unsetenv("TARN_TEST_RUN"), 0);
    TempDir home;
    for (const char* folder : {"CONFIG", "DATA", "STATE"})
        ::setenv((std::string("XDG_") + folder + "_HOME").c_str(), (home.path() / folder).c_str(),
                 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    auto started = PtyEmulator::start((home.path() / "device").string());
    ASSERT_TRUE(started.ok()) << started.error();
    std::unique_ptr<PtyEmulator> emulator = std::move(*started);

    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    TarnApp app({.devicePath = emulator->linkPath()});
    auto* pane = dynamic_cast<NowPlayingView*>(&app.mainWindow().pane(SidebarItem::nowPlaying));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(settle([&] { return app.deviceManager().state().isCompatible(); }, 30s));
    EXPECT_TRUE(pane->playPauseButton().isEnabled());

    pane->refreshButton().click();
    EXPECT_TRUE(settle([&] { return pane->track().text() == "First Song"; }, 20s))
        << pane->track().text().toStdString();
    EXPECT_EQ(pane->artist().text(), "Someone");
    EXPECT_EQ(pane->playPauseButton().text(), "Pause");

    // The button turns before any reading confirms it.
    pane->playPauseButton().click();
    EXPECT_EQ(pane->playPauseButton().text(), "Play");
    EXPECT_EQ(pane->playPauseButton().property("symbol").toString(), "play.fill");
    auto sentPlayPause = [&] {
        return emulator->call([](EmulatedDevice& device) {
            for (const auto& record : device.hidReports()) {
                const auto& report = std::get<HidEmitPayload>(record.frame.p);
                if (report.report == HidReport::consumer &&
                    report.keys == std::vector<uint16_t>{0xCD})
                    return true;
            }
            return false;
        });
    };
    EXPECT_TRUE(settle(sentPlayPause, 10s));
}

}  // namespace
}  // namespace tarn
