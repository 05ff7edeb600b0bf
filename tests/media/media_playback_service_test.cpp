// The media service and its adapter gate with a fake adapter process, a
// canned script runner, a manual executor and virtual time.
#include "media/media_playback_service.h"

#include <gtest/gtest.h>

#include "media/adapter_gate.h"
#include "media/now_playing_adapter.h"
#include "platform/script_runner.h"
#include "support/fake_application_names.h"
#include "support/fake_process_runner.h"
#include "support/fake_script_runner.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

using Reading = MediaPlaybackService::Reading;
using Route = MediaPlaybackService::Route;
using Started = FakeProcessRunner::Started;

// There is no artist in it, so readings made from it show the app's name "Player" as the artist.
const std::string kSongJSON =
    R"({"title":"Song","bundleIdentifier":"org.example.player","contentItemIdentifier":"T1"})";

// One message on one line, ended by the newline. A diff line carries only the fields that changed:
// the payload {"artworkData":"AQID"} keeps the title and identifier sent before.
std::string streamLine(const std::string& payload, bool diff = false) {
    return std::string(R"({"type":"data",)") + (diff ? R"("diff":true,)" : "") + R"("payload":)" +
           payload + "}\n";
}

class MediaServiceTest : public ::testing::Test {
protected:
    // The adapter only borrows the runner and the clock. Tests decide when each of its processes
    // finishes, so nothing is answered on its own.
    explicit MediaServiceTest(bool withAdapter = true) {
        apps.names = {{"org.example.player", "Player"}};
        std::optional<NowPlayingAdapter> adapter;
        if (withAdapter) adapter.emplace("/opt/tarn/tarn-nowplaying", runner, clock);
        service.emplace(std::move(adapter), clock, executor, scripts, apps);
    }
    // The service goes before the fakes it was built on. The processes still open are ended after
    // that, so their notices arrive with the service already gone.
    ~MediaServiceTest() override {
        service.reset();
        for (auto& process : runner.started) process->end();
        clock.runPending();
    }

    // Runs the strand and the main thread until both are idle.
    void settle() {
        do clock.runPending();
        while (executor.runAll() > 0);
    }
    // Moves in steps of at most 10 ms and settles after each, so a timer that a job sets on the
    // way can still fire in time. 25 ms become 10, 10 and 5.
    void advance(Duration d) {
        MonoTime end = clock.now() + d;
        while (clock.now() < end) {
            clock.advance(std::min<Duration>(10ms, end - clock.now()));
            settle();
        }
    }

    // The runs of one adapter command, by its first argument.
    std::vector<size_t> runsOf(const std::string& command) const {
        std::vector<size_t> found;
        for (size_t i = 0; i < runner.runs.size(); ++i)
            if (runner.runs[i].request.arguments.at(0) == command) found.push_back(i);
        return found;
    }
    void finishTest(bool passed) {
        auto tests = runsOf("test");
        // A test has exactly one self-test run, however many requests came before. On a mismatch
        // the assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(tests.size(), 1u);
        runner.finish(tests[0], FakeProcessRunner::exited(passed ? 0 : 1));
        settle();
    }

    std::optional<Reading> read() {
        // Shared with the callback because the answer can come after this function has returned: a
        // read that waits for the self-test gives nullopt here and writes its reading later.
        auto reading = std::make_shared<std::optional<Reading>>();
        service->read([reading](Reading r) { *reading = std::move(r); });
        settle();
        return *reading;
    }
    void startStream() {
        service->gate().startStream([] {});
        settle();
    }
    bool isStreaming() {
        bool streaming = false;
        // The local is captured by reference, so the answer has to arrive within the settle()
        // below.
        service->isStreaming([&](bool s) { streaming = s; });
        settle();
        return streaming;
    }

    ManualScheduler clock;
    ManualExecutor executor;
    FakeProcessRunner runner;
    FakeScriptRunner scripts;
    FakeApplicationNames apps;
    std::optional<MediaPlaybackService> service;
};

class MediaServiceWithoutAdapter : public MediaServiceTest {
protected:
    MediaServiceWithoutAdapter() : MediaServiceTest(false) {}
};

