// The adapter program against a real player: mpv with its MPRIS plugin,
// playing a tagged WAV file without sound on a private bus.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>

#include "media/now_playing_adapter.h"
#include "session_fixture.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

constexpr const char* kPlugin = "/usr/lib/mpv-mpris/mpris.so";

// 30 s of 8-bit silence with a title and an artist in its INFO list.
void writeTaggedWav(const std::filesystem::path& path) {
    auto u32 = [](uint32_t value) {
        return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    };
    auto chunk = [&](const std::string& id, std::string body) {
        if (body.size() % 2) body += '\0';
        return id + u32(static_cast<uint32_t>(body.size())) + body;
    };
    const uint32_t rate = 8000;
    std::string format = std::string("\x01\x00\x01\x00", 4) + u32(rate) + u32(rate) +
                         std::string("\x01\x00\x08\x00", 4);
    std::string info = "INFO" + chunk("INAM", std::string("Night Drive") + '\0') +
                       chunk("IART", std::string("The Testers") + '\0');
    std::string body = "WAVE" + chunk("fmt ", format) + chunk("LIST", info) +
                       chunk("data", std::string(rate * 30, '\x80'));
    std::ofstream(path, std::ios::binary)
        << "RIFF" << u32(static_cast<uint32_t>(body.size())) << body;
}

// One command to mpv over its IPC socket.
bool tellMpv(const std::filesystem::path& socketPath, const std::string& command) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    std::string line = command + "\n";
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return sent;
}

TEST(MpvAdapterTest, ReadsSeeksAndFollowsAPause) {
    if (!std::filesystem::exists(kPlugin)) GTEST_SKIP() << "mpv-mpris is not installed";
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    TempDir dir;
    writeTaggedWav(dir.path() / "night.wav");
    auto control = dir.path() / "mpv.sock";
    Child mpv({"mpv", "--no-config", std::string("--script=") + kPlugin, "--ao=null", "--no-video",
               "--really-quiet", "--loop-file=inf", "--input-ipc-server=" + control.string(),
               (dir.path() / "night.wav").string()},
              bus.address());
    if (!mpv.started()) GTEST_SKIP() << "mpv is not installed";

    auto get = [&] {
        auto run = runAdapter(bus.address(), NowPlayingAdapter::getArguments(false));
        auto now =
            std::chrono::time_point_cast<WallTime::duration>(std::chrono::system_clock::now());
        return run.status == 0 ? NowPlayingAdapter::parseOutput(run.output, now)
                               : NowPlayingAdapter::Current::failed();
    };
    NowPlayingAdapter::Current current;
    // mpv shows up on the bus under the file's name before it has read the tags.
    ASSERT_TRUE(waitFor(
        [&] {
            current = get();
            return current.item && current.item->title == "Night Drive";
        },
        15s))
        << (current.item ? current.item->title : "no track");
    EXPECT_EQ(current.item->title, "Night Drive");
    EXPECT_EQ(current.item->artist, "The Testers");
    EXPECT_EQ(current.item->bundleID, "mpv");
    EXPECT_NEAR(current.item->duration, 30, 0.1);
    EXPECT_TRUE(current.item->isPlaying);
    EXPECT_GE(current.item->elapsed, 0);
    EXPECT_LT(current.item->elapsed, 15);

    EXPECT_EQ(runAdapter(bus.address(), NowPlayingAdapter::seekArguments(20)).status, 0);
    EXPECT_TRUE(waitFor([&] {
        auto item = get().item;
        return item && item->elapsed >= 20 && item->elapsed < 29;
    }));

    std::vector<std::string> arguments = NowPlayingAdapter::streamArguments();
    arguments.insert(arguments.begin(), TARN_NOWPLAYING_PROGRAM);
    Child stream(arguments, bus.address());
    NowPlayingAdapter::StreamMerger merger;
    ASSERT_TRUE(waitForLine(stream, merger, [](const auto& item) { return item.isPlaying; }));
    ASSERT_TRUE(tellMpv(control, R"({"command":["set_property","pause",true]})"));
    EXPECT_TRUE(waitForLine(stream, merger, [](const auto& item) { return !item.isPlaying; }));

    stream.closeOutput();
    EXPECT_EQ(stream.wait(5s), 0);
}

}  // namespace
}  // namespace tarn
