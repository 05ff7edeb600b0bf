// The adapter program against a real player: mpv with its MPRIS plugin,
// playing a tagged WAV file without sound on a private bus.
#include <gtest/gtest.h>

#include "media/now_playing_adapter.h"
#include "mpv_player.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// Takes mpv through one session: single reads until the file's tags appear, a seek, then a running
// stream that has to report a pause. The reads and the seek each start a fresh adapter run, while
// the stream is one child whose lines feed a merger. The pause goes to mpv over its own socket, so
// the adapter can learn of it only from the bus.
TEST(MpvAdapterTest, ReadsSeeksAndFollowsAPause) {
    if (!MpvPlayer::pluginInstalled()) GTEST_SKIP() << "mpv-mpris is not installed";
    PrivateBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    TempDir dir;
    writeTaggedWav(dir.path() / "night.wav", "Night Drive", "The Testers");
    MpvPlayer mpv(bus, dir.path() / "night.wav", dir.path() / "mpv.sock");
    if (!mpv.started()) GTEST_SKIP() << "mpv is not installed";

    // A failed run becomes failed(), which has no matching item here, so the waits below simply
    // poll again.
    auto get = [&] {
        auto run = runAdapter(bus.address(), NowPlayingAdapter::getArguments(false));
        auto now =
            std::chrono::time_point_cast<WallTime::duration>(std::chrono::system_clock::now());
        return run.status == 0 ? NowPlayingAdapter::parseOutput(run.output, now)
                               : NowPlayingAdapter::Current::failed();
    };
    // Kept outside the wait so that the last reading serves both the failure message and the
    // checks after it.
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
    EXPECT_EQ(current.item->appID, "mpv");
    // The file holds 8000 one-byte samples a second for 30 seconds.
    EXPECT_NEAR(current.item->duration, 30, 0.1);
    EXPECT_TRUE(current.item->isPlaying);
    EXPECT_GE(current.item->elapsed, 0);
    EXPECT_LT(current.item->elapsed, 15);

    EXPECT_EQ(runAdapter(bus.address(), NowPlayingAdapter::seekArguments(20)).status, 0);
    // The position was below 15 before the seek and the file loops at 30, hence a window from 20
    // to 29.
    EXPECT_TRUE(waitFor([&] {
        auto item = get().item;
        return item && item->elapsed >= 20 && item->elapsed < 29;
    }));

    std::vector<std::string> arguments = NowPlayingAdapter::streamArguments();
    arguments.insert(arguments.begin(), TARN_NOWPLAYING_PROGRAM);
    Child stream(arguments, bus.address());
    NowPlayingAdapter::StreamMerger merger;
    // A playing item has to come first; otherwise a stream that started after the pause would pass
    // as well.
    ASSERT_TRUE(waitForLine(stream, merger, [](const auto& item) { return item.isPlaying; }));
    ASSERT_TRUE(mpv.tell(R"({"command":["set_property","pause",true]})"));
    EXPECT_TRUE(waitForLine(stream, merger, [](const auto& item) { return !item.isPlaying; }));

    stream.closeOutput();
    EXPECT_EQ(stream.wait(5s), 0);
}

}  // namespace
}  // namespace tarn
