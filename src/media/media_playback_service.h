#pragma once
// The one source of Now Playing readings, covers and seeks. It prefers the
// Now Playing adapter, which sees every player, and falls back to asking
// Music and Spotify through scripts when the adapter is missing, fails its
// self-test or fails a `get` once. Copies share one AdapterGate. Every call is
// made on the main thread and answers there; nothing here reports an error:
// the route and the blocked player say what happened.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pages/now_playing_state.h"

namespace tarn {

class AdapterGate;
class BackgroundExecutor;
class ApplicationNames;
class NowPlayingAdapter;
class ProcessRunner;
class Scheduler;
class ScriptRunner;

class MediaPlaybackService {
public:
    enum class Route { everyApp, musicAndSpotify };

    struct Reading {
        NowPlayingState state;
        // "Music", "Spotify" or "a music player" when the system refused the
        // app control of that player (script route only).
        std::optional<std::string> blockedPlayer;
        Route route = Route::everyApp;
        bool operator==(const Reading&) const = default;
    };

    // Why a script failed.
    enum class PermissionFinding { none, music, spotify, unnamedPlayer };
    struct ScriptFailure {
        PermissionFinding permission = PermissionFinding::none;
        bool operator==(const ScriptFailure&) const = default;
    };
    using ScriptResult = Result<std::string, ScriptFailure>;

    // The executor, scheduler and both runners and the names must outlive
    // every copy.
    MediaPlaybackService(std::optional<NowPlayingAdapter> adapter, Scheduler& main,
                         BackgroundExecutor& executor, ScriptRunner& scripts,
                         ApplicationNames& names);
    // With the adapter beside the app's executable (none in a test run).
    static MediaPlaybackService located(ProcessRunner& runner, Scheduler& main,
                                        BackgroundExecutor& executor, ScriptRunner& scripts,
                                        ApplicationNames& names);
    ~MediaPlaybackService();
    MediaPlaybackService(const MediaPlaybackService&);
    MediaPlaybackService& operator=(const MediaPlaybackService&);

    void read(std::function<void(Reading)> done);
    // The adapter's cover bytes for the state's track; none when it has none
    // or cannot be used.
    void artwork(const NowPlayingState& state,
                 std::function<void(std::optional<std::vector<uint8_t>>)> done);
    // Through the adapter, else the player's seek script; whether it was done.
    void seek(double seconds, const NowPlayingState::Source& source,
              std::function<void(bool)> done);
    // Whether the stream exists, has not ended and its process runs.
    void isStreaming(std::function<void(bool)> done);
    void stopStream();
    AdapterGate& gate() { return *gate_; }

    // The script route, each piece on its own.
    static ScriptResult runScript(ScriptRunner& runner, const std::string& script);
    static PermissionFinding permissionFinding(std::string_view errorOutput);
    // The state a query answer describes; none when the answer is unusable.
    static std::optional<NowPlayingState> parseScriptLine(std::string_view answer);
    // Blocks: call it off the main thread.
    static Reading scriptReading(ScriptRunner& runner);
    static std::optional<std::string> seekScript(const NowPlayingState::Source& source,
                                                 double seconds);
    // The query that answers with one line about Music, else Spotify.
    static const std::string& nowPlayingScript();
    // The raw bytes of the current Music track's first cover; empty bytes
    // (which are no image) when the script fails. Blocks.
    static std::vector<uint8_t> musicArtwork(ScriptRunner& runner);

private:
    std::shared_ptr<AdapterGate> gate_;
    ScriptRunner* scripts_;
};

}  // namespace tarn
