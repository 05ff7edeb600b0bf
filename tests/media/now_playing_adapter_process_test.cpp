// The adapter's commands against shell scripts standing in for the program,
// run by the real process runner.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "media/adapter_processes.h"
#include "media/now_playing_adapter.h"
#include "media/now_playing_stream.h"
#include "platform/linux/posix_process_runner.h"
#include "support/manual_scheduler.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

using Current = NowPlayingAdapter::Current;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process whose id a stand-in wrote to a file.
bool pidFileGone(const std::string& pid) {
    // The empty check has to come first, since std::stoi throws on empty text. It also means that
    // a process which never wrote its id does not count as gone.
    return !pid.empty() && processGone(static_cast<pid_t>(std::stoi(pid)));
}

class AdapterProcessTest : public ::testing::Test {
protected:
    // The stand-in records its arguments and standard input, then runs `body`.
    void writeAdapter(const std::string& body) {
        // This is the path the adapter was built with, so writing a new body changes what its next
        // command runs. The temporary stream closes at the end of its statement, before chmod and
        // before a run; Linux can refuse to execute a file that is still open for writing.
        const auto program = dir.path() / NowPlayingAdapter::kProgramName;
        std::ofstream(program) << "#!/bin/sh\n"
                               << "cd '" << dir.path().string() << "'\n"
                               << "printf '%s\\n' \"$@\" > args\n"
                               << "readlink /proc/$$/fd/0 > stdin\n"
                               << body << "\n";
        ::chmod(program.c_str(), 0755);
    }
    std::string file(const char* name) { return readFile(dir.path() / name); }

    template <typename T, typename Start>
    T runToEnd(Start start) {
        // Completion is delivered through the manual scheduler, so the wait has to run pending
        // tasks itself or the callback would never fill the result. The 20 seconds leave room for
        // the five-second limit of get. If they run out, the failure is recorded and a default
        // value is returned, which is false for bool.
        std::optional<T> result;
        TaskHandle handle = start([&](T value) { result = std::move(value); });
        EXPECT_TRUE(waitFor([&] {
            scheduler.runPending();
            return result.has_value();
        }, 20s));
        return result.value_or(T{});
    }
    Current get(bool artwork) {
        return runToEnd<Current>([&](auto done) { return adapter.get(artwork, done); });
    }

    // The order matters: the runner is built from the scheduler, and the adapter from the
    // directory, the runner and the scheduler. Members are destroyed in reverse, so the adapter
    // goes first.
    TempDir dir;
    ManualScheduler scheduler;
    PosixProcessRunner runner{scheduler};
    NowPlayingAdapter adapter{dir.path() / NowPlayingAdapter::kProgramName, runner, scheduler};
};

TEST_F(AdapterProcessTest, GetAnswersByOutputAndExitStatus) {
    // Output counts only after a clean exit: a good record followed by status 1 or a kill is still
    // failed. No output at all is failed too, whereas null or an empty object means nothing is
    // playing. Text on standard error changes nothing.
    const std::pair<const char*, Current::Kind> cases[] = {
        {"echo null", Current::Kind::nothing},
        {"echo '{}'", Current::Kind::nothing},
        {R"(echo '{"title": ""}')", Current::Kind::nothing},
        {R"(echo '{"title": "T"}')", Current::Kind::playing},
        {"echo not json", Current::Kind::failed},
        {"true", Current::Kind::failed},
        {R"(echo '{"title": "T"}'; exit 1)", Current::Kind::failed},
        {R"(echo '{"title": "T"}'; kill -9 $$)", Current::Kind::failed},
        {R"(echo '{"title": "T"}'; echo noise >&2)", Current::Kind::playing},
    };
    for (const auto& [body, kind] : cases) {
        writeAdapter(body);
        EXPECT_EQ(get(false).kind, kind) << body;
        EXPECT_EQ(file("args"), "get\n--now\n--no-artwork\n") << body;
        EXPECT_EQ(file("stdin"), "/dev/null\n") << body;
    }
    // The text AQI= is Base64 for the bytes 1 and 2. Asking for artwork leaves out the
    // --no-artwork argument.
    writeAdapter(R"(echo '{"title": "T", "artworkData": "AQI="}')");
    Current current = get(true);
    EXPECT_EQ(file("args"), "get\n--now\n");
    ASSERT_TRUE(current.item);
    EXPECT_EQ(current.item->artwork, (std::vector<uint8_t>{1, 2}));
}

