// How the script route reads its answers, on canned output.
#include <gtest/gtest.h>

#include <cmath>

#include "media/media_playback_service.h"
#include "platform/script_runner.h"
#include "support/fake_script_runner.h"

namespace tarn {
namespace {

using Service = MediaPlaybackService;
using Finding = Service::PermissionFinding;
using Source = NowPlayingState::Source;

// The arguments follow the member order of ScriptRun: status, output, error output. A script that
// never finished is written as a default ScriptRun instead, so this helper is for runs that did
// produce an exit status.
ScriptRun exited(int status, std::string output, std::string errors = {}) {
    return {status, std::move(output), std::move(errors)};
}

// An answer is one line split on three bars: player, title, artist, duration, elapsed, playing,
// ok, then artwork id and artwork address. The last two may be missing, but a line that stops
// after the playing flag has only six fields and gives no state.
TEST(MediaScripts, ReadsTheAnswerLine) {
    struct Case {
        const char* answer;
        std::optional<NowPlayingState> state;
    };
    NowPlayingState music;
    music.title = "Song";
    music.artist = "Band";
    music.duration = 215.5;
    music.elapsed = 12.25;
    music.isPlaying = true;
    music.source = Source::appleMusic();
    music.artworkID = "ABC123";
    // Copied from music so that title and artist stay equal and only the fields that differ in the
    // Spotify row are set.
    NowPlayingState spotify = music;
    spotify.duration = 200;
    spotify.elapsed = 3.5;
    spotify.isPlaying = false;
    spotify.source = Source::spotify();
    spotify.artworkID = "spotify:track:1";
    spotify.artworkURL = "https://i.example.com/cover.jpg";
    // A line that ends at ok has no artwork id, so the expected state has an empty one.
    NowPlayingState sevenFields = music;
    sevenFields.artworkID = "";
    NowPlayingState negative = music;
    negative.elapsed = -1;

    // A single bad field rejects the whole line. That covers an unknown player, a comma as decimal
    // mark (215,5), an exponent (1e3) and an empty elapsed field; a minus sign is accepted.
    const Case cases[] = {
        {"Apple Music|||Song|||Band|||215.5|||12.25|||true|||ok|||ABC123|||", music},
        {"Spotify|||Song|||Band|||200.0|||3.5|||false|||ok|||spotify:track:1|||"
         "https://i.example.com/cover.jpg",
         spotify},
        {"Apple Music|||Song|||Band|||215.5|||12.25|||true|||ok", sevenFields},
        // Taken as the player says, without clamping.
        {"Apple Music|||Song|||Band|||215.5|||-1|||true|||ok|||ABC123|||", negative},
        {"Apple Music|||Song|||Band|||215.5|||12.25|||true", std::nullopt},
        {"Podcasts|||Song|||Band|||215.5|||12.25|||true|||ok|||ABC123|||", std::nullopt},
        {"Apple Music|||Song|||Band|||215,5|||12.25|||true|||ok|||ABC123|||", std::nullopt},
        {"Apple Music|||Song|||Band|||215.5|||1e3|||true|||ok|||ABC123|||", std::nullopt},
        {"Apple Music|||Song|||Band|||215.5||||||true|||ok|||ABC123|||", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Service::parseScriptLine(c.answer), c.state) << c.answer;
    // "True" is not "true".
    auto capital = Service::parseScriptLine("Spotify|||S|||B|||1|||0|||True|||ok");
    // Stops the test here if the line was rejected, because the next check reads through the
    // optional.
    ASSERT_TRUE(capital);
    EXPECT_FALSE(capital->isPlaying);
}

TEST(MediaScripts, FindsWhichPlayerTheSystemRefused) {
    // The code in brackets decides first: -1743 and -1744 are refusals, while -600 gives none even
    // though Music is named. The player is then recognised only when a full stop follows its name,
    // so "to Music (-1743)" ends as unnamedPlayer.
    const std::pair<const char*, Finding> cases[] = {
        {"execution error: Not authorized to send Apple events to Spotify. (-1743)",
         Finding::spotify},
        {"execution error: Not authorized to send Apple events to Music. (-1744)", Finding::music},
        {"execution error: Not authorized to send Apple events. (-1743)", Finding::unnamedPlayer},
        {"execution error: Not authorized to send Apple events to Music (-1743)",
         Finding::unnamedPlayer},
        {"execution error: Not authorized to send Apple events to Music. (-600)", Finding::none},
        {"", Finding::none},
    };
    for (const auto& [errors, finding] : cases)
        EXPECT_EQ(Service::permissionFinding(errors), finding) << errors;
}

TEST(MediaScripts, SeekScriptsForMusicAndSpotifyOnly) {
    // Positions are written with two decimals, so 83.456 becomes 83.46. Negative and NaN positions
    // become 0.00 rather than reaching the script, and a source other than the two players gets no
    // script.
    const std::tuple<Source, double, std::optional<std::string>> cases[] = {
        {Source::appleMusic(), 83.456,
         "tell application \"Music\" to set player position to 83.46"},
        {Source::appleMusic(), -4, "tell application \"Music\" to set player position to 0.00"},
        {Source::spotify(), 12, "tell application \"Spotify\" to set player position to 12.00"},
        {Source::spotify(), std::nan(""),
         "tell application \"Spotify\" to set player position to 0.00"},
        {Source::app("org.example.player", "Player"), 12, std::nullopt},
        {Source::none(), 12, std::nullopt},
    };
    for (const auto& [source, seconds, script] : cases)
        EXPECT_EQ(Service::seekScript(source, seconds), script) << source.playerName() << seconds;
}

TEST(MediaScripts, RunnerResultsBecomeTextOrAFinding) {
    FakeScriptRunner runner;
    // The answer must come back without its outer spaces and newline. The byte FF cannot occur in
    // UTF-8, so it is replaced by U+FFFD, which is the three bytes EF BF BD expected below.
    runner.answer = exited(0, "  Spotify|||x\xFF|||B \n");
    auto text = Service::runScript(runner, "query");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Spotify|||x\xEF\xBF\xBD|||B");
    EXPECT_EQ(runner.scripts, std::vector<std::string>{"query"});

    // With a nonzero status the result is an error, and its finding is worked out from the error
    // text, not from the output.
    runner.answer = exited(1, "", "Not authorized to send Apple events to Music. (-1743)");
    auto refused = Service::runScript(runner, "query");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().permission, Finding::music);

    // Could not start, or ran past the runner's limit: no finding.
    runner.answer = {};
    auto notRun = Service::runScript(runner, "query");
    ASSERT_FALSE(notRun);
    EXPECT_EQ(notRun.error().permission, Finding::none);
}

TEST(MediaScripts, ScriptReadings) {
    const auto nothing = NowPlayingState::nothingPlaying(NowPlayingState::kMusicAndSpotifyHint);
    // Parsed from the same line as the Spotify row below, so the expected song follows the parser.
    // The row adds a newline, which must make no difference.
    NowPlayingState song = *Service::parseScriptLine("Spotify|||S|||B|||1|||0|||true|||ok");
    // The middle member of a reading names the player that refused, or "a music player" when the
    // error gives only a code. Other failures, such as -1728 or a run that never finished, leave
    // it empty and look the same as nothing playing.
    const std::pair<ScriptRun, Service::Reading> cases[] = {
        {exited(0, ""), {nothing, std::nullopt, Service::Route::musicAndSpotify}},
        {exited(0, "Podcasts|||S|||B|||1|||0|||true|||ok"),
         {nothing, std::nullopt, Service::Route::musicAndSpotify}},
        {exited(0, "Spotify|||S|||B|||1|||0|||true|||ok\n"),
         {song, std::nullopt, Service::Route::musicAndSpotify}},
        {exited(1, "", "Apple events to Spotify. (-1743)"),
         {nothing, "Spotify", Service::Route::musicAndSpotify}},
        {exited(1, "", "Apple events to Music. (-1743)"),
         {nothing, "Music", Service::Route::musicAndSpotify}},
        {exited(1, "", "(-1744)"), {nothing, "a music player", Service::Route::musicAndSpotify}},
        {exited(1, "", "Music got an error: Can't get current track. (-1728)"),
         {nothing, std::nullopt, Service::Route::musicAndSpotify}},
        {ScriptRun{}, {nothing, std::nullopt, Service::Route::musicAndSpotify}},
    };
    for (const auto& [run, reading] : cases) {
        // A new runner for each row keeps the recorded scripts to that row. The check on them
        // shows that one reading runs the now-playing script exactly once, with no second try
        // after a failure.
        FakeScriptRunner runner;
        runner.answer = run;
        EXPECT_EQ(Service::scriptReading(runner), reading) << run.output << run.errorOutput;
        EXPECT_EQ(runner.scripts, std::vector<std::string>{Service::nowPlayingScript()});
    }
    // Where no script host exists, the route reads as nothing playing.
    UnavailableScriptRunner unavailable;
    // The expected value is the same as for a failed run without a refusal, so callers need no
    // separate case for a platform without scripts.
    EXPECT_EQ(Service::scriptReading(unavailable),
              (Service::Reading{nothing, std::nullopt, Service::Route::musicAndSpotify}));
    EXPECT_TRUE(Service::musicArtwork(unavailable).empty());
}

}  // namespace
}  // namespace tarn