TEST_F(MediaServiceWithoutAdapter, EverythingGoesThroughTheScriptsAndNoProcessStarts) {
    // The script's fields are separated by three bars. The first becomes the source and the second
    // the title.
    scripts.answer = {0, "Apple Music|||Song|||Band|||215.5|||12.25|||true|||ok|||ABC|||", ""};
    auto reading = read();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->route, Route::musicAndSpotify);
    EXPECT_EQ(reading->state.title, "Song");
    EXPECT_EQ(reading->state.source, NowPlayingState::Source::appleMusic());

    // Without an adapter this does nothing, as the empty lists of runs and processes at the end
    // show.
    startStream();
    bool noCover = false;
    service->artwork(reading->state, [&](auto bytes) { noCover = !bytes; });
    std::vector<bool> seeks;
    // The script gets the position with two decimals, so 83.456 becomes 83.46.
    service->seek(83.456, NowPlayingState::Source::appleMusic(),
                  [&](bool ok) { seeks.push_back(ok); });
    service->seek(5, NowPlayingState::Source::app("org.example.player", "Player"),
                  [&](bool ok) { seeks.push_back(ok); });
    settle();

    EXPECT_TRUE(noCover);
    EXPECT_EQ(seeks, (std::vector<bool>{false, true}));  // the app's answers first: no script
    // Two scripts in all, for the read and for the Music seek. The cover request and the seek in
    // the other app ran none.
    EXPECT_EQ(scripts.scripts, (std::vector<std::string>{
                                   MediaPlaybackService::nowPlayingScript(),
                                   "tell application \"Music\" to set player position to 83.46"}));
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_TRUE(runner.started.empty());
}

TEST_F(MediaServiceTest, ConcurrentReadsShareOneSelfTestAndNamesAreCached) {
    std::vector<Reading> readings;
    service->read([&](Reading r) { readings.push_back(std::move(r)); });
    service->read([&](Reading r) { readings.push_back(std::move(r)); });
    settle();
    EXPECT_EQ(runsOf("test").size(), 1u);
    // Both reads are held back until the self-test has given its verdict.
    EXPECT_TRUE(runsOf("get").empty());

    finishTest(true);
    auto gets = runsOf("get");
    // Only the self-test is shared. Each read still runs a get of its own.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(runner.runs[gets[0]].request.arguments,
              (std::vector<std::string>{"get", "--now", "--no-artwork"}));
    for (size_t index : gets) runner.finish(index, FakeProcessRunner::exited(0, kSongJSON));
    settle();

    ASSERT_EQ(readings.size(), 2u);
    for (const auto& reading : readings) {
        EXPECT_EQ(reading.route, Route::everyApp);
        EXPECT_EQ(reading.blockedPlayer, std::nullopt);
        EXPECT_EQ(reading.state.title, "Song");
        EXPECT_EQ(reading.state.artist, "Player");
        EXPECT_EQ(reading.state.source,
                  NowPlayingState::Source::app("org.example.player", "Player"));
    }
    // Two readings needed the name and the lookup ran once.
    EXPECT_EQ(apps.asked, std::vector<std::string>{"org.example.player"});

    // Later reads do not test again; nothing playing has the every-app hint.
    service->read([&](Reading r) { readings.push_back(std::move(r)); });
    settle();
    EXPECT_EQ(runsOf("test").size(), 1u);
    // The JSON value null with exit status 0 means that nothing is playing. It is not a failure,
    // so the route stays with the adapter.
    runner.finishLast(FakeProcessRunner::exited(0, "null"));
    settle();
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[2], (Reading{NowPlayingState::nothingPlaying(NowPlayingState::kEveryAppHint),
                                    std::nullopt, Route::everyApp}));
    EXPECT_TRUE(scripts.scripts.empty());
}

TEST_F(MediaServiceTest, AppNames) {
    std::vector<std::string> names;
    for (const char* id : {"", "org.example.player", "org.example.gone", "org.example.player", ""})
        service->gate().appName(id, [&](std::string name) { names.push_back(std::move(name)); });
    // An empty identifier gets a fixed name without a lookup, and an app that cannot be found is
    // called by its identifier. Five questions come down to two lookups, and the answers keep the
    // order of the questions.
    settle();
    EXPECT_EQ(names, (std::vector<std::string>{"An app", "Player", "org.example.gone", "Player",
                                               "An app"}));
    EXPECT_EQ(apps.asked, (std::vector<std::string>{"org.example.player", "org.example.gone"}));
}

TEST_F(MediaServiceTest, AFailedSelfTestSendsEveryReadToTheScripts) {
    // Still unanswered when it returns. The failed self-test on the next line sends it to the
    // script, which accounts for the first of the two scripts counted below.
    read();
    finishTest(false);
    read();
    startStream();
    EXPECT_EQ(scripts.scripts.size(), 2u);
    EXPECT_TRUE(runsOf("get").empty());
    EXPECT_TRUE(runner.started.empty());
}

