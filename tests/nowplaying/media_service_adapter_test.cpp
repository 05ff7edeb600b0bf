// The media service with the real adapter program, on a private bus with the
// test player.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>

#include "base/thread_pool.h"
#include "media/adapter_gate.h"
#include "media/adapter_processes.h"
#include "media/media_playback_service.h"
#include "media/now_playing_adapter.h"
#include "platform/linux/posix_process_runner.h"
#include "session_fixture.h"
#include "support/fake_application_names.h"
#include "support/fake_script_runner.h"
#include "support/manual_scheduler.h"
#include "support/process_checks.h"

namespace tarn {
namespace {

// Runs the playback service against the real adapter program, with time, scripts and app names
// supplied by fakes the fixture owns. SetUp points the process environment at the private bus
// before it builds the service, and TearDown drops the service before that variable. The test sets
// state on its own player, then asks the service through answer() or its stream and compares what
// comes back with what the player printed.
class MediaServiceAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
        // The runner hands the adapter this process's environment.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        apps.names = {{"org.tarn.TestPlayer", "Test Player"}};
        service.emplace(NowPlayingAdapter(TARN_NOWPLAYING_PROGRAM, runner, clock), clock, pool,
                        scripts, apps);
    }
    // Runs after a skipped SetUp too; the optional is then empty and the reset does nothing.
    void TearDown() override {
        service.reset();
        EXPECT_TRUE(waitFor([] { return AdapterProcesses::count() == 0; }));
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    template <typename T, typename Ask>
    T answer(Ask ask) {
        // A missing answer fails the test but still yields a default T, so the caller's own checks
        // run on.
        auto result = answerOn<T>(clock, ask);
        EXPECT_TRUE(result.has_value());
        return result.value_or(T{});
    }

    // The runner takes the clock and the service takes nearly all of these, so each is declared
    // after what it is built from.
    PrivateBus bus;
    ManualScheduler clock;
    PosixProcessRunner runner{clock};
    ThreadPool pool{2};
    FakeScriptRunner scripts;
    FakeApplicationNames apps;
    std::optional<MediaPlaybackService> service;
};

TEST_F(MediaServiceAdapterTest, ReadsStreamsAndSeeksThePlayerThroughTheAdapter) {
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(
        R"({"status":"Playing","title":"Halo","artists":[],"length":200000000,)"
        R"("position":5000000,"trackid":"/org/tarn/track/3","desktopEntry":"org.tarn.TestPlayer"})"));

    auto read = answer<MediaPlaybackService::Reading>([&](auto done) { service->read(done); });
    EXPECT_EQ(read.route, MediaPlaybackService::Route::everyApp);
    EXPECT_EQ(read.state.title, "Halo");
    EXPECT_EQ(read.state.artist, "Test Player");  // the app's name stands in
    EXPECT_EQ(read.state.source,
              NowPlayingState::Source::forPlayer("org.tarn.TestPlayer", "Test Player"));
    EXPECT_NEAR(read.state.elapsed, 5, 0.01);

    // The 30 seconds asked for reach the player as 30 * 1000000 microseconds, under the track id
    // it announced.
    EXPECT_TRUE(answer<bool>([&](auto done) { service->seek(30, read.state.source, done); }));
    EXPECT_EQ(player.nextLine(), "SetPosition /org/tarn/track/3 30000000");

    std::atomic<int> readings = 0;
    service->gate().startStream([&] { ++readings; });
    // Each poll runs the clock's pending work before it looks at the counter. Waiting for a first
    // reading puts the title change below after the stream's start.
    ASSERT_TRUE(waitFor([&] {
        clock.runPending();
        return readings > 0;
    }));
    ASSERT_TRUE(player.set(R"({"title":"Angel"})"));
    EXPECT_TRUE(waitFor([&] {
        return answer<MediaPlaybackService::Reading>([&](auto done) {
                   service->read(done);
               }).state.title == "Angel";
    }));
    service->stopStream();
    EXPECT_TRUE(scripts.scripts.empty());
}

}  // namespace
}  // namespace tarn
