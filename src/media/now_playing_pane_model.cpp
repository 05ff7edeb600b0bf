/*
 * Turns Now Playing fields into the words and symbols a pane displays. The functions are static
 * and work from their arguments, so they need no set-up and no order of calls.
 */
#include "media/now_playing_pane_model.h"

namespace tarn {

const NowPlayingPaneModel::Button NowPlayingPaneModel::previousButton{"Previous",
                                                                      "backward.fill"};
const NowPlayingPaneModel::Button NowPlayingPaneModel::nextButton{"Next", "forward.fill"};

std::string NowPlayingPaneModel::playerName(const NowPlayingState::Source& source) {
    if (source.kind() == NowPlayingState::Source::Kind::none) return "No player";
    return source.playerName();
}

std::string NowPlayingPaneModel::positionText(const NowPlayingState& state) {
    // With a duration of 204 and 62 elapsed, 142 seconds remain and the text reads "1:02 · -2:22".
    // The minus sign is part of the text, so a negative remainder, as when the duration is 0, must
    // become 0 first.
    const double remaining = state.duration - state.elapsed;
    return NowPlayingState::formatTime(state.elapsed) + " · -" +
           NowPlayingState::formatTime(remaining > 0 ? remaining : 0);
}

std::string NowPlayingPaneModel::playbackFooter(
    std::optional<MediaPlaybackService::Route> route) {
    // Players are read over MPRIS; where that fails there is nothing else
    // to read them by.
    if (route == MediaPlaybackService::Route::musicAndSpotify)
        return "The desktop isn't letting Tarn read its Now Playing over MPRIS, so Tarn cannot "
               "show what plays. Players still answer the transport buttons.";
    // A missing route ends here too, since an empty optional equals no route.
    return "Tarn shows whatever the desktop's players announce over MPRIS: a music player, "
           "Spotify, a browser tab, a podcast app and others. Updates every few seconds while "
           "the Now Playing screen is showing.";
}

NowPlayingPaneModel::Button NowPlayingPaneModel::playPauseButton(bool isPlaying) {
    if (isPlaying) return {"Pause", "pause.fill"};
    return {"Play", "play.fill"};
}

std::string NowPlayingPaneModel::blockedTitle(const std::string& player) {
    return "Tarn isn't allowed to control " + player;
}

}  // namespace tarn
