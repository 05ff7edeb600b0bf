#pragma once
// What is playing and the default output's volume, as the Now Playing page
// shows them, and the transport commands. Value types only: the media
// services above read and control the players and the output.
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

struct NowPlayingState {
    enum class Source { app, appleMusic, spotify, none };

    std::string title = "Nothing Playing";
    std::string artist = "Open Music or Spotify";
    double duration = 0;  // seconds
    double elapsed = 0;
    bool isPlaying = false;
    Source source = Source::none;
    bool hasArtwork = false;      // the page shows the cover as its backdrop
    std::string artworkIdentity;  // empty when there is none
    uint32_t accent = 0xFFB020;   // 0xRRGGBB taken from the cover

    bool operator==(const NowPlayingState&) const = default;

    // Whole minutes, ":" and two-digit seconds ("1:15", "62:05"); rounded down,
    // negative and non-finite times as 0.
    static std::string formatTime(double seconds);
};

enum class MediaControl { previous, playPause, next };

// The volume row's state.
struct VolumeSnapshot {
    std::optional<int> level;  // percent 0...100; none when the output has no settable level
    bool isMuted = false;
    std::string outputName;
    bool operator==(const VolumeSnapshot&) const = default;
};

}  // namespace tarn
