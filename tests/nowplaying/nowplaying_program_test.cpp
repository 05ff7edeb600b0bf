// The adapter program on a private session bus against the test player, its
// output read as the app reads it.
#include <gtest/gtest.h>

#include <fstream>

#include "base/json_value.h"
#include "media/now_playing_adapter.h"
#include "media/now_playing_stream.h"
#include "session_fixture.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// A 1 x 1 PNG.
const std::vector<uint8_t> kPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08,
    0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xdd, 0x8d,
    0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Length and position are in microseconds, so the tests expect 330 s and 42 s from this track.
constexpr const char* kTrack =
    R"({"status":"Playing","title":"Teardrop","artists":["Massive","Attack"],"album":"Mezzanine",)"
    R"("length":330000000,"position":42000000,"trackid":"/org/tarn/track/7","desktopEntry":"spotify"})";

WallTime now() {
    return std::chrono::time_point_cast<WallTime::duration>(std::chrono::system_clock::now());
}

// Googletest builds a new fixture for each test, so each has its own bus and folder and sees no
// player left by another.
class NowPlayingProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
    AdapterRun run(std::vector<std::string> arguments) {
        return runAdapter(bus.address(), std::move(arguments));
    }
    // A nonzero exit never reaches the parser and comes back as failed(). A run that finds no
    // player is expected to exit with 0 and give nothing(), so the two outcomes stay apart.
    NowPlayingAdapter::Current get(bool artwork) {
        auto result = run(NowPlayingAdapter::getArguments(artwork));
        if (result.status != 0) return NowPlayingAdapter::Current::failed();
        return NowPlayingAdapter::parseOutput(result.output, now());
    }

    PrivateBus bus;
    TempDir dir;
};

TEST_F(NowPlayingProgramTest, GetPrintsThePlayingRecordWithAndWithoutItsCover) {
    EXPECT_EQ(get(true), NowPlayingAdapter::Current::nothing()) << "no player";

    std::ofstream(dir.path() / "cover.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(kPng.data()),
               static_cast<std::streamsize>(kPng.size()));
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(kTrack));
    // The path is pasted unescaped into both a URL and a JSON string, so the temporary folder's
    // name must need no escaping in either.
    const std::string coverUrl = "file://" + (dir.path() / "cover.png").string();
    // Sets only the cover; the player leaves fields alone whose keys are missing from the line, so
    // the rest of kTrack stays.
    ASSERT_TRUE(player.set(R"({"artUrl":")" + coverUrl + R"("})"));

    auto withCover = get(true);
    ASSERT_TRUE(withCover.item) << run(NowPlayingAdapter::getArguments(true)).output;
    NowPlayingAdapter::Item expected{.title = "Teardrop",
                                     .artist = "Massive, Attack",
                                     .album = "Mezzanine",
                                     .duration = 330,
                                     .elapsed = 42,
                                     .isPlaying = true,
                                     .appID = "spotify",
                                     .identifier = "/org/tarn/track/7\x1F" + coverUrl +
                                                   "\x1FTeardrop\x1FMassive, Attack\x1FMezzanine",
                                     .artwork = kPng};
    EXPECT_EQ(*withCover.item, expected);
    // A desktop entry stands for the app: not the Spotify script's player.
    EXPECT_EQ(withCover.item->nowPlayingState("Spotify").source,
              NowPlayingState::Source::forPlayer("spotify", "Spotify"));

    auto withoutCover = get(false);
    ASSERT_TRUE(withoutCover.item);
    // Only the image bytes go. The identifier still holds the cover's address, so a track is the
    // same one whether or not its cover was asked for.
    expected.artwork.reset();
    EXPECT_EQ(*withoutCover.item, expected);
}

