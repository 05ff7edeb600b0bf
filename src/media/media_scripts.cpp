// The script route of the media service: the Now Playing query, the seek
// scripts and the Music cover, and how their answers are read. The scripts
// are AppleScript, and nothing runs them on Linux: the app's runner is
// UnavailableScriptRunner, so the route always fails to start and the
// adapter program reads every player. The tests drive it with a fake runner.
#include <algorithm>
#include <charconv>

#include "base/unicode.h"
#include "media/media_playback_service.h"
#include "platform/script_runner.h"

namespace tarn {
namespace {

// Must stay the same as the separators written out in nowPlayingScript, which does not use this
// constant.
constexpr std::string_view kSeparator = "|||";

// Digits with at most one decimal point, never a comma, whatever the locale.
std::optional<double> plainDecimal(std::string_view text) {
    // The sign is skipped for the check only; from_chars below reads the whole text, so "-3.5"
    // gives -3.5. The check is needed because from_chars alone would also accept "inf", "nan" and
    // "1e5".
    std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    bool point = false, digit = false;
    for (char c : digits) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    // Refuses an empty text, "-" and ".", which pass the loop without a digit.
    if (!digit) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number outside the range of double is refused, and so is a text that from_chars did not
    // read to its end.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty fields are kept, so positions stay fixed: "a|||b|||" gives "a", "b" and "". The fields are
// views into line and must not outlive its text.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0, at;
    while ((at = line.find(kSeparator, start)) != std::string_view::npos) {
        fields.push_back(line.substr(start, at - start));
        start = at + kSeparator.size();
    }
    fields.push_back(line.substr(start));
    return fields;
}

const char* const kMusicArtworkScript = R"(tell application "Music"
	if player state is not stopped then
		set t to current track
		if (count of artworks of t) > 0 then return raw data of artwork 1 of t
	end if
end tell
return missing value)";

}  // namespace

// The answer has nine fields: player, title, artist, duration, position, whether it plays, "ok",
// track ID and cover URL; parseScriptLine reads them by position, so both must change together.
// Music has no URL and ends with a separator to keep the count. Spotify gives its duration in
// milliseconds, hence the division: 215300 becomes 215.3. The running tests come first because
// telling an application something would launch it. A paused player is not stopped, so a paused
// Music answers before Spotify is asked.
const std::string& MediaPlaybackService::nowPlayingScript() {
    static const std::string script = R"(if application "Music" is running then
	tell application "Music"
		if player state is not stopped then
			set t to current track
			return "Apple Music|||" & (name of t) & "|||" & (artist of t) & "|||" & (duration of t) & "|||" & player position & "|||" & (player state is playing) & "|||ok|||" & (persistent ID of t) & "|||"
		end if
	end tell
end if
if application "Spotify" is running then
	tell application "Spotify"
		if player state is not stopped then
			set t to current track
			return "Spotify|||" & (name of t) & "|||" & (artist of t) & "|||" & ((duration of t) / 1000) & "|||" & player position & "|||" & (player state is playing) & "|||ok|||" & (id of t) & "|||" & (artwork url of t)
		end if
	end tell
end if
return "")";
    return script;
}

MediaPlaybackService::ScriptResult MediaPlaybackService::runScript(ScriptRunner& runner,
                                                                   const std::string& script) {
    ScriptRun run = runner.run(script);
    // Without an exit status there is no error output to judge, so the failure names no
    // permission.
    if (!run.exitStatus) return fail(ScriptFailure{});
    if (*run.exitStatus != 0)
        return fail(ScriptFailure{permissionFinding(unicode::stringFromUTF8Data(run.errorOutput))});
    // Trimming keeps whitespace at the end of the output from sticking to the last field, which is
    // Spotify's cover URL.
    return std::string(unicode::trimWhiteSpace(unicode::stringFromUTF8Data(run.output)));
}

// One of the two codes must be present before a player's name counts, so an unrelated error that
// mentions Music gives none. With a code but neither known sentence, the refusal is still
// reported, as an unnamed player.
MediaPlaybackService::PermissionFinding MediaPlaybackService::permissionFinding(
    std::string_view errorOutput) {
    if (errorOutput.find("(-1743)") == std::string_view::npos &&
        errorOutput.find("(-1744)") == std::string_view::npos)
        return PermissionFinding::none;
    if (errorOutput.find("Apple events to Music.") != std::string_view::npos)
        return PermissionFinding::music;
    if (errorOutput.find("Apple events to Spotify.") != std::string_view::npos)
        return PermissionFinding::spotify;
    return PermissionFinding::unnamedPlayer;
}

