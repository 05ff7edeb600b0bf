#pragma once
// What is playing and the default output's volume, as the Now Playing page
// shows them, and the transport commands. Value types only: the media
// services above read and control the players and the output.
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

struct NowPlayingState {
    // Which player a reading is about.
    class Source {
    public:
        enum class Kind { app, appleMusic, spotify, none };

        Source() = default;  // none
        static Source app(std::string appID, std::string name);
        static Source appleMusic() { return Source(Kind::appleMusic); }
        static Source spotify() { return Source(Kind::spotify); }
        static Source none() { return Source(); }
        // Music and Spotify by their bundle identifiers, any other player as an app.
        static Source forPlayer(std::string appID, std::string name);

        Kind kind() const { return kind_; }
        // "Apple Music", "Spotify", the app's name; empty for none.
        std::string playerName() const;
        // None for none, and for an app without a bundle identifier.
        std::optional<std::string> appID() const;

        bool operator==(const Source&) const = default;

    private:
        explicit Source(Kind kind) : kind_(kind) {}
        Kind kind_ = Kind::none;
        std::string appID_;  // an app's only
        std::string name_;
    };

    // The hints of the two nothing-playing states: every app, or the players the
    // script route asks (a desktop has no one music app to name).
    static constexpr const char* kEveryAppHint = "Play something in an app";
    static constexpr const char* kMusicAndSpotifyHint = "Open a music player";

    std::string title = "Nothing Playing";
    std::string artist = kMusicAndSpotifyHint;
    double duration = 0;  // seconds
    double elapsed = 0;
    bool isPlaying = false;
    Source source;
    std::string artworkID;   // the track, for cover lookups; empty when unknown
    std::string artworkURL;  // where the player keeps the cover; empty when it says nothing
    bool hasArtwork = false;     // the page shows the cover as its backdrop
    uint32_t accent = 0xFFB020;  // 0xRRGGBB taken from the cover

    bool operator==(const NowPlayingState&) const = default;

    // Nothing plays; the hint says what would show something.
    static NowPlayingState nothingPlaying(std::string hint);

    // "<player name>:<artworkID>", which tells whether a cover belongs to this
    // track; none without a player or an artwork identifier.
    std::optional<std::string> artworkIdentity() const;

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
