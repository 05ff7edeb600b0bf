// The app with its Now Playing adapter program and the test player on a
// private session bus, linked to the emulated device over a pseudo-terminal:
// the player's track reaches the panel, its cover arrives as the page's
// backdrop, and the play/pause button reaches the device as a media key; with
// mpv, a replaced playlist's cover replaces the old one.
#include <gtest/gtest.h>
#include <signal.h>

#include <QColor>
#include <QImage>

#include "base/json_value.h"
#include "emulator/pty_emulator.h"
#include "nowplaying/mpv_player.h"
#include "nowplaying/session_fixture.h"
#include "pages/now_playing_page.h"
#include "pages/page_vocabulary.h"
#include "program_runner.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

class NowPlayingEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
        env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }
    void TearDown() override {
        if (app > 0) {
            ::kill(app, SIGTERM);
            EXPECT_EQ(exitStatus(app), 0) << fileText(home.path() / "app-errors.txt");
        }
    }

    int tool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TARN_TOOL_PROGRAM);
        return exitStatus(spawn(arguments, env, (home.path() / "tool-errors.txt").c_str(),
                                (home.path() / "tool-output.txt").c_str()));
    }
    template <typename F>
    auto onDevice(F&& f) {
        return emulator->call(std::forward<F>(f));
    }
    std::string shown(uint32_t id) {
        return onDevice([id](EmulatedDevice& device) {
            const auto* node = device.tree(PageSlot::current).find(id);
            return node ? node->text : std::string("(none)");
        });
    }
    // Pixels of the backdrop asset close to pure green or pure red, the covers' colours.
    size_t backdropPixels(bool green) {
        return onDevice([green](EmulatedDevice& device) -> size_t {
            const auto* asset = device.assets().find(2);
            if (!asset || asset->width != 480 || asset->height != 320) return 0;
            size_t count = 0;
            for (size_t at = 0; at + 1 < asset->bytes.size(); at += 2) {
                const unsigned pixel = asset->bytes[at] | asset->bytes[at + 1] << 8;
                const unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
                if (green ? r <= 2 && g >= 60 && b <= 2 : r >= 30 && g <= 4 && b <= 2) ++count;
            }
            return count;
        });
    }
    size_t greenBackdropPixels() { return backdropPixels(true); }
    size_t redBackdropPixels() { return backdropPixels(false); }

    // The app linked to the emulated device, showing Now Playing.
    void startAppOnNowPlaying() {
        auto started = PtyEmulator::start((home.path() / "device").string());
        ASSERT_TRUE(started.ok()) << started.error();
        emulator = std::move(*started);
        app = spawn({TARN_APP_PROGRAM, "--device=" + emulator->linkPath()}, env,
                    (home.path() / "app-errors.txt").c_str(),
                    (home.path() / "app-output.txt").c_str());
        ASSERT_GT(app, 0);
        ASSERT_TRUE(waitFor(
            [&] {
                return tool({"ping"}) == 0 && onDevice([](EmulatedDevice& device) {
                           return device.tree(PageSlot::current).contains(NodeId::pageRoot);
                       });
            },
            60s));
        ASSERT_EQ(tool({"screen", "show", "nowPlaying"}), 0)
            << fileText(home.path() / "tool-errors.txt");
    }

    PrivateBus bus;
    TempDir home;
    Environment env{home.path()};
    std::unique_ptr<PtyEmulator> emulator;
    pid_t app = -1;
};

TEST_F(NowPlayingEndToEndTest, ThePlayersTrackAndCoverReachThePanelAndPlayPauseTheDevice) {
    const auto cover = home.path() / "cover.png";
    QImage green(300, 300, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(cover.string()), "PNG"));
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(
        R"({"status":"Playing","title":"First Song","artists":["Someone"],"length":200000000,)"
        R"("position":30000000,"trackid":"/org/tarn/track/1"})"));

    ASSERT_NO_FATAL_FAILURE(startAppOnNowPlaying());
    ASSERT_TRUE(waitFor([&] { return shown(NodeId::nowPlayingTitle) == "First Song"; }, 20s))
        << shown(NodeId::nowPlayingTitle);

    // A new track with a cover: its title through the live stream, its
    // backdrop as asset 2 whose CRC the device took.
    ASSERT_TRUE(player.set(R"({"title":"Second Song","trackid":"/org/tarn/track/2","artUrl":")" +
                           ("file://" + cover.string()) + R"("})"));
    EXPECT_TRUE(waitFor([&] { return shown(NodeId::nowPlayingTitle) == "Second Song"; }, 10s))
        << shown(NodeId::nowPlayingTitle);
    EXPECT_TRUE(waitFor([&] { return greenBackdropPixels() > 20000; }, 20s))
        << greenBackdropPixels();
    EXPECT_TRUE(onDevice([](EmulatedDevice& device) {
        return device.sent(MessageType::rejected).empty() && device.dropped().empty();
    }));

    // The play/pause button, tapped on the panel.
    onDevice([](EmulatedDevice& device) {
        device.tap(340, 200);
        return 0;
    });
    EXPECT_TRUE(waitFor([&] {
        return onDevice([](EmulatedDevice& device) {
            for (const auto& record : device.hidReports()) {
                const auto& report = std::get<HidEmitPayload>(record.frame.p);
                if (report.report == HidReport::consumer &&
                    report.keys == std::vector<uint16_t>{0xCD})
                    return true;
            }
            return false;
        });
    }));
}

// mpv's plugin names the first track of a replaced playlist "/0" again: the
// new track's cover must still replace the old one.
TEST_F(NowPlayingEndToEndTest, APlaylistReplacedInMpvBringsItsOwnCoverToThePanel) {
    if (!MpvPlayer::pluginInstalled()) GTEST_SKIP() << "mpv-mpris is not installed";
    // An album a folder, its cover beside the track, where the plugin looks for it.
    auto album = [&](const std::string& name, const QColor& color, const std::string& title) {
        const auto folder = home.path() / name;
        std::filesystem::create_directories(folder);
        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(color);
        EXPECT_TRUE(cover.save(QString::fromStdString((folder / "cover.png").string()), "PNG"));
        writeTaggedWav(folder / "track.wav", title, "The Testers");
        return folder / "track.wav";
    };
    const auto first = album("green", QColor(0, 255, 0), "Night Drive");
    const auto second = album("red", QColor(255, 0, 0), "Day Break");
    MpvPlayer mpv(bus, first, home.path() / "mpv.sock");
    if (!mpv.started()) GTEST_SKIP() << "mpv is not installed";

    ASSERT_NO_FATAL_FAILURE(startAppOnNowPlaying());
    ASSERT_TRUE(waitFor([&] { return shown(NodeId::nowPlayingTitle) == "Night Drive"; }, 20s))
        << shown(NodeId::nowPlayingTitle);
    ASSERT_TRUE(waitFor([&] { return greenBackdropPixels() > 20000; }, 20s))
        << greenBackdropPixels();

    ASSERT_TRUE(mpv.tell(R"({"command":["loadfile",)" + JSONValue::quoted(second.string()) +
                         R"(,"replace"]})"));
    EXPECT_TRUE(waitFor([&] { return shown(NodeId::nowPlayingTitle) == "Day Break"; }, 10s))
        << shown(NodeId::nowPlayingTitle);
    EXPECT_TRUE(waitFor([&] { return redBackdropPixels() > 20000; }, 20s))
        << redBackdropPixels() << " red, " << greenBackdropPixels() << " green";
    EXPECT_EQ(greenBackdropPixels(), 0u);
}

}  // namespace
}  // namespace tarn