TEST_F(NowPlayingProgramTest, TheCoverIsReadOnlyFromARegularFileWithinTheLimit) {
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(kTrack));
    std::filesystem::create_directory(dir.path() / "folder");
    std::ofstream(dir.path() / "big.png").seekp(8 * 1024 * 1024) << 'x';  // one byte over
    ::mkfifo((dir.path() / "pipe").c_str(), 0600);
    // The pipe has no writer, and a plain blocking open for reading would wait for one, so this
    // case also shows that the adapter does not hang on it. The last two cases are an address of
    // another scheme and a text that is no address.
    for (std::string url :
         {"file://" + (dir.path() / "folder").string(),
          "file://" + (dir.path() / "big.png").string(), "file://" + (dir.path() / "pipe").string(),
          "file://" + (dir.path() / "missing.png").string(),
          std::string("ftp://example.invalid/cover.png"), std::string("not a url")}) {
        // Serialized from a JSONObject, so that whatever the address holds is escaped.
        ASSERT_TRUE(player.set(JSONValue(JSONObject{{"artUrl", url}}).compactSerialized()));
        auto current = get(true);
        // A cover that can't be read costs only the cover; the track itself must still be printed.
        ASSERT_TRUE(current.item) << url;
        EXPECT_EQ(current.item->artwork, std::nullopt) << url;
    }
}

TEST_F(NowPlayingProgramTest, ThePlayingPlayerComesFirstThenThePausedOne) {
    TestPlayerProcess a(bus, "a"), b(bus, "b");
    ASSERT_TRUE(a.ready() && b.ready());
    ASSERT_TRUE(a.set(R"({"status":"Paused","title":"A"})"));
    ASSERT_TRUE(b.set(R"({"status":"Playing","title":"B"})"));
    // "b" wins by playing although "a" comes first by name. value_or turns a missing item into an
    // empty title, which fails the comparison instead of dereferencing nothing.
    EXPECT_EQ(get(false).item.value_or(NowPlayingAdapter::Item{}).title, "B");
    ASSERT_TRUE(b.set(R"({"status":"Stopped"})"));
    EXPECT_EQ(get(false).item.value_or(NowPlayingAdapter::Item{}).title, "A");
    ASSERT_TRUE(a.set(R"({"status":"Stopped"})"));
    EXPECT_EQ(get(false), NowPlayingAdapter::Current::nothing());
}

TEST_F(NowPlayingProgramTest, SeekMovesThePlayerOnlyWhenItTakesThePosition) {
    // Status 1 stands for a seek that could not be done; the malformed arguments further down give
    // 2.
    EXPECT_EQ(run(NowPlayingAdapter::seekArguments(1)).status, 1) << "no player";
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(kTrack));

    EXPECT_EQ(run(NowPlayingAdapter::seekArguments(12.5)).status, 0);
    // 12.5 seconds arrive as 12500000 microseconds. The player prints this line only for a call it
    // accepts.
    EXPECT_EQ(player.nextLine(), "SetPosition /org/tarn/track/7 12500000");
    // Can be compared exactly, because the test player's position does not advance by itself.
    EXPECT_EQ(get(false).item.value_or(NowPlayingAdapter::Item{}).elapsed, 12.5);

    // The track is 330 s long. The test player does not check a position against the length, so
    // this refusal has to come from the adapter.
    EXPECT_EQ(run(NowPlayingAdapter::seekArguments(331)).status, 1) << "past the end";
    // Written out by hand because seekArguments takes a number and could not produce a text such
    // as "12s".
    EXPECT_EQ(run({"seek", "-5"}).status, 2);
    EXPECT_EQ(run({"seek", "12s"}).status, 2);
    ASSERT_TRUE(player.set(R"({"canSeek":false})"));
    EXPECT_EQ(run(NowPlayingAdapter::seekArguments(3)).status, 1);
}

