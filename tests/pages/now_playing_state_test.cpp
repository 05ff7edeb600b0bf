/*
 * Checks the playback state apart from the page: time texts, the identity of a cover, the mapping
 * between players and sources, and equality. Sources matter twice, since they name the player in a
 * cover's identity and give back its application id. Equality has to notice changes in the cover
 * fields as well as in the track.
 */
#include "pages/now_playing_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace tarn {
namespace {

TEST(NowPlayingState, FormatsMinutesAndTwoDigitSeconds) {
    // Seconds are cut, not rounded, so 59.999 stays 0:59. Minutes run on past an hour: 3725 = 62 *
    // 60 + 5 gives 62:05. Negative and non-finite input reads 0:00.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},
        {9.99, "0:09"},
        {59.999, "0:59"},
        {60, "1:00"},
        {75, "1:15"},
        {3725, "62:05"},
        {3599, "59:59"},
        {4503.7, "75:03"},
        {-4, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(NowPlayingState::formatTime(seconds), text) << seconds;
}

using Source = NowPlayingState::Source;

NowPlayingState reading(Source source, std::string artworkID) {
    NowPlayingState state;
    state.source = std::move(source);
    state.artworkID = std::move(artworkID);
    return state;
}

TEST(NowPlayingState, ArtworkIdentityNamesThePlayerAndTheTrack) {
    // The identity is the player's display name, a colon and the artwork id, which may hold colons
    // itself. Without an id or a source there is none, so two unknown covers can't pass for the
    // same one.
    const std::pair<NowPlayingState, std::optional<std::string>> cases[] = {
        {reading(Source::appleMusic(), "ABC"), "Apple Music:ABC"},
        {reading(Source::spotify(), "spotify:track:1"), "Spotify:spotify:track:1"},
        {reading(Source::app("org.gnome.Podcasts", "Podcasts"), "7"), "Podcasts:7"},
        {reading(Source::appleMusic(), ""), std::nullopt},
        {reading(Source::none(), "ABC"), std::nullopt},
    };
    for (const auto& [state, identity] : cases)
        EXPECT_EQ(state.artworkIdentity(), identity) << state.artworkID;
}

TEST(NowPlayingState, SourcesByBundleIdentifier) {
    EXPECT_EQ(Source::forPlayer("com.apple.Music", "Music"), Source::appleMusic());
    EXPECT_EQ(Source::forPlayer("com.spotify.client", "Spotify"), Source::spotify());
    // An id other than the two known ones keeps the id and name it came with.
    EXPECT_EQ(Source::forPlayer("vlc", "VLC"), Source::app("vlc", "VLC"));

    EXPECT_EQ(Source::appleMusic().appID(), "com.apple.Music");
    EXPECT_EQ(Source::spotify().appID(), "com.spotify.client");
    EXPECT_EQ(Source::app("vlc", "VLC").appID(), "vlc");
    // An empty id counts as no id, even when the player has a name.
    EXPECT_EQ(Source::app("", "VLC").appID(), std::nullopt);
    EXPECT_EQ(Source::none().appID(), std::nullopt);
}

TEST(NowPlayingState, NothingPlayingStatesDifferOnlyInTheHint) {
    auto everyApp = NowPlayingState::nothingPlaying(NowPlayingState::kEveryAppHint);
    auto players = NowPlayingState::nothingPlaying(NowPlayingState::kMusicAndSpotifyHint);
    EXPECT_EQ(everyApp.title, "Nothing Playing");
    EXPECT_EQ(everyApp.artist, "Play something in an app");
    EXPECT_EQ(players.artist, "Open a music player");
    // With the hint made equal, the full comparison shows that no other compared field differs.
    players.artist = everyApp.artist;
    EXPECT_EQ(players, everyApp);
    EXPECT_EQ(everyApp.source, Source::none());
    EXPECT_EQ(everyApp.accent, 0xFFB020u);
}

TEST(NowPlayingState, EqualityComparesTheCoverFieldsToo) {
    NowPlayingState a = reading(Source::spotify(), "1"), b = a;
    b.accent = 0x123456;
    EXPECT_NE(a, b);
    // Resets the copy so that the artwork flag is the sole difference in the second check.
    b = a;
    b.hasArtwork = true;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarn
