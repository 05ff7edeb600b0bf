/*
 * Turns player readings into what the page shows. The factories settle which kind of source a
 * reading has, and the getters switch on that kind; only the app kind fills the stored strings.
 * The cover identity is built on the player name, so it follows the same switch.
 */
#include "pages/now_playing_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tarn {

namespace {
constexpr const char* kMusicAppID = "com.apple.Music";
constexpr const char* kSpotifyAppID = "com.spotify.client";
}  // namespace

NowPlayingState::Source NowPlayingState::Source::app(std::string appID, std::string name) {
    Source source(Kind::app);
    source.appID_ = std::move(appID);
    source.name_ = std::move(name);
    return source;
}

NowPlayingState::Source NowPlayingState::Source::forPlayer(std::string appID,
                                                           std::string name) {
    // Both comparisons must come before the moves in the last line. A match drops the name passed
    // in, because playerName() has a fixed one for these kinds.
    if (appID == kMusicAppID) return appleMusic();
    if (appID == kSpotifyAppID) return spotify();
    return app(std::move(appID), std::move(name));
}

std::string NowPlayingState::Source::playerName() const {
    switch (kind_) {
        case Kind::app:
            return name_;
        case Kind::appleMusic:
            return "Apple Music";
        case Kind::spotify:
            return "Spotify";
        case Kind::none:
            break;
    }
    return {};
}

std::optional<std::string> NowPlayingState::Source::appID() const {
    switch (kind_) {
        case Kind::app:
            if (appID_.empty()) return std::nullopt;
            return appID_;
        case Kind::appleMusic:
            return kMusicAppID;
        case Kind::spotify:
            return kSpotifyAppID;
        case Kind::none:
            break;
    }
    return std::nullopt;
}

NowPlayingState NowPlayingState::nothingPlaying(std::string hint) {
    NowPlayingState state;
    state.artist = std::move(hint);
    return state;
}

std::optional<std::string> NowPlayingState::artworkIdentity() const {
    if (source.kind() == Source::Kind::none || artworkID.empty()) return std::nullopt;
    // The player prefix keeps equal artwork ids of two players apart.
    return source.playerName() + ":" + artworkID;
}

std::string NowPlayingState::formatTime(double seconds) {
    // Beyond this a minute count no longer fits an int64 and no track is that long.
    constexpr double kLongest = 9.0e15;
    int64_t whole = 0;
    // NaN and the infinities fail isfinite and leave 0. The cap keeps the cast within int64 range,
    // since converting a larger double is undefined.
    if (std::isfinite(seconds) && seconds > 0)
        whole = static_cast<int64_t>(std::floor(std::min(seconds, kLongest)));
    char text[32];
    // 3725.9 floors to 3725 and prints as 62:05; hours are not split off.
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

}  // namespace tarn
