// The media service on worker threads with a shell script standing in for the
// adapter, run by the real process runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "base/thread_pool.h"
#include "media/adapter_gate.h"
#include "media/adapter_processes.h"
#include "media/media_playback_service.h"
#include "media/now_playing_adapter.h"
#include "platform/linux/posix_process_runner.h"
#include "support/fake_application_names.h"
#include "support/fake_script_runner.h"
#include "support/manual_scheduler.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// One script plays each adapter command, chosen by the first argument. The stream writes a single
// line and then turns into sleep through exec, so a signal to the process ends it directly and
// leaves no child behind. A seek stores its argument in a file beside the script, where the test
// can read it. AQID is Base64 for the bytes 1, 2, 3.
constexpr const char* kAdapter = R"(#!/bin/sh
case "$1" in
test) exit 0 ;;
get) echo '{"title":"Got","contentItemIdentifier":"G"}' ;;
seek) echo "$2" > "$(dirname "$0")/seeked" ;;
stream)
    echo '{"type":"data","payload":{"title":"Streamed","bundleIdentifier":"org.example.player","contentItemIdentifier":"S","artworkData":"AQID"}}'
    exec sleep 60 ;;
esac
)";

class MediaServiceProcessTest : public ::testing::Test {
protected:
    MediaServiceProcessTest() {
        // The temporary stream closes at the end of this statement. The file is complete then and
        // no longer open for writing, which Linux requires before it can be executed.
        std::ofstream(program) << kAdapter;
        ::chmod(program.c_str(), 0755);
        apps.names = {{"org.example.player", "Player"}};
        service.emplace(NowPlayingAdapter(program, runner, clock), clock, pool, scripts, apps);
    }
    ~MediaServiceProcessTest() override {
        // Destroying the service has to stop its stream. The wait then makes sure that no adapter
        // process is left when the runner and the directory go.
        service.reset();
        EXPECT_TRUE(waitFor([] { return AdapterProcesses::count() == 0; }));
    }

    template <typename T, typename Ask>
    T answer(Ask ask) {
        auto result = answerOn<T>(clock, ask);
        // A missing answer fails the test but does not end it; the caller goes on with a default
        // value.
        EXPECT_TRUE(result.has_value());
        return result.value_or(T{});
    }

    TempDir dir;
    // Built from dir, so it must be declared after it.
    std::filesystem::path program = dir.path() / NowPlayingAdapter::kProgramName;
    ManualScheduler clock;
    PosixProcessRunner runner{clock};
    ThreadPool pool{2};
    FakeScriptRunner scripts;
    FakeApplicationNames apps;
    std::optional<MediaPlaybackService> service;
};

TEST_F(MediaServiceProcessTest, ReadsCoversAndSeeksThroughARealStream) {
    // No stream yet: a one-shot get.
    auto got = answer<MediaPlaybackService::Reading>([&](auto done) { service->read(done); });
    EXPECT_EQ(got.state.title, "Got");
    EXPECT_EQ(got.route, MediaPlaybackService::Route::everyApp);

    std::atomic<int> readings = 0;
    service->gate().startStream([&] { ++readings; });
    // The clock is manual and nothing else drives it, so the wait has to run its tasks on each
    // try.
    ASSERT_TRUE(waitFor([&] {
        clock.runPending();
        return readings > 0;
    }));
    EXPECT_TRUE(answer<bool>([&](auto done) { service->isStreaming(done); }));

    auto streamed = answer<MediaPlaybackService::Reading>([&](auto done) { service->read(done); });
    EXPECT_EQ(streamed.state.title, "Streamed");
    // The stream's line names no artist, so the app's name takes its place.
    EXPECT_EQ(streamed.state.artist, "Player");
    auto cover = answer<std::optional<std::vector<uint8_t>>>(
        [&](auto done) { service->artwork(streamed.state, done); });
    EXPECT_EQ(cover, (std::vector<uint8_t>{1, 2, 3}));

    EXPECT_TRUE(answer<bool>([&](auto done) { service->seek(12.5, streamed.state.source, done); }));
    std::string seeked;
    std::ifstream(dir.path() / "seeked") >> seeked;
    // 12.5 seconds times 1,000,000: the adapter gets a whole number.
    EXPECT_EQ(seeked, "12500000");

    service->stopStream();
    EXPECT_TRUE(waitFor([&] { return AdapterProcesses::count() == 0; }));
    EXPECT_FALSE(answer<bool>([&](auto done) { service->isStreaming(done); }));
    EXPECT_TRUE(scripts.scripts.empty());
}

}  // namespace
}  // namespace tarn
