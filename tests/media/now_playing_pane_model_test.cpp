/*
 * Turns playback state into the texts and button of the Now Playing pane, checked here through
 * static calls that share no state. Times are cut to whole seconds and held at zero or above, even
 * for infinite or NaN input. The footer depends on the route, the player name on the source and
 * the button on whether something plays. Whole strings are compared, so a change of wording has to
 * be made here too.
 */
#include "media/now_playing_pane_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarn {
namespace {

using Model = NowPlayingPaneModel;
using Route = MediaPlaybackService::Route;
using Source = NowPlayingState::Source;

// Sets the two times and leaves the rest of the state at its defaults.
NowPlayingState at(double elapsed, double duration) {
    NowPlayingState state;
    state.elapsed = elapsed;
    state.duration = duration;
    return state;
}

// Elapsed and remaining time are each rounded down on their own, so they need not add up to the
// duration: 62.7 of 205 leaves 142.3, shown as 1:02 and 2:22. The time left uses the raw elapsed
// value, which is why -5 of 60 shows 0:00 but leaves 1:05.
TEST(NowPlayingPaneModel, PositionShowsElapsedAndTimeLeft) {
    struct Case {
        double elapsed, duration;
        const char* text;
    };
    const Case cases[] = {
        {62.7, 205, "1:02 · -2:22"},
        {0, 0, "0:00 · -0:00"},          // nothing playing
        {210, 205, "3:30 · -0:00"},      // past the end: nothing left, never negative
        {4503, 4600, "75:03 · -1:37"},   // minutes do not wrap at an hour
        {0.9, 1.5, "0:00 · -0:00"},      // under a second counts as none
        {30, 90.99, "0:30 · -1:00"},     // rounded down, both sides
        {-5, 60, "0:00 · -1:05"},        // a negative elapsed time shows as 0
        {NAN, 60, "0:00 · -0:00"},       // not a number: nothing left either
        {12, INFINITY, "0:12 · -0:00"},  // an endless stream
    };
    for (const auto& c : cases)
        EXPECT_EQ(Model::positionText(at(c.elapsed, c.duration)), c.text)
            << c.elapsed << " of " << c.duration;
}

// An app goes by its display name, never its identifier, so an empty identifier does no harm.
TEST(NowPlayingPaneModel, PlayerIsNamedBySource) {
    const std::pair<Source, const char*> cases[] = {
        {Source::none(), "No player"},
        {Source::appleMusic(), "Apple Music"},
        {Source::spotify(), "Spotify"},
        {Source::app("org.mpris.MediaPlayer2.vlc", "VLC media player"), "VLC media player"},
        {Source::app("", "Firefox"), "Firefox"},
    };
    for (const auto& [source, name] : cases) EXPECT_EQ(Model::playerName(source), name);
}

TEST(NowPlayingPaneModel, FooterFollowsTheRouteAndDefaultsToEveryApp) {
    const std::string everyApp = Model::playbackFooter(Route::everyApp);
    EXPECT_EQ(
        everyApp,
        "Tarn shows whatever the desktop's players announce over MPRIS: a music player, Spotify, "
        "a browser tab, a podcast app and others. Updates every few seconds while the Now "
        "Playing screen is showing.");
    EXPECT_EQ(Model::playbackFooter(std::nullopt), everyApp);  // before any reading
    EXPECT_EQ(Model::playbackFooter(Route::musicAndSpotify),
              "The desktop isn't letting Tarn read its Now Playing over MPRIS, so Tarn cannot show "
              "what plays. Players still answer the transport buttons.");
}

// The flag says whether something plays now, while the button names what a press will do.
TEST(NowPlayingPaneModel, MiddleButtonOffersTheOppositeOfThePlayingState) {
    EXPECT_EQ(Model::playPauseButton(true), (Model::Button{"Pause", "pause.fill"}));
    EXPECT_EQ(Model::playPauseButton(false), (Model::Button{"Play", "play.fill"}));
    EXPECT_EQ(Model::blockedTitle("Spotify"), "Tarn isn't allowed to control Spotify");
}

}  // namespace
}  // namespace tarn
