// Now Playing on the emulated device in virtual time, fed by a fake media
// service: the 3 s pass and the stream, readings applied to the page, covers
// once per track, and the page's transport, seek, volume and clock.
#include "emulator_link_fixture.h"
#include "pages/now_playing_page.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;
using Route = MediaPlaybackService::Route;

// Answers readings and stream checks at once; holds cover and seek requests
// until the test answers them.
class FakeMedia : public NowPlayingMedia {
public:
    void read(std::function<void(Reading)> done) override {
        ++reads;
        done(reading);
    }
    void isStreaming(std::function<void(bool)> done) override { done(streaming); }
    void startStream(std::function<void()> onReading, std::function<void()> done) override {
        // Counts each call, also while a stream is running; in that case the callback of the first
        // start is kept.
        ++streamStarts;
        if (!streaming) {
            streaming = true;
            streamUpdate = std::move(onReading);
        }
        if (done) done();
    }
    // Leaves streamUpdate in place; the lowered flag is what lets the next startStream take a new
    // callback.
    void stopStream() override {
        ++streamStops;
        streaming = false;
    }
    void seek(double seconds, const NowPlayingState::Source& source,
              std::function<void(bool)> done) override {
        seeks.push_back({seconds, source, std::move(done)});
    }
    void cover(const NowPlayingState& state, bool allowStandIn,
               std::function<void(Cover)> done) override {
        covers.push_back({state, allowStandIn, std::move(done)});
    }

    struct CoverRequest {
        NowPlayingState state;
        bool allowStandIn;
        std::function<void(Cover)> done;
    };
    // Handed out unchanged at each read until a test replaces it through playing().
    Reading reading{NowPlayingState::nothingPlaying(NowPlayingState::kEveryAppHint), std::nullopt,
                    Route::everyApp};
    int reads = 0;
    bool streaming = false;
    int streamStarts = 0;
    int streamStops = 0;
    // Called by a test to play the part of a stream that has news.
    std::function<void()> streamUpdate;
    struct Seek {
        double seconds;
        NowPlayingState::Source source;
        std::function<void(bool)> done;
    };
    // Seeks and covers are kept in order of arrival and stay listed once answered, so size() is
    // the total asked for so far.
    std::vector<Seek> seeks;
    std::vector<CoverRequest> covers;
};

// The source is Spotify throughout, which is why a cover's identity later reads "Spotify:3" for
// artwork ID "3".
NowPlayingState track(std::string title, std::string artworkID, double elapsed = 30,
                      double duration = 200, bool playing = true) {
    NowPlayingState state;
    state.title = std::move(title);
    state.artist = "Artist";
    state.duration = duration;
    state.elapsed = elapsed;
    state.isPlaying = playing;
    state.source = NowPlayingState::Source::spotify();
    state.artworkID = std::move(artworkID);
    return state;
}

// A full 480 x 320 picture at two bytes a pixel, 307200 bytes of one value, so the bytes on the
// device show which cover was uploaded.
NowPlayingBackdrop backdrop(uint8_t fill, uint32_t accent) {
    return {std::vector<uint8_t>(480 * 320 * 2, fill), accent};
}

