#pragma once
// The texts of the main window's Now Playing pane, worked out from the
// manager's Now Playing fields so they are checked without a window.
#include <optional>
#include <string>

#include "media/media_playback_service.h"
#include "pages/now_playing_state.h"

namespace tarn {

struct NowPlayingPaneModel {
    // A transport button's accessible title and its symbol.
    struct Button {
        std::string title;
        std::string symbol;
        bool operator==(const Button&) const = default;
    };

    // The source's name, or "No player" when nothing plays.
    static std::string playerName(const NowPlayingState::Source& source);
    // Elapsed, then the time left after a minus sign: "1:02 · -2:22". Time
    // left is 0 unless the duration lies beyond the elapsed time.
    static std::string positionText(const NowPlayingState& state);
    // The Playback section's footer: how Now Playing was last read (every
    // app until a first reading says otherwise).
    static std::string playbackFooter(std::optional<MediaPlaybackService::Route> route);
    // The middle transport button, from the state last drawn.
    static Button playPauseButton(bool isPlaying);
    // The first line of the section shown while a player refuses access.
    static std::string blockedTitle(const std::string& player);

    static const Button previousButton;
    static const Button nextButton;
    static constexpr const char* blockedExplanation =
        "Tarn can't see what's playing until you allow it.";
    static constexpr const char* transportFooter =
        "Transport keys are sent through Tarn as standard media keys, the same way its on-screen "
        "controls work.";
};

}  // namespace tarn