TEST_F(MediaServiceTest, AFailedGetStopsTheStreamAndDisablesTheAdapterForTheRun) {
    // The request waits for the self-test, so the process appears only after finishTest(true).
    startStream();
    finishTest(true);
    ASSERT_EQ(runner.started.size(), 1u);
    EXPECT_EQ(runner.started[0]->request.arguments,
              (std::vector<std::string>{"stream", "--debounce=50"}));

    // The stream has no reading yet: a one-shot get, which fails.
    std::optional<Reading> reading;
    service->read([&](Reading r) { reading = std::move(r); });
    settle();
    ASSERT_EQ(runsOf("get").size(), 1u);
    // The output is valid JSON, but the exit status decides: with 1 the get has failed and its
    // text is not used.
    runner.finishLast(FakeProcessRunner::exited(1, kSongJSON));
    settle();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->route, Route::musicAndSpotify);
    // The service asks the process to stop once. The fake process keeps running until the test
    // calls end().
    EXPECT_EQ(runner.started[0]->terminateCalls, 1);
    runner.started[0]->end();
    settle();

    EXPECT_EQ(read()->route, Route::musicAndSpotify);
    startStream();
    // Neither the read nor the start above touched the adapter again: the counts of gets and
    // streams are unchanged, and the second script belongs to that read.
    EXPECT_EQ(runsOf("get").size(), 1u);
    EXPECT_EQ(runner.started.size(), 1u);
    EXPECT_EQ(scripts.scripts.size(), 2u);
}

TEST_F(MediaServiceTest, ReadsComeFromTheStreamOnceItHasOne) {
    startStream();
    finishTest(true);
    auto& stream = *runner.started.at(0);
    // The stream counts as running before it has sent its first line.
    EXPECT_TRUE(isStreaming());
    stream.write(streamLine(kSongJSON));
    auto reading = read();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->state.title, "Song");
    EXPECT_TRUE(runsOf("get").empty());

    // An empty payload is a reading too: nothing is playing, and no get is needed to learn it.
    stream.write(streamLine("{}"));
    EXPECT_EQ(read()->state.title, "Nothing Playing");
    stream.end();
    settle();
    EXPECT_FALSE(isStreaming());
}

// Each entry: how long a stream lives before it dies on its own.
TEST_F(MediaServiceTest, ThreeEarlyDeathsInARowEndStreamingForTheRun) {
    startStream();
    finishTest(true);
    // The count of early deaths goes 1, 2, back to 0 after the long life, then 1, 2, 3, which ends
    // streaming.
    const Duration lives[] = {2s, 2s, 12s, 2s, 2s, 2s};
    for (Duration life : lives) {
        // In the first round the stream from above is still running, so this starts no second one.
        // In the later rounds it replaces the one that died.
        startStream();
        advance(life);
        runner.started.back()->end();
        settle();
    }
    // The 12 s stream set the count back to 0, so six streams ran.
    EXPECT_EQ(runner.started.size(), 6u);
    startStream();
    EXPECT_EQ(runner.started.size(), 6u);
    EXPECT_FALSE(isStreaming());
}

TEST_F(MediaServiceTest, StreamsTheAppStopsNeverCount) {
    startStream();
    finishTest(true);
    // Four stops within a second of the start are more than the three early deaths that would end
    // streaming.
    for (int i = 0; i < 4; ++i) {
        startStream();
        advance(1s);
        service->stopStream();
        settle();
        EXPECT_EQ(runner.started.back()->terminateCalls, 1);
        runner.started.back()->end();
        settle();
    }
    startStream();
    // One stream for each of the four rounds and the one just started.
    EXPECT_EQ(runner.started.size(), 5u);
    EXPECT_TRUE(isStreaming());
}

TEST_F(MediaServiceTest, ALateEndNoticeLeavesTheNewStreamAlone) {
    startStream();
    finishTest(true);
    auto old = runner.started.at(0);
    // The old process has been asked to stop but has not ended, so the next start has to work
    // beside it.
    service->stopStream();
    startStream();
    ASSERT_EQ(runner.started.size(), 2u);
    auto fresh = runner.started[1];

    // The old process ends only now, 1 s after the new one started.
    advance(1s);
    // This notice belongs to the old process. If it were taken for the new one's, the service
    // would think that it had no stream.
    old->end();
    settle();
    EXPECT_TRUE(isStreaming());
    EXPECT_EQ(fresh->terminateCalls, 0);
    // The new stream is still known to be running, so a further start does nothing.
    startStream();
    EXPECT_EQ(runner.started.size(), 2u);

    // Nor did it count: three early deaths of the new ones are needed.
    for (int i = 0; i < 3; ++i) {
        runner.started.back()->end();
        settle();
        startStream();
    }
    EXPECT_EQ(runner.started.size(), 4u);
}

class MediaServiceCovers : public MediaServiceTest {
protected:
    // The order matters: starting the stream triggers the self-test that finishTest() completes,
    // and only then is there a process for stream() to return.
    void SetUp() override {
        startStream();
        finishTest(true);
        state.artworkID = "T1";
        state.source = NowPlayingState::Source::app("org.example.player", "Player");
    }
    void askCover() {
        // The callback writes to members, not locals, because the answer may come long after
        // askCover() has returned.
        service->artwork(state, [this](std::optional<std::vector<uint8_t>> bytes) {
            cover = std::move(bytes);
            answered = true;
        });
        settle();
    }
    Started& stream() { return *runner.started.at(0); }

