// ArtworkService::download's sources in order, with a fake adapter process,
// canned scripts, a fake web and a painter without pixels.
#include <gtest/gtest.h>

#include "media/adapter_gate.h"
#include "media/artwork_service.h"
#include "media/media_playback_service.h"
#include "media/now_playing_adapter.h"
#include "media/stand_in_cover.h"
#include "support/fake_application_names.h"
#include "support/fake_cover_painter.h"
#include "support/fake_http_client.h"
#include "support/fake_process_runner.h"
#include "support/fake_script_runner.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

using Source = NowPlayingState::Source;
using Artwork = ArtworkService::Artwork;

// Everything here runs on the test's own thread. Clock tasks and executor jobs wait in manual
// queues until settle() drains them, so a test can stop between a request and its answer and look
// at what has been asked so far.
class ArtworkDownload : public ::testing::Test {
protected:
    // Without the flag the media service gets an empty optional and has no adapter process to ask,
    // so a download has to go to the other sources.
    explicit ArtworkDownload(bool withAdapter = false) {
        std::optional<NowPlayingAdapter> adapter;
        if (withAdapter) adapter.emplace("/opt/tarn/tarn-nowplaying", runner, clock);
        media.emplace(std::move(adapter), clock, executor, scripts, apps);
        artwork.emplace(clock, executor, scripts, http, painter);
        state.title = "the dark side of the moon";
        state.artist = "Band";
        state.artworkID = "T1";
    }
    // The services go first because they were built on the fakes below. Ending the started
    // processes and draining the clock afterwards lets late notices run while the runner and the
    // clock still exist.
    ~ArtworkDownload() override {
        artwork.reset();
        media.reset();
        for (auto& process : runner.started) process->end();
        clock.runPending();
    }

    // A clock task can queue executor jobs and a job can post back to the clock. The loop stops
    // when a pass finds no job to run; the clock was drained just before, so both are idle then.
    void settle() {
        do clock.runPending();
        while (executor.runAll() > 0);
    }
    // The result once everything has run; nullopt inside when it was nothing.
    std::optional<std::optional<Artwork>> download(bool allowStandIn) {
        // Clears the answer of an earlier call. An outer nullopt afterwards means that the
        // callback never ran.
        answered.reset();
        artwork->download(state, *media, allowStandIn,
                          [this](std::optional<Artwork> result) { answered = std::move(result); });
        settle();
        return answered;
    }

    ManualScheduler clock;
    ManualExecutor executor;
    FakeProcessRunner runner;
    FakeScriptRunner scripts;
    FakeApplicationNames apps;
    FakeHttpClient http;
    FakeCoverPainter painter;
    std::optional<MediaPlaybackService> media;
    std::optional<ArtworkService> artwork;
    NowPlayingState state;
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // picture. Tests assert the outer one before they look inside.
    std::optional<std::optional<Artwork>> answered;
};

class ArtworkDownloadWithAdapter : public ArtworkDownload {
protected:
    ArtworkDownloadWithAdapter() : ArtworkDownload(true) {}
};

TEST_F(ArtworkDownloadWithAdapter, TheAdaptersCoverWinsEvenForSpotify) {
    state.source = Source::spotify();
    state.artworkURL = "https://covers.example/1.jpg";
    // The stream waits for the adapter's self-test, which is run 0. The process in started.at(0)
    // exists only once that run has finished with exit status 0 and the queues have been settled
    // again.
    media->gate().startStream([] {});
    settle();
    runner.finish(0, FakeProcessRunner::exited(0));  // the self-test
    settle();
    // "SU1H" is "IMG".
    runner.started.at(0)->write(
        R"({"type":"data","payload":{"title":"Song","contentItemIdentifier":"T1","artworkData":"SU1H"}})"
        "\n");
    settle();

    // The stream's title "Song" differs from the one in the state, while the identifier T1 is the
    // same in both. The cover is still taken, so the titles need not agree.
    auto result = download(true);
    ASSERT_TRUE(result && *result);
    EXPECT_FALSE((*result)->isStandIn);
    // 480 x 320 pixels at two bytes each are 307200 bytes.
    EXPECT_EQ((*result)->backdrop.pixels.size(), 307200u);
    EXPECT_EQ((*result)->backdrop.accent, 0xFF6060u);  // from the painter's red sample
    EXPECT_EQ(painter.decoded, (std::vector<std::string>{"IMG"}));
    // The state names Spotify and has a usable web address, yet neither the web nor a script is
    // asked once the adapter has delivered.
    EXPECT_TRUE(http.calls.empty());
    EXPECT_TRUE(scripts.scripts.empty());
}