TEST_F(AdapterProcessTest, SeekAndTestSucceedOnStatusZero) {
    for (int status : {0, 3}) {
        writeAdapter("exit " + std::to_string(status));
        // 0.0000015 seconds is 1.5 microseconds, which rounds to the argument 2; the negative
        // position below is sent as 0.
        EXPECT_EQ(runToEnd<bool>([&](auto done) { return adapter.seek(0.0000015, done); }),
                  status == 0);
        EXPECT_EQ(file("args"), "seek\n2\n");
        EXPECT_EQ(runToEnd<bool>([&](auto done) { return adapter.seek(-1, done); }), status == 0);
        EXPECT_EQ(file("args"), "seek\n0\n");
        EXPECT_EQ(runToEnd<bool>([&](auto done) { return adapter.test(done); }), status == 0);
        EXPECT_EQ(file("args"), "test\n");
    }
    // A program that cannot be started must still answer the callback, with false, or runToEnd
    // would wait until its limit.
    std::filesystem::remove(adapter.program());
    EXPECT_FALSE(runToEnd<bool>([&](auto done) { return adapter.test(done); }));
}

TEST_F(AdapterProcessTest, FoundBesideTheAppWhenExecutableAndNeverInATestRun) {
    // Being there is not enough: the file is found with mode 0755 but no longer with 0644, which
    // has no execute permission.
    EXPECT_EQ(NowPlayingAdapter::programIn(dir.path()), std::nullopt);
    writeAdapter("true");
    EXPECT_EQ(NowPlayingAdapter::programIn(dir.path()), adapter.program());
    ::chmod(adapter.program().c_str(), 0644);
    EXPECT_EQ(NowPlayingAdapter::programIn(dir.path()), std::nullopt);

    ASSERT_EQ(::setenv("TARN_TEST_RUN", "", 1), 0);
    EXPECT_FALSE(NowPlayingAdapter::locate(runner, scheduler));
}

// Takes the full five seconds of the time-out.
TEST_F(AdapterProcessTest, HangingGetIsEndedAfterFiveSeconds) {
    // The shell records its own id and that of a background child, then waits. Ending the shell
    // alone would leave the child sleeping, so the test asks for both to be gone.
    writeAdapter("echo $$ > pid\nsleep 60 &\necho $! > child\nwait");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get(false), Current::failed());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(waitFor([&] { return pidFileGone(file("pid")) && pidFileGone(file("child")); }));
}

TEST_F(AdapterProcessTest, StreamThatNeverEndsIsGoneAfterTerminateAll) {
    // exec replaces the shell with sleep under the same process id, so the id in the file belongs
    // to the process that stays.
    writeAdapter(
        "echo $$ > pid\n"
        R"(echo '{"type": "data", "payload": {"title": "A"}}')"
        "\nexec sleep 600");
    // The callbacks run on other threads than the test, hence the atomics; this test never runs
    // the scheduler.
    std::atomic<int> readings = 0, ends = 0;
    // The count is shared by the whole process, so it is compared with its starting value and not
    // with zero.
    const size_t before = AdapterProcesses::count();
    auto stream = adapter.stream([&] { ++readings; }, [&] { ++ends; });
    ASSERT_TRUE(stream);
    EXPECT_EQ(AdapterProcesses::count(), before + 1);
    ASSERT_TRUE(waitFor([&] { return readings == 1; }));
    EXPECT_EQ(file("args"), "stream\n--debounce=50\n");
    EXPECT_EQ(file("stdin"), "/dev/null\n");
    EXPECT_EQ(stream->current(WallTime{})->item->title, "A");
    EXPECT_TRUE(stream->isRunning());

    AdapterProcesses::terminateAll();
    // onEnd is the last the waiter thread does; the stream has ended before it.
    ASSERT_TRUE(waitFor([&] { return ends > 0; }));
    EXPECT_TRUE(stream->ended());
    EXPECT_TRUE(pidFileGone(file("pid")));
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(AdapterProcesses::count(), before);
    // Nothing more arrives once it has ended.
    stream.reset();
    // Leaves time for a late callback, which would raise the count to 2.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ends, 1);
}

TEST_F(AdapterProcessTest, StreamThatIgnoresTerminationIsKilled) {
    // The empty trap makes the shell ignore SIGTERM, and the commands it starts inherit that. The
    // endless loop means only SIGKILL can end it.
    writeAdapter("echo $$ > pid\ntrap '' TERM\nwhile :; do sleep 0.1; done");
    std::atomic<int> ends = 0;
    auto stream = adapter.stream(nullptr, [&] { ++ends; });
    ASSERT_TRUE(stream);
    // Without this wait the stream could be ended before the id is written, and the check below
    // would have no process to look for.
    ASSERT_TRUE(waitFor([&] { return !file("pid").empty(); }));
    stream->terminate();
    // SIGKILL follows a second after SIGTERM.
    ASSERT_TRUE(waitFor([&] { return ends > 0; }));
    EXPECT_TRUE(stream->ended());
    EXPECT_TRUE(pidFileGone(file("pid")));
    EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace tarn