    NowPlayingState state;
    std::optional<std::vector<uint8_t>> cover;
    bool answered = false;
};

TEST_F(MediaServiceCovers, AnotherTrackOnTheStreamHasNoneAtOnce) {
    // The stream is at T2 while the cover is wanted for T1. Waiting could not help, so the answer
    // comes without any time passing.
    stream().write(streamLine(R"({"title":"Other","contentItemIdentifier":"T2"})"));
    askCover();
    EXPECT_TRUE(answered);
    EXPECT_EQ(cover, std::nullopt);
    EXPECT_TRUE(runsOf("get").empty());
}

TEST_F(MediaServiceCovers, ACoverThatArrivesWithinTheWaitIsTaken) {
    // The right track without a picture yet, which is the case that makes the service wait.
    stream().write(streamLine(R"({"title":"Song","contentItemIdentifier":"T1"})"));
    askCover();
    advance(500ms);
    EXPECT_FALSE(answered);
    // The line holds nothing but the picture. It counts for T1 because a diff leaves the
    // identifier from the line before in place.
    stream().write(streamLine(R"({"artworkData":"AQID"})", true));
    // Far less than the rest of the wait, so the service notices the cover soon after it arrives
    // and does not sit the wait out.
    advance(60ms);
    EXPECT_TRUE(answered);
    EXPECT_EQ(cover, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(runsOf("get").empty());
}

TEST_F(MediaServiceCovers, WithoutACoverWithinTheWaitAGetAsksForIt) {
    stream().write(streamLine(R"({"title":"Song","contentItemIdentifier":"T1"})"));
    askCover();
    // There is no get at 1400 ms and one by 1600 ms, so the wait ends somewhere between the two.
    advance(1400ms);
    EXPECT_TRUE(runsOf("get").empty());
    advance(200ms);
    auto gets = runsOf("get");
    ASSERT_EQ(gets.size(), 1u);
    // An ordinary read adds --no-artwork; this get leaves it out because the picture is what it is
    // for.
    EXPECT_EQ(runner.runs[gets[0]].request.arguments, (std::vector<std::string>{"get", "--now"}));
    runner.finishLast(FakeProcessRunner::exited(
        0, R"({"title":"Song","contentItemIdentifier":"T1","artworkData":"AQID"})"));
    settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(cover, (std::vector<uint8_t>{1, 2, 3}));

    // The get's track is another one by now: no cover.
    answered = false;
    // With the stream gone there is nothing to wait for, and the cover request goes to a get at
    // once.
    stream().end();
    settle();
    askCover();
    runner.finishLast(FakeProcessRunner::exited(
        0, R"({"title":"Next","contentItemIdentifier":"T2","artworkData":"AQID"})"));
    settle();
    EXPECT_TRUE(answered);
    EXPECT_EQ(cover, std::nullopt);
}

TEST_F(MediaServiceTest, SeeksThroughTheAdapterThenTheScript) {
    std::vector<bool> seeks;
    auto record = [&](bool ok) { seeks.push_back(ok); };
    // The first use of the adapter in this test, so the seek is held until the self-test has
    // passed.
    service->seek(83.456, NowPlayingState::Source::appleMusic(), record);
    settle();
    finishTest(true);
    // 83.456 seconds times 1,000,000. The adapter's value keeps the third decimal that the
    // script's 83.46 rounds away.
    EXPECT_EQ(runner.runs.back().request.arguments, (std::vector<std::string>{"seek", "83456000"}));
    runner.finishLast(FakeProcessRunner::exited(0));
    settle();

    // The adapter's seek fails: Music's script, which succeeds; an app has none.
    scripts.answer = {0, "", ""};
    // The script is tried only after the adapter's seek has exited with 1.
    service->seek(83.456, NowPlayingState::Source::appleMusic(), record);
    settle();
    runner.finishLast(FakeProcessRunner::exited(1));
    settle();
    service->seek(3, NowPlayingState::Source::app("org.example.player", "Player"), record);
    settle();
    runner.finishLast(FakeProcessRunner::exited(1));
    settle();

    // In order: done by the adapter, done by the script, and failed because another app has no
    // script to fall back on.
    EXPECT_EQ(seeks, (std::vector<bool>{true, true, false}));
    // Just one script for three seeks, so a seek that the adapter managed is not repeated through
    // it.
    EXPECT_EQ(scripts.scripts, std::vector<std::string>{
                                   "tell application \"Music\" to set player position to 83.46"});
}

}  // namespace
}  // namespace tarn