std::optional<NowPlayingState> MediaPlaybackService::parseScriptLine(std::string_view answer) {
    auto fields = fieldsOf(answer);
    // The ID and the URL are optional, the seven fields before them are not. The script's empty
    // answer splits into one empty field and so ends here as no state.
    if (fields.size() < 7) return std::nullopt;
    NowPlayingState state;
    if (fields[0] == "Apple Music")
        state.source = NowPlayingState::Source::appleMusic();
    else if (fields[0] == "Spotify")
        state.source = NowPlayingState::Source::spotify();
    else
        return std::nullopt;
    auto duration = plainDecimal(fields[3]);
    auto elapsed = plainDecimal(fields[4]);
    // A single unreadable number discards the whole answer, so no state is returned with a made-up
    // time.
    if (!duration || !elapsed) return std::nullopt;
    state.title = fields[1];
    state.artist = fields[2];
    state.duration = *duration;
    state.elapsed = *elapsed;
    // Any text other than exactly "true" counts as not playing.
    state.isPlaying = fields[5] == "true";
    if (fields.size() > 7) state.artworkID = fields[7];
    if (fields.size() > 8) state.artworkURL = fields[8];
    return state;
}

// The reading starts as nothing playing and is changed only by a usable answer or a permission
// refusal. A script that did not run, failed for another reason or answered nothing usable
// therefore looks the same to the caller: nothing playing and no blocked player.
MediaPlaybackService::Reading MediaPlaybackService::scriptReading(ScriptRunner& runner) {
    Reading reading{NowPlayingState::nothingPlaying(NowPlayingState::kMusicAndSpotifyHint),
                    std::nullopt, Route::musicAndSpotify};
    ScriptResult result = runScript(runner, nowPlayingScript());
    if (!result) {
        switch (result.error().permission) {
            case PermissionFinding::none:
                break;
            case PermissionFinding::music:
                reading.blockedPlayer = "Music";
                break;
            case PermissionFinding::spotify:
                reading.blockedPlayer = "Spotify";
                break;
            case PermissionFinding::unnamedPlayer:
                reading.blockedPlayer = "a music player";
                break;
        }
    } else if (auto state = parseScriptLine(*result)) {
        reading.state = std::move(*state);
    }
    return reading;
}

// Only the two scripted players get a script; for any other source the result is none, and the
// seek in the service then answers false.
std::optional<std::string> MediaPlaybackService::seekScript(const NowPlayingState::Source& source,
                                                            double seconds) {
    std::string script;
    switch (source.kind()) {
        case NowPlayingState::Source::Kind::appleMusic:
            script = "tell application \"Music\" to set player position to ";
            break;
        case NowPlayingState::Source::Kind::spotify:
            script = "tell application \"Spotify\" to set player position to ";
            break;
        default:
            return std::nullopt;
    }
    // Two decimals with a point in every locale (printf would follow the app's).
    char buffer[64];
    // Negative values and NaN become 0, since NaN > 0 is false. The upper bound keeps the text
    // short: 1e15 takes 16 digits, a point and two decimals, 19 characters in a buffer of 64. So
    // 83.456 is written as 83.46, and -5 as 0.00.
    double position = seconds > 0 ? std::min(seconds, 1e15) : 0.0;
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, position, std::chars_format::fixed, 2);
    if (error != std::errc()) return std::nullopt;
    // to_chars writes no terminating zero, so the string is built up to end.
    return script + std::string(buffer, end);
}

std::vector<uint8_t> MediaPlaybackService::musicArtwork(ScriptRunner& runner) {
    ScriptRun run = runner.run(kMusicArtworkScript);
    // A missing exit status also differs from 0, so a script that never ran gives empty bytes as
    // well.
    if (run.exitStatus != 0) return {};
    return std::vector<uint8_t>(run.output.begin(), run.output.end());
}

}  // namespace tarn