class NowPlayingTest : public EmulatorLinkTest {
protected:
    // The pointer is taken before ownership moves into the services; it serves the tests for as
    // long as those keep the object.
    void prepare(DeviceServices& made) override {
        auto fake = std::make_unique<FakeMedia>();
        media = fake.get();
        made.media = std::move(fake);
    }
    void start(std::string firmware = "0.2.0") {
        link(withFirmware(std::move(firmware)));
        settle();
    }
    void show(const DeviceScreen& screen) {
        manager().navigator().show(screen);
        settle();
    }
    // Runs work that is due, then steps until the link's queue is empty. The limit of 100 steps
    // ends the loop when frames never drain. It moves virtual time by 1 to 501 ms, which tests
    // with tight timing have to allow for.
    void settle() {
        services.scheduler.advance(1ms);
        for (int i = 0; i < 100 && !manager().link().queue().frames.empty(); ++i)
            services.scheduler.advance(5ms);
    }
    // The media pass comes every 3 s, so advancing by that much takes in one of them.
    void pass() {
        services.scheduler.advance(3s);
        settle();
    }
    // Changes just what the fake will answer; the manager learns of it at its next reading, from a
    // refresh, a pass or a stream update.
    void playing(NowPlayingState state, Route route = Route::everyApp,
                 std::optional<std::string> blocked = std::nullopt) {
        media->reading = {std::move(state), std::move(blocked), route};
    }
    void answerCover(size_t index, std::optional<ArtworkService::Artwork> cover) {
        // Moved out before it is called: the callback may lead the manager to ask for another
        // cover, and the growing vector would then move the function while it runs. An index
        // without a request throws.
        auto done = std::move(media->covers.at(index).done);
        done(std::move(cover));
        settle();
    }
    size_t count(const std::string& line) {
        auto lines = systemLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    // Finds a node in the page on display, or with PageSlot::next in the neighbour the device
    // holds ready.
    const NodeTree::Node* node(uint32_t id, PageSlot slot = PageSlot::current) const {
        return device->tree(slot).find(id);
    }
    // Counts the closing message of each upload, so an upload cut short does not show up here.
    size_t assetUploads() const { return device->received(MessageType::assetEnd).size(); }
    const NowPlayingState& nowPlaying() {
        return manager().nowPlayingUpdates().fields().nowPlaying;
    }
    // Settles after the touch, so each call also costs at least 1 ms of virtual time.
    void touch(uint16_t x, uint16_t y, TouchPhase phase) {
        device->sendTouch(x, y, phase);
        settle();
    }

    FakeMedia* media = nullptr;
};

constexpr const char* kLive = "Now Playing: following the desktop's Now Playing live";

TEST_F(NowPlayingTest, TheMediaPassFollowsThePageAndTheLink) {
    start();
    pass();
    EXPECT_EQ(media->reads, 0) << "nothing is read while another page shows";
    EXPECT_FALSE(media->streaming);

    show(S::nowPlaying());
    pass();
    pass();
    EXPECT_TRUE(media->streaming);
    // Two passes ran with the stream wanted, yet the line is logged at its start and not at each
    // pass.
    EXPECT_EQ(count(kLive), 1u);
    const int reads = media->reads;
    EXPECT_GE(reads, 2);

    // A stream update reads again on the main thread.
    media->streamUpdate();
    settle();
    EXPECT_EQ(media->reads, reads + 1);

    // Swiped away: the next pass stops the stream and reads nothing.
    show(S::calculator());
    const int before = media->reads;
    pass();
    EXPECT_FALSE(media->streaming);
    EXPECT_EQ(media->reads, before);

    // Unlinked with the page shown: no reading, the stream stopped.
    show(S::nowPlaying());
    pass();
    EXPECT_TRUE(media->streaming);
    // The page stays selected here, so it is the lost link alone that has to stop the stream and
    // the readings.
    manager().disconnect();
    const int unlinked = media->reads;
    pass();
    EXPECT_FALSE(media->streaming);
    EXPECT_EQ(media->reads, unlinked);
}

TEST_F(NowPlayingTest, RouteAndBlockedPlayerAreLoggedOncePerChange) {
    start();
    const std::string everyApp = "Now Playing: reading every app through the desktop's Now Playing";
    const std::string fallback =
        "Now Playing: the desktop's Now Playing isn't available to Tarn; reading Apple Music and "
        "Spotify only";
    const std::string blocked = "Now Playing: the desktop isn't letting Tarn read Music";
    struct Step {
        Route route;
        std::optional<std::string> blockedPlayer;
        size_t everyApp, fallback, blocked;
    };
    // The counts are running totals. A repeated step adds nothing. The fifth step, with no blocked
    // player, logs nothing but ends the blockage, so Music blocked again in the sixth brings that
    // count to 2.
    const Step steps[] = {
        {Route::everyApp, std::nullopt, 1, 0, 0},        {Route::everyApp, std::nullopt, 1, 0, 0},
        {Route::musicAndSpotify, "Music", 1, 1, 1},      {Route::musicAndSpotify, "Music", 1, 1, 1},
        {Route::musicAndSpotify, std::nullopt, 1, 1, 1}, {Route::musicAndSpotify, "Music", 1, 1, 2},
    };
    for (const Step& step : steps) {
        playing(NowPlayingState::nothingPlaying(NowPlayingState::kMusicAndSpotifyHint), step.route,
                step.blockedPlayer);
        manager().refreshNowPlaying();
        settle();
        EXPECT_EQ(count(everyApp), step.everyApp);
        EXPECT_EQ(count(fallback), step.fallback);
        EXPECT_EQ(count(blocked), step.blocked);
        // The field follows each reading, also when the change is not logged.
        EXPECT_EQ(manager().nowPlayingUpdates().fields().nowPlayingBlockedBy, step.blockedPlayer);
    }
}

TEST_F(NowPlayingTest, AReadingCloseToTheClockKeepsTheSample) {
    start();
    show(S::nowPlaying());
    playing(track("Song", ""));
    manager().refreshNowPlaying();
    settle();
    auto& fields = manager().nowPlayingUpdates().fields();
    // Position 30 taken 2 s ago puts the playback clock at about 32 s now.
    const WallTime takenAt = services.scheduler.wallNow() - 2s;
    fields.playbackSample = NowPlayingUpdates::PlaybackSample{30, takenAt};
    fields.nowPlaying.elapsed = 30;

    // 32.4 is about 0.4 s from the clock, so the sample stays. Replacing it for such small
    // differences would make the shown time jitter.
    playing(track("Song", "", 32.4));
    manager().refreshNowPlaying();
    settle();
    EXPECT_EQ(nowPlaying().elapsed, 30);
    EXPECT_EQ(fields.playbackSample->takenAt, takenAt);

    // 40 is about 8 s from the clock, as after a seek in the player, so the reading replaces both
    // position and time.
    playing(track("Song", "", 40));
    // No settle() follows, as it would move the clock and takenAt would no longer equal wallNow().
    manager().refreshNowPlaying();
    EXPECT_EQ(nowPlaying().elapsed, 40);
    EXPECT_EQ(fields.playbackSample->position, 40);
    EXPECT_EQ(fields.playbackSample->takenAt, services.scheduler.wallNow());
}

TEST_F(NowPlayingTest, AHeldPageIsRedrawnForATitleButNotForThePosition) {
    start("0.3.0");
    // The rest depends on paging: without it the device holds no neighbour page to look at.
    ASSERT_TRUE(manager().fields().session.paging.isOn);
    show(S::calculator());  // Now Playing is the next page
    ASSERT_TRUE(manager().pagingNeighbourIsNowPlaying());
    // Paused, so the position changes through readings and not by the clock.
    playing(track("Song", "", 10, 200, false));
    manager().refreshNowPlaying();
    settle();
    ASSERT_NE(node(NodeId::nowPlayingTitle, PageSlot::next), nullptr);
    EXPECT_EQ(node(NodeId::nowPlayingTitle, PageSlot::next)->text, "Song");

    // Counts frames of all kinds: the new position must reach the manager's state without a single
    // message to the device.
    const size_t before = device->received().size();
    playing(track("Song", "", 80, 200, false));
    manager().refreshNowPlaying();
    settle();
    EXPECT_EQ(device->received().size(), before);
    EXPECT_EQ(nowPlaying().elapsed, 80);
}

TEST_F(NowPlayingTest, CoversAreFetchedOncePerTrackAndLateOnesDropped) {
    start();
    show(S::nowPlaying());
    playing(track("One", "1"));
    manager().refreshNowPlaying();
    settle();
    ASSERT_EQ(media->covers.size(), 1u);
    EXPECT_TRUE(media->covers[0].allowStandIn);
    answerCover(0, ArtworkService::Artwork{backdrop(1, 0x112233), false});
    EXPECT_EQ(assetUploads(), 1u);
    // The accent passed here does not matter, as just the pixels are compared.
    EXPECT_EQ(device->assets().find(2)->bytes, backdrop(1, 0).pixels);
    EXPECT_TRUE(nowPlaying().hasArtwork);
    EXPECT_EQ(nowPlaying().accent, 0x112233u);

    // A new track keeps the old backdrop and accent until its own is built.
    playing(track("Two", "2"));
    manager().refreshNowPlaying();
    settle();
    ASSERT_EQ(media->covers.size(), 2u);
    // Keeping the old picture avoids a page without a backdrop while the next cover is fetched;
    // the title does not wait for it.
    EXPECT_TRUE(nowPlaying().hasArtwork);
    EXPECT_EQ(nowPlaying().accent, 0x112233u);
    EXPECT_EQ(node(NodeId::nowPlayingTitle)->text, "Two");

    // The track changes while its cover is fetched: that result is dropped.
    playing(track("Three", "3"));
    manager().refreshNowPlaying();
    settle();
    answerCover(1, ArtworkService::Artwork{backdrop(2, 0x445566), false});
    // Neither the pixels nor the accent of the late cover may be applied, as the page is already
    // on the third track.
    EXPECT_EQ(assetUploads(), 1u);
    EXPECT_EQ(nowPlaying().accent, 0x112233u);

    // No cover for the third: remembered and never asked for again.
    answerCover(2, std::nullopt);
    EXPECT_EQ(manager().nowPlayingUpdates().fields().failedArtworkIdentity, "Spotify:3");
    EXPECT_FALSE(nowPlaying().hasArtwork);
    // With no cover to take a colour from, the accent leaves the first track's 0x112233 for this
    // fixed one.
    EXPECT_EQ(nowPlaying().accent, 0xFFB020u);
    playing(track("Four", "4"));
    // Four asks for the fourth cover. Going back to Three must not ask for a fifth, although
    // another track came in between.
    manager().refreshNowPlaying();
    playing(track("Three", "3"));
    manager().refreshNowPlaying();
    settle();
    pass();
    EXPECT_EQ(media->covers.size(), 4u) << "only Four's";
    EXPECT_EQ(assetUploads(), 1u);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

TEST_F(NowPlayingTest, APlaceholderIsReplacedByACoverFoundFourSecondsLater) {
    start();
    show(S::nowPlaying());
    playing(track("One", "1"));
    manager().refreshNowPlaying();
    settle();
    answerCover(0, ArtworkService::Artwork{backdrop(7, 0x808080), true});
    EXPECT_EQ(assetUploads(), 1u);

    // answerCover has already used a little time in settle(), so 3980 ms stops just short of the 4
    // s and the next 20 ms pass them.
    services.scheduler.advance(3980ms);
    EXPECT_EQ(media->covers.size(), 1u);
    services.scheduler.advance(20ms);
    ASSERT_EQ(media->covers.size(), 2u);
    EXPECT_FALSE(media->covers[1].allowStandIn);
    answerCover(1, ArtworkService::Artwork{backdrop(9, 0x00FF00), false});
    EXPECT_EQ(assetUploads(), 2u);
    EXPECT_EQ(device->assets().find(2)->bytes, backdrop(9, 0).pixels);
    EXPECT_EQ(nowPlaying().accent, 0x00FF00u);
    EXPECT_EQ(count("Now Playing: the cover arrived after the track; replacing the stand-in"), 1u);
    // The passes in these 10 s read the same track again and must not start another request.
    services.scheduler.advance(10s);
    EXPECT_EQ(media->covers.size(), 2u) << "one retry per placeholder";
}

TEST_F(NowPlayingTest, TransportButtonsEmitTheKeyAndReadAgain) {
    start();
    show(S::nowPlaying());
    playing(track("Song", ""));
    manager().refreshNowPlaying();
    settle();

    // Play/pause: the glyph flips at once.
    const int reads = media->reads;
    touch(320, 200, TouchPhase::down);
    touch(320, 200, TouchPhase::up);
    ASSERT_FALSE(device->hidReports().empty());
    const auto& report = std::get<HidEmitPayload>(device->hidReports().back().frame.p);
    EXPECT_EQ(report.report, HidReport::consumer);
    EXPECT_EQ(report.keys, std::vector<uint16_t>{0xCD});
    EXPECT_EQ(count("Media control: playPause"), 1u);
    EXPECT_EQ(media->reads, reads + 1);

    // Next: read at once, 0.4 s later and 1.2 s after that.
    const int before = media->reads;
    manager().mediaControl(MediaControl::next);
    settle();
    EXPECT_EQ(media->reads, before + 1);
    services.scheduler.advance(400ms);
    EXPECT_EQ(media->reads, before + 2);
    services.scheduler.advance(1200ms);
    EXPECT_EQ(media->reads, before + 3);

    manager().disconnect();
    // Taken after the disconnect, whose own lines would otherwise count. Comparing the total
    // catches any line the ignored key might log.
    const size_t logged = systemLines().size();
    manager().mediaControl(MediaControl::previous);
    EXPECT_EQ(systemLines().size(), logged);
}

TEST_F(NowPlayingTest, ASeekDragIsLimitedAndAppliedOnRelease) {
    start();
    show(S::nowPlaying());
    playing(track("Song", "", 30, 200));
    manager().refreshNowPlaying();
    settle();

    // The bar runs from x = 228 to 468, 240 wide: 348 gives 120 / 240 = 0.5, and 200, left of the
    // bar, is held at 0.
    for (auto [x, fraction] : {std::pair{200, 0.0}, {228, 0.0}, {348, 0.5}, {468, 1.0}}) {
        // Set to 0.3 beforehand, a value none of the cases expects, so a call that leaves the
        // fraction alone fails.
        manager().nowPlayingUpdates().drag().scrubFraction = 0.3;
        manager().scrubSeek({static_cast<uint16_t>(x), 140, TouchPhase::down});
        EXPECT_EQ(manager().nowPlayingUpdates().drag().scrubFraction, fraction) << x;
    }
    manager().nowPlayingUpdates().drag().scrubFraction.reset();

    touch(300, 140, TouchPhase::down);
    ASSERT_TRUE(manager().nowPlayingUpdates().drag().scrubFraction);
    // Puts the press well behind, so its own drawing does not use up the allowance of the moves
    // that follow.
    services.scheduler.advance(100ms);
    const size_t patches = device->received(MessageType::patch).size();
    touch(320, 140, TouchPhase::move);
    services.scheduler.advance(49ms);
    touch(330, 140, TouchPhase::move);
    // The two moves come about 50 ms apart and together cost one patch: a drag is drawn at a
    // limited rate, not once per touch.
    EXPECT_EQ(device->received(MessageType::patch).size(), patches + 1);

    // The page moves before the player does.
    touch(348, 140, TouchPhase::up);
    EXPECT_FALSE(manager().nowPlayingUpdates().drag().scrubFraction);
    // x = 348 is half the bar, and half of 200 s is 100 s, shown as 1:40.
    EXPECT_EQ(nowPlaying().elapsed, 100);
    EXPECT_EQ(manager().nowPlayingUpdates().fields().playbackSample->position, 100);
    EXPECT_EQ(node(NodeId::nowPlayingElapsed)->text, "1:40");
    EXPECT_EQ(count("Seek to 1:40"), 1u);
    // The moves during the drag must not reach the player; the release sends the one seek.
    ASSERT_EQ(media->seeks.size(), 1u);
    EXPECT_EQ(media->seeks[0].seconds, 100);
    EXPECT_EQ(media->seeks[0].source, NowPlayingState::Source::spotify());

    const int reads = media->reads;
    // The player refuses, so the manager reads again. The fake still reports 30 s, far from the
    // 100 s assumed, and that reading replaces the sample.
    media->seeks[0].done(false);
    settle();
    EXPECT_EQ(count("Spotify did not accept the seek"), 1u);
    EXPECT_EQ(media->reads, reads + 1);
    EXPECT_EQ(nowPlaying().elapsed, 30) << "the player's own position wins";

    // Released after the page was left: only the drag ends.
    touch(300, 140, TouchPhase::down);
    // Set directly and not through show(), so the page changes in the middle of the drag without a
    // redraw or a release.
    manager().navigator().fields().activeScreen = S::calculator();
    touch(348, 140, TouchPhase::up);
    EXPECT_FALSE(manager().nowPlayingUpdates().drag().scrubFraction);
    EXPECT_EQ(media->seeks.size(), 1u);
}

// Outside a scrub the page shows no knob: a tap, a drag or a cancelled
// touch leaves none behind while the fill moves on.
TEST_F(NowPlayingTest, TheKnobHidesWhenTheScrubEnds) {
    start();
    show(S::nowPlaying());
    playing(track("Song", "", 30, 200));
    manager().refreshNowPlaying();
    settle();
    // Reads the device's tree and not the manager's state, so it proves what was actually sent.
    auto knobHidden = [&] { return node(NodeId::nowPlayingScrubKnob)->props.at("hidden"); };
    auto fillWidth = [&] {
        return std::get<int32_t>(node(NodeId::nowPlayingProgress)->props.at("w").value);
    };
    ASSERT_EQ(knobHidden(), PropValue::boolean(true));

    touch(252, 140, TouchPhase::down);
    EXPECT_EQ(knobHidden(), PropValue::boolean(false));
    touch(252, 140, TouchPhase::up);
    EXPECT_EQ(knobHidden(), PropValue::boolean(true)) << "a tap";
    // (252 - 228) / 240 is 0.1 of the track, 20 of 200 s, and a tenth of the 240 wide bar is 24.
    EXPECT_EQ(fillWidth(), 24);
    // The clock runs on from 20 s and the fake goes on reporting 30 s; either way the fill has to
    // grow past 24.
    for (int i = 0; i < 10; ++i) services.scheduler.advance(1s);
    settle();
    EXPECT_GT(fillWidth(), 24) << "the fill moves on";
    EXPECT_EQ(knobHidden(), PropValue::boolean(true));

    touch(300, 140, TouchPhase::down);
    services.scheduler.advance(100ms);
    touch(400, 140, TouchPhase::move);
    EXPECT_EQ(knobHidden(), PropValue::boolean(false));
    // A cancel has to take back what the drag drew: the knob, the time and the fill all return to
    // the playback position.
    touch(400, 140, TouchPhase::cancel);
    EXPECT_FALSE(manager().nowPlayingUpdates().drag().scrubFraction);
    EXPECT_EQ(knobHidden(), PropValue::boolean(true)) << "a cancelled drag";
    EXPECT_EQ(node(NodeId::nowPlayingElapsed)->text,
              NowPlayingState::formatTime(nowPlaying().elapsed))
        << "back to the position";
    EXPECT_EQ(fillWidth(), ScreenBuilder::progressWidth(nowPlaying()));
}

TEST_F(NowPlayingTest, AVolumeDragSetsTheLevelOnRelease) {
    start();
    SystemVolume& volume = manager().systemVolume();
    volume.refresh();
    show(S::nowPlaying());
    // Set by hand to stand for a drag already under way, so the call below is its release.
    manager().nowPlayingUpdates().drag().volumeDragging = true;
    manager().dragVolume({340, 290, TouchPhase::up});
    EXPECT_FALSE(manager().nowPlayingUpdates().drag().volumeDragging);
    EXPECT_EQ(volume.level, 50);
    EXPECT_EQ(count("Volume 50%"), 1u);

    // An output without a level of its own: the release has nothing to set, and the log says so
    // instead of naming a percentage.
    services.volumeBackend->current = {.volume = std::nullopt, .muted = false, .name = "HDMI"};
    volume.refresh();
    manager().dragVolume({340, 290, TouchPhase::up});
    EXPECT_EQ(count("Volume unchanged"), 1u);
}

TEST_F(NowPlayingTest, TheClockMovesOnlyWhenTheShownSecondsChange) {
    start();
    show(S::nowPlaying());
    playing(track("Song", "", 10, 200));
    manager().refreshNowPlaying();
    settle();
    auto& fields = manager().nowPlayingUpdates().fields();
    // One fixed moment serves the samples and the calls, so the time that settle() uses does not
    // enter the sums.
    const WallTime now = services.scheduler.wallNow();
    const size_t patches = device->received(MessageType::patch).size();

    // 10 + 0.6 is 10.6 s, still shown as 0:10, so neither the state nor the device is touched.
    fields.playbackSample = NowPlayingUpdates::PlaybackSample{10, now - 600ms};
    manager().advancePlaybackClock(now);
    settle();
    EXPECT_EQ(nowPlaying().elapsed, 10);
    EXPECT_EQ(device->received(MessageType::patch).size(), patches);

    // 10 + 1.2 is 11.2 s. The shown second changes, which costs one patch, while the state keeps
    // the fraction.
    fields.playbackSample = NowPlayingUpdates::PlaybackSample{10, now - 1200ms};
    manager().advancePlaybackClock(now);
    settle();
    EXPECT_DOUBLE_EQ(nowPlaying().elapsed, 11.2);
    EXPECT_EQ(device->received(MessageType::patch).size(), patches + 1);
    EXPECT_EQ(node(NodeId::nowPlayingElapsed)->text, "0:11");

    // The sum would be 1010 s; it is held at the track's 200 s.
    fields.playbackSample = NowPlayingUpdates::PlaybackSample{10, now - 1000s};
    manager().advancePlaybackClock(now);
    EXPECT_EQ(nowPlaying().elapsed, 200);
}

TEST_F(NowPlayingTest, EachSecondOfTheTrackIsDrawnAsItBegins) {
    start();
    show(S::nowPlaying());
    playing(track("Song", "", 10, 200));
    manager().refreshNowPlaying();
    settle();
    // The tick runs on whole seconds from the manager's start: just past
    // one, the track's seconds are made to begin 300 ms after them.
    const Duration sinceTick = (services.scheduler.now().time_since_epoch() - 1h) % 1s;
    // Lands 1 ms past a tick: at 340 ms after the last one, for example, it advances by 661 ms.
    services.scheduler.advance(1s - sinceTick + 1ms);
    // 10.701 + 0.299 is 11.000, so the first new second begins 299 ms from here, 300 ms after the
    // tick.
    const Duration toSecond = 299ms;
    manager().nowPlayingUpdates().fields().playbackSample =
        NowPlayingUpdates::PlaybackSample{10.701, services.scheduler.wallNow()};
    // The clock goes from 10.7 to about 13.0 during the loop, so 12 stays within 1.3 s of it and
    // the passes do not replace the sample.
    media->reading.state.elapsed = 12;  // readings agree with the clock meanwhile

    const MonoTime start = services.scheduler.now();
    // Takes offsets from the start and not steps, so the checks stay fixed to the track's seconds.
    auto advanceTo = [&](Duration at) {
        services.scheduler.advance(start + at - services.scheduler.now());
    };
    for (int k = 0; k < 3; ++k) {
        const Duration begins = toSecond + std::chrono::seconds(k);
        // The two checks close in on the redraw: 19 ms into a second the old text still stands, at
        // 21 ms the new one does. For k = 0 that is 0:10 at 318 ms and 0:11 at 320 ms. A redraw
        // tied to the manager's whole-second tick would come about 700 ms late.
        advanceTo(begins + 19ms);
        EXPECT_EQ(node(NodeId::nowPlayingElapsed)->text, NowPlayingState::formatTime(10 + k));
        advanceTo(begins + 21ms);
        EXPECT_EQ(node(NodeId::nowPlayingElapsed)->text, NowPlayingState::formatTime(11 + k));
    }
}

}  // namespace
}  // namespace tarn
