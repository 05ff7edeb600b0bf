/*
 * Reads a helper program's output, one JSON object per line, and keeps the latest playback record.
 * The live stream gathers bytes until a line feed and hands each full line to the merger, which
 * replaces its record or applies a diff to it. The owner is told once for each chunk that brought
 * an accepted line, then asks for the current reading. A reading that nothing plays differs from
 * having no reading yet, and callers must keep the two apart.
 */
#include "media/now_playing_stream.h"

#include <gtest/gtest.h>

#include "media/adapter_processes.h"
#include "support/fake_process_runner.h"

namespace tarn {
namespace {

using Current = NowPlayingAdapter::Current;
using Merger = NowPlayingAdapter::StreamMerger;

// One fixed time for each call to current(), so two readings can be compared without the clock
// having moved.
const WallTime kStreamNow{};

// Gives "" both when there is no reading and when nothing plays, so it cannot tell these two
// apart.
std::string titleOf(const Merger& merger) {
    auto current = merger.current(kStreamNow);
    return current && current->item ? current->item->title : "";
}

// A line counts only if it is a valid JSON object whose type is the string "data" and whose
// payload is an object. An empty payload is accepted, since it reports that nothing plays. Each
// row gets a fresh merger, so a rejected line has to leave it without a reading.
TEST(StreamMerger, AcceptsOnlyDataLinesWithAnObjectPayload) {
    const std::pair<const char*, bool> lines[] = {
        {R"({"type":"data","payload":{"title":"A"}})", true},
        {R"({"type":"data","payload":{}})", true},
        {R"({"type":"data","diff":true,"payload":{}})", true},
        {R"({"type":"hello","payload":{"title":"A"}})", false},
        {R"({"type":"data","payload":"A"})", false},
        {R"({"type":"data"})", false},
        {R"({"payload":{"title":"A"}})", false},
        {R"({"type":7,"payload":{"title":"A"}})", false},
        {R"({})", false},
        {R"([{"type":"data","payload":{}}])", false},
        {R"("data")", false},
        {R"(null)", false},
        {R"({"type":"data","payload":{"title":"A"})", false},
        {"", false},
    };
    for (const auto& [line, accepted] : lines) {
        Merger merger;
        EXPECT_EQ(merger.ingest(line), accepted) << line;
        EXPECT_EQ(merger.hasReading(), accepted) << line;
        EXPECT_EQ(merger.current(kStreamNow).has_value(), accepted) << line;
    }
}

// Keys absent from a diff keep their values, and only an explicit null removes one. The steps
// share one merger, so each starts from the record the step before left behind.
TEST(StreamMerger, DiffsChangeTheRecordAndNullRemovesAKey) {
    Merger merger;
    EXPECT_EQ(merger.current(kStreamNow), std::nullopt);

    // A diff before any full line merges into an empty record.
    ASSERT_TRUE(merger.ingest(R"({"type":"data","diff":true,"payload":{"title":"A"}})"));
    EXPECT_EQ(titleOf(merger), "A");

    ASSERT_TRUE(merger.ingest(
        R"({"type":"data","payload":{"title":"A","artist":"B","artworkData":"AQI="}})"));
    ASSERT_TRUE(merger.ingest(
        R"({"type":"data","diff":true,"payload":{"artworkData":null,"elapsedTime":20}})"));
    // Title and artist survive from the full line, the elapsed time was added, and the artwork is
    // gone because of the null.
    auto current = merger.current(kStreamNow);
    ASSERT_TRUE(current && current->item);
    EXPECT_EQ(current->item->title, "A");
    EXPECT_EQ(current->item->artist, "B");
    EXPECT_EQ(current->item->elapsed, 20);
    EXPECT_EQ(current->item->artwork, std::nullopt);

    // An empty diff changes nothing.
    ASSERT_TRUE(merger.ingest(R"({"type":"data","diff":true,"payload":{}})"));
    EXPECT_EQ(merger.current(kStreamNow), current);

    // "diff" that is not the boolean true replaces the record.
    ASSERT_TRUE(merger.ingest(R"({"type":"data","diff":"yes","payload":{"title":"C"}})"));
    EXPECT_EQ(merger.payload(), (JSONObject{{"title", "C"}}));

    // An empty full record: nothing plays, which is still a reading.
    ASSERT_TRUE(merger.ingest(R"({"type":"data","payload":{}})"));
    EXPECT_EQ(merger.payload(), std::nullopt);
    EXPECT_EQ(merger.current(kStreamNow), Current::nothing());

    // Removing the title leaves a record that is nothing.
    ASSERT_TRUE(merger.ingest(R"({"type":"data","payload":{"title":"D","album":"E"}})"));
    ASSERT_TRUE(merger.ingest(R"({"type":"data","diff":true,"payload":{"title":null}})"));
    // The album is still stored, but a record without a title is read as nothing playing.
    EXPECT_EQ(merger.payload(), (JSONObject{{"album", "E"}}));
    EXPECT_EQ(merger.current(kStreamNow), Current::nothing());
}

// Starts streams on a fake runner and counts both callbacks. The callbacks capture the fixture,
// whose counters are still alive when a test's own stream goes out of scope.
class LiveStreamTest : public ::testing::Test {
protected:
    std::shared_ptr<NowPlayingAdapter::LiveStream> start() {
        auto stream = NowPlayingAdapter::LiveStream::start(
            runner, "/opt/tarn/tarn-nowplaying", NowPlayingAdapter::streamArguments(),
            [this] { ++readings; }, [this] { ++ends; });
        EXPECT_TRUE(stream);
        return stream;
    }
    // The process started last, so after a second start() this no longer means the first.
    // Something must have been started, as back() on an empty list is undefined.
    FakeProcessRunner::Started& process() { return *runner.started.back(); }