TEST_F(NowPlayingProgramTest, StreamPrintsAWholeLineThenChangesAndEndsWithItsOutput) {
    TestPlayerProcess player(bus, "test");
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(player.set(kTrack));
    std::vector<std::string> arguments = NowPlayingAdapter::streamArguments();
    // streamArguments holds only what follows the program, while Child takes the whole command
    // line.
    arguments.insert(arguments.begin(), TARN_NOWPLAYING_PROGRAM);
    Child stream(arguments, bus.address());
    NowPlayingAdapter::StreamMerger merger;

    // This line has to be read before the title changes, or the change could already be part of
    // the first whole record.
    auto first = stream.readLine();
    ASSERT_TRUE(first);
    ASSERT_TRUE(merger.ingest(*first)) << *first;
    EXPECT_EQ(first->find("\"diff\""), std::string::npos);
    auto current = merger.current(now());
    ASSERT_TRUE(current && current->item);
    EXPECT_EQ(current->item->title, "Teardrop");
    EXPECT_NEAR(current->item->elapsed, 42, 1.5);  // advanced while it plays

    ASSERT_TRUE(player.set(R"({"title":"Angel"})"));
    auto diff = stream.readLine();
    ASSERT_TRUE(diff);
    ASSERT_TRUE(merger.ingest(*diff));
    // The title is part of the identifier, so changing it changes both keys; the unchanged artist
    // and album stay out of the line.
    EXPECT_EQ(JSONValue::parse(*diff)->objectValue()->value("payload")->objectValue()->keys(),
              (std::vector<std::string>{"title", "contentItemIdentifier"}))
        << *diff;
    current = merger.current(now());
    ASSERT_TRUE(current && current->item);
    EXPECT_EQ(current->item->title, "Angel");
    EXPECT_EQ(current->item->artist, "Massive, Attack");

    // The player announces the pause first, still with its old position, and the new position in a
    // second signal. A line may therefore tell the pause alone, so the wait goes on until an item
    // has both.
    ASSERT_TRUE(player.set(R"({"status":"Paused","position":100000000})"));
    ASSERT_TRUE(waitForLine(stream, merger, [](const NowPlayingAdapter::Item& item) {
        return !item.isPlaying && item.elapsed == 100;
    }));

    // With its reader gone the stream has to end by itself, and with status 0.
    stream.closeOutput();
    EXPECT_EQ(stream.wait(5s), 0);
}

TEST_F(NowPlayingProgramTest, StreamEndsWithItsParent) {
    // The shell starts the stream, tells its pid and lives until its input ends.
    Child parent({"sh", "-c", std::string("\"$0\" stream --debounce=50 >/dev/null & echo $!; read _ || :"),
                  TARN_NOWPLAYING_PROGRAM},
                 bus.address(), true);
    // "$!" is the pid of the adapter itself, since the shell runs it directly in the background.
    // The adapter's own output goes to /dev/null, which leaves this pipe to the pid.
    auto pid = parent.readLine();
    ASSERT_TRUE(pid);
    pid_t stream = std::stoi(*pid);
    // The stream ignores SIGPIPE once it has asked to die with its parent; a
    // parent gone before that would leave nothing to test.
    ASSERT_TRUE(waitFor([&] { return ignoresSignal(stream, SIGPIPE); }, 30s));
    parent.closeInput();
    // At the end of input "read" fails; the "|| :" after it turns that into status 0.
    EXPECT_EQ(parent.wait(30s), 0);
    // The stream is the shell's child, not the test's, so it can't be waited for and is polled by
    // pid.
    EXPECT_TRUE(waitFor([&] { return processGone(stream); }, 30s));
}

TEST_F(NowPlayingProgramTest, TestAnswersWhetherTheSessionBusDoes) {
    EXPECT_EQ(run(NowPlayingAdapter::testArguments()).status, 0);
    EXPECT_EQ(
        runAdapter("unix:path=/nonexistent/tarn-no-bus", NowPlayingAdapter::testArguments()).status,
        1);
    EXPECT_EQ(
        runAdapter("unix:path=/nonexistent/tarn-no-bus", NowPlayingAdapter::getArguments(false))
            .status,
        1);
    // An unknown command gives 2, as bad seek arguments do, apart from the 1 for a bus that can't
    // be reached.
    EXPECT_EQ(run({"shuffle"}).status, 2);
}

}  // namespace
}  // namespace tarn