TEST_F(ArtworkDownload, SpotifyCoversComeFromTheWebAndOnlyFromIt) {
    state.source = Source::spotify();
    state.artworkURL = "https://covers.example/1.jpg";

    // A picture.
    artwork->download(state, *media, true, [this](auto r) { answered = std::move(r); });
    settle();
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(http.calls[0].request.url, "https://covers.example/1.jpg");
    EXPECT_EQ(http.calls[0].request.timeout, std::chrono::seconds(10));
    EXPECT_EQ(http.calls[0].request.bodyLimit, 16u * 1024 * 1024);
    http.answerLast(200, "IMG cover");
    settle();
    ASSERT_TRUE(answered && *answered);
    EXPECT_FALSE((*answered)->isStandIn);

    // An error page is no image, and does not earn the placeholder.
    answered.reset();
    artwork->download(state, *media, true, [this](auto r) { answered = std::move(r); });
    settle();
    // The server did answer, so these bytes count as the cover and fail to decode. That is a
    // different path from a request that fails, which is tried further down.
    http.answerLast(404, "<html>Not found</html>");
    settle();
    ASSERT_TRUE(answered);
    // The callback ran and reported nothing: the outer optional is set and the inner one is empty.
    EXPECT_EQ(*answered, std::nullopt);
    EXPECT_TRUE(painter.standIns.empty());

    // No answer at all: the placeholder when it is allowed, else nothing.
    for (bool allow : {true, false}) {
        answered.reset();
        artwork->download(state, *media, allow, [this](auto r) { answered = std::move(r); });
        settle();
        // The request just made is the last in the list. It is completed with an error in place of
        // a response, so there are no bytes to decode.
        http.answer(http.calls.size() - 1, fail(HttpError{"Could not connect to the server."}));
        settle();
        ASSERT_TRUE(answered) << allow;
        EXPECT_EQ(*answered && (*answered)->isStandIn, allow);
    }
    EXPECT_TRUE(scripts.scripts.empty());
}

TEST_F(ArtworkDownload, ASpotifyAddressThatIsNotTheWebIsNeverAsked) {
    state.source = Source::spotify();
    // An empty address, one without a scheme, two with schemes other than HTTP and one that is
    // only a path. Each skips the request and goes directly to the placeholder.
    for (const char* url : {"", "not a url", "file:///etc/passwd", "ftp://covers.example/1.jpg",
                            "/covers/1.jpg"}) {
        state.artworkURL = url;
        auto result = download(true);
        ASSERT_TRUE(result && *result) << url;
        EXPECT_TRUE((*result)->isStandIn) << url;
    }
    EXPECT_TRUE(http.calls.empty());
    // Upper-case schemes are the web too.
    state.artworkURL = "HTTP://covers.example/1.jpg";
    // The result is ignored, since the request stays unanswered here. The count of calls alone
    // shows that the address was accepted.
    download(true);
    EXPECT_EQ(http.calls.size(), 1u);
}

TEST_F(ArtworkDownload, MusicCoversComeFromItsScriptWithoutAPlaceholder) {
    state.source = Source::appleMusic();
    // Exit status 0 with the picture's bytes as the script's output.
    scripts.answer = {0, "IMG music", ""};
    auto result = download(true);
    ASSERT_TRUE(result && *result);
    EXPECT_FALSE((*result)->isStandIn);
    ASSERT_EQ(scripts.scripts.size(), 1u);

    // A failed script or a track without a cover gives bytes that are no image.
    for (ScriptRun run : {ScriptRun{1, "", "error"}, ScriptRun{0, "", ""}}) {
        // Placeholders are allowed in both rounds and still none is painted. For Music a missing
        // picture ends the download with nothing.
        scripts.answer = run;
        result = download(true);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, std::nullopt);
    }
    EXPECT_TRUE(painter.standIns.empty());
    EXPECT_TRUE(http.calls.empty());
}

TEST_F(ArtworkDownload, PlaceholdersTakeTheAppsIconElseTheTracksNameAndInitials) {
    painter.icons = {"org.example.player"};
    state.source = Source::app("org.example.player", "Player");
    auto result = download(true);
    ASSERT_TRUE(result && *result);
    EXPECT_TRUE((*result)->isStandIn);
    ASSERT_EQ(painter.standIns.size(), 1u);
    ASSERT_TRUE(painter.standIns[0].icon);
    // The icon's hue: the fake's red sample.
    EXPECT_EQ(painter.standIns[0].topLeft, (std::array<uint8_t, 3>{158, 71, 71}));

    state.source = Source::app("org.example.missing", "Missing");
    download(true);
    ASSERT_EQ(painter.standIns.size(), 2u);
    EXPECT_FALSE(painter.standIns[1].icon);
    // From "the dark side of the moon": the first letters of the first two words, in upper case.
    EXPECT_EQ(painter.standIns[1].initials, "TD");
    // The expected colour comes from StandInCover itself. The check is that the download hands
    // over the right title, artist and initials, whatever colour they lead to.
    EXPECT_EQ(painter.standIns[1].topLeft,
              StandInCover::picture({nullptr, "TD", StandInCover::nameHue(state.title, "Band")})
                  .topLeft);
    // The second app was asked for as well, so the initials are used only after the icon lookup
    // has failed.
    EXPECT_EQ(painter.iconRequests,
              (std::vector<std::string>{"org.example.player", "org.example.missing"}));

    // Not allowed, or nothing playing: nothing at all.
    result = download(false);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    state.source = Source::none();
    result = download(true);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    // Still the two pictures from above: neither of the last two downloads painted anything.
    EXPECT_EQ(painter.standIns.size(), 2u);
}

TEST_F(ArtworkDownload, NoResultArrivesAfterTheServiceIsGone) {
    state.source = Source::spotify();
    state.artworkURL = "https://covers.example/1.jpg";
    bool called = false;
    artwork->download(state, *media, true, [&](auto) { called = true; });
    settle();
    ASSERT_EQ(http.calls.size(), 1u);
    // The service is destroyed while its request is still open, which is the moment this test is
    // about.
    artwork.reset();
    http.answerLast(200, "IMG cover");  // the request was cancelled with the service
    settle();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tarn