    FakeProcessRunner runner;
    int readings = 0;
    int ends = 0;
};

TEST_F(LiveStreamTest, CutsOutputIntoLinesAndCallsOncePerChunk) {
    auto stream = start();
    EXPECT_EQ(process().request.arguments,
              (std::vector<std::string>{"stream", "--debounce=50"}));
    EXPECT_FALSE(process().request.input);  // the null device

    // The cut falls inside the key "title". The half line has to be held without a callback until
    // its line feed arrives.
    process().write(R"({"type":"data","payload":{"ti)");
    EXPECT_EQ(readings, 0);
    EXPECT_EQ(stream->current(kStreamNow), std::nullopt);
    process().write("tle\":\"A\"}}\n");
    EXPECT_EQ(readings, 1);

    // Three lines in one write give a single callback, and all three are merged before it is
    // checked: title, then artist, then album.
    process().write(R"({"type":"data","payload":{"title":"B"}})"
                    "\n"
                    R"({"type":"data","diff":true,"payload":{"artist":"C"}})"
                    "\n"
                    R"({"type":"data","diff":true,"payload":{"album":"D"}})"
                    "\n");
    EXPECT_EQ(readings, 2);
    auto current = stream->current(kStreamNow);
    ASSERT_TRUE(current && current->item);
    // The identifier joins title, artist and album with the byte 0x1F. The literals are split
    // because C and D are hex digits, which the escape would otherwise swallow.
    EXPECT_EQ(current->item->identifier, "B\x1F"
                                         "C\x1F"
                                         "D");

    // Ignored lines call nobody.
    process().write("{\"type\":\"log\",\"payload\":{}}\n{\"type\":\"data\",\"payload\":\"x\"}\n");
    EXPECT_EQ(readings, 2);

    // What follows the last line feed is dropped at the end.
    process().write(R"({"type":"data","payload":{"title":"Z"}})");
    EXPECT_FALSE(stream->ended());
    process().end();
    EXPECT_TRUE(stream->ended());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(readings, 2);
    // The last reading can still be fetched after the process has ended.
    EXPECT_EQ(stream->current(kStreamNow)->item->title, "B");
}

TEST_F(LiveStreamTest, ALineLongerThanTheLimitIsSkippedWithoutBeingKept) {
    auto stream = start();
    const size_t limit = NowPlayingAdapter::LiveStream::kLineLimit;
    // Builds a valid line of exactly the given length, line feed not counted. Head and tail take
    // 38 bytes, so length must be at least that or the unsigned subtraction wraps. A length of 50
    // leaves a title of 12.
    auto line = [](char fill, size_t length) {
        const std::string head = R"({"type":"data","payload":{"title":")", tail = R"("}})";
        return head + std::string(length - head.size() - tail.size(), fill) + tail;
    };
    // Written a MiB at a time, as a pipe hands it over.
    auto write = [&](const std::string& text) {
        for (size_t at = 0; at < text.size(); at += size_t{1} << 20) {
            process().write(std::string_view(text).substr(at, size_t{1} << 20));
            // Checked after each write, so the buffer may not outgrow the limit even for a moment.
            // A failed ASSERT leaves only this lambda, not the test.
            ASSERT_LE(stream->pendingBytes(), limit);
        }
    };

    // A line of exactly the limit is still accepted.
    write(line('a', limit) + "\n");
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(stream->current(kStreamNow)->item->title.size(), limit - 38);

    // One byte too many, and still no line feed: what was gathered is dropped at once, and further
    // bytes are skipped up to the next line feed.
    write(line('b', limit + 1));
    EXPECT_EQ(stream->pendingBytes(), 0u);
    write(std::string(3 * limit, 'b'));
    EXPECT_EQ(stream->pendingBytes(), 0u);
    // The first line feed only ends the skipped line. The short line after it is read as usual, so
    // the count rises by one.
    write("\n" + line('c', 50) + "\n");
    EXPECT_EQ(readings, 2);
    EXPECT_EQ(stream->current(kStreamNow)->item->title, std::string(12, 'c'));
    EXPECT_EQ(stream->pendingBytes(), 0u);
}

TEST_F(LiveStreamTest, RegisteredWhileRunningAndTerminatedWhenDropped) {
    // The register is shared by the whole process, so the test compares with the count it found
    // instead of expecting zero.
    const size_t before = AdapterProcesses::count();
    auto stream = start();
    EXPECT_EQ(AdapterProcesses::count(), before + 1);
    // Terminating is only a request. The process leaves the register when it has really ended.
    AdapterProcesses::terminateAll();
    EXPECT_EQ(process().terminateCalls, 1);
    process().end();
    EXPECT_EQ(AdapterProcesses::count(), before);
    EXPECT_EQ(ends, 1);

    // A stream dropped while its process runs terminates it.
    start().reset();
    EXPECT_EQ(process().terminateCalls, 1);
    process().end();
    // The end callback still runs after the stream itself was dropped, so whatever it captures has
    // to outlive the process, not just the stream.
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(AdapterProcesses::count(), before);
}

// A failed start shows as a null stream, so callers must check the result before using it.
TEST_F(LiveStreamTest, NoStreamWhenTheProgramCannotStart) {
    runner.missing.insert("/opt/tarn/tarn-nowplaying");
    EXPECT_EQ(NowPlayingAdapter::LiveStream::start(runner, "/opt/tarn/tarn-nowplaying", {},
                                                   nullptr, nullptr),
              nullptr);
}

}  // namespace
}  // namespace tarn
