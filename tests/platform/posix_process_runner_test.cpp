/*
 * Runs real programs through the POSIX process runner and checks their arguments, streams, limits
 * and ends. A program that cannot start is reported in the value that run() or launch() returns,
 * while the result of one that did start arrives through the scheduler, which the tests must run
 * themselves. Scripts write their process ids to files, so that a test can check from outside
 * which processes are gone. The two ways of starting differ in lifetime: a run ends with its
 * handle's cancel or with the runner, whereas a launched program lives on.
 */
#include "platform/linux/posix_process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "support/manual_scheduler.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// True while a child of this process has ended and not been reaped.
bool hasZombieChild() {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so looking does not take its status away from the runner.
    // When nothing has ended, si_pid keeps the 0 it was set to.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

class PosixProcessRunnerTest : public ::testing::Test {
protected:
    // Starts the program and runs the scheduler until the result arrives. Gives nullopt if the
    // program could not start or no result came in time.
    std::optional<ProcessResult> runToEnd(ProcessRequest request) {
        std::optional<ProcessResult> result;
        auto handle = runner.run(std::move(request), [&](ProcessResult r) { result = r; });
        EXPECT_TRUE(handle.ok()) << (handle.ok() ? "" : handle.error().reason());
        if (!handle.ok()) return std::nullopt;
        EXPECT_TRUE(waitFor([&] {
            scheduler.runPending();
            return result.has_value();
        }));
        return result;
    }

    // The shell creates the file before echo fills it, so an empty file counts as not ready. The
    // text stays empty if nothing comes in time.
    std::string readPid(const std::filesystem::path& file) {
        std::string text;
        waitFor([&] {
            std::ifstream in(file);
            return std::getline(in, text) && !text.empty();
        });
        return text;
    }

    // Declared before the runner, which holds on to it, so that it is destroyed after it.
    ManualScheduler scheduler;
    PosixProcessRunner runner{scheduler};
};

TEST_F(PosixProcessRunnerTest, PassesEachArgumentIntactWithoutAShell) {
    // printf takes the first argument as its format and repeats it for each of the others, so
    // every argument shows up between its own brackets, the empty one as "[]".
    const std::vector<std::string> arguments = {
        "[%s]\n", "two words", "\"double\" and 'single'", "$HOME `id` ; | *", "",
    };
    auto result = runToEnd({.program = "printf", .arguments = arguments});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output, "[two words]\n[\"double\" and 'single']\n[$HOME `id` ; | *]\n[]\n");
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_TRUE(result->succeeded());
}

TEST_F(PosixProcessRunnerTest, ReportsStatusSignalAndBothStreams) {
    auto failed = runToEnd({"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->output, "out\n");
    EXPECT_EQ(failed->errorOutput, "err\n");
    EXPECT_EQ(failed->exitStatus, 3);
    EXPECT_FALSE(failed->signal);
    EXPECT_FALSE(failed->succeeded());

    auto killed = runToEnd({"/bin/sh", {"-c", "kill -TERM $$"}});
    ASSERT_TRUE(killed);
    // A program ended by a signal has no exit status; status() then gives the signal number.
    EXPECT_FALSE(killed->exitStatus);
    EXPECT_EQ(killed->signal, SIGTERM);
    EXPECT_EQ(killed->status(), SIGTERM);
    EXPECT_FALSE(killed->timedOut);
}

TEST_F(PosixProcessRunnerTest, FeedsStandardInputWhileReadingOutput) {
    // Larger than both pipe buffers: feeding and reading must interleave.
    std::string input(1 << 20, 'x');
    // A NUL in the middle shows that the data is handled by length and not as a C string.
    input[12] = '\0';
    auto echoed = runToEnd({.program = "cat", .input = input});
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->output, input);

    // true exits without reading its input, so writing to the pipe fails. That must neither end
    // this process with SIGPIPE nor spoil the result.
    auto ignored = runToEnd({.program = "true", .input = input});
    ASSERT_TRUE(ignored);
    EXPECT_EQ(ignored->exitStatus, 0);

    // Without input cat meets the end of file at once and does not wait on the test's own standard
    // input.
    auto nullDevice = runToEnd({.program = "cat"});
    ASSERT_TRUE(nullDevice);
    EXPECT_EQ(nullDevice->output, "");
}

TEST_F(PosixProcessRunnerTest, UsesTheGivenEnvironmentAndFolder) {
    TempDir dir;
    // The given list replaces the inherited environment; otherwise env would print more than this
    // line.
    auto env = runToEnd({.program = "/usr/bin/env", .environment = {{"ONLY=this one"}}});
    ASSERT_TRUE(env);
    EXPECT_EQ(env->output, "ONLY=this one\n");

    auto pwd = runToEnd({.program = "/bin/pwd", .workingDirectory = dir.path().string()});
    ASSERT_TRUE(pwd);
    EXPECT_EQ(pwd->output, dir.path().string() + "\n");
}

TEST_F(PosixProcessRunnerTest, KeepsOnlyTheOutputLimitButReadsToTheEnd) {
    // If reading stopped at the limit, head would block on a full pipe or be ended by SIGPIPE. The
    // "done" on the other stream shows that the script ran to its end.
    auto result = runToEnd({.program = "/bin/sh",
                            .arguments = {"-c", "head -c 200000 /dev/zero; echo done >&2"},
                            .outputLimit = 65536});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->output.size(), 65536u);
    EXPECT_EQ(result->errorOutput, "done\n");
    EXPECT_EQ(result->exitStatus, 0);
}

TEST_F(PosixProcessRunnerTest, FailsAtOnceForAProgramThatCannotStart) {
    bool called = false;
    auto missing = runner.run({"/nonexistent/tool"}, [&](ProcessResult) { called = true; });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().program, "/nonexistent/tool");
    EXPECT_EQ(missing.error().reason(), "No such file or directory");

    TempDir dir;
    // A folder exists but cannot be executed, which gives a different error from a missing file.
    auto notAProgram = runner.run({dir.path().string()}, [&](ProcessResult) { called = true; });
    ASSERT_FALSE(notAProgram.ok());
    EXPECT_EQ(notAProgram.error().reason(), "Permission denied");

    // A working folder that cannot be entered is a failure to start as well.
    auto badFolder =
        runner.launch({.program = "true", .workingDirectory = "/nonexistent"}, nullptr);
    EXPECT_FALSE(badFolder.ok());
    scheduler.runPending();
    EXPECT_FALSE(called);
}

TEST_F(PosixProcessRunnerTest, TimeOutStopsTheWholeGroupAndLeavesNoZombie) {
    TempDir dir;
    auto pidFile = dir.path() / "child";
    // The background child would keep the output open for 30 s.
    auto script = "sleep 30 & echo $! > '" + pidFile.string() + "'; sleep 30";
    auto started = std::chrono::steady_clock::now();
    auto result = runToEnd({.program = "/bin/sh", .arguments = {"-c", script}, .timeout = 1s});
    ASSERT_TRUE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(result->timedOut);
    // SIGTERM was enough here, so no SIGKILL followed.
    EXPECT_EQ(result->signal, SIGTERM);
    EXPECT_FALSE(result->succeeded());
    std::string childText = readPid(pidFile);
    ASSERT_FALSE(childText.empty()) << "the script did not start in time";
    pid_t child = std::stoi(childText);
    // The background sleep is not this process's own child, so the runner cannot reap it and its
    // end has to be waited for.
    EXPECT_TRUE(waitFor([&] { return processGone(child); })) << child;
    EXPECT_FALSE(hasZombieChild());

    // SIGTERM ignored: SIGKILL follows after the grace.
    auto stubborn = runToEnd({.program = "/bin/sh",
                              .arguments = {"-c", "trap '' TERM; sleep 30"},
                              .timeout = 1s,  // time for the shell to set its trap
                              .killGrace = 100ms});
    ASSERT_TRUE(stubborn);
    EXPECT_TRUE(stubborn->timedOut);
    EXPECT_EQ(stubborn->signal, SIGKILL);
    EXPECT_FALSE(hasZombieChild());
}

TEST_F(PosixProcessRunnerTest, CancellingKillsTheGroupAndDropsTheResult) {
    TempDir dir;
    auto pidFile = dir.path() / "pid";
    bool called = false;
    auto handle =
        runner.run({"/bin/sh", {"-c", "sleep 30 & echo $! > '" + pidFile.string() + "'; wait"}},
                   [&](ProcessResult) { called = true; });
    ASSERT_TRUE(handle.ok());
    // Waiting for the pid makes sure that the background child exists before the cancel.
    pid_t child = std::stoi(readPid(pidFile));
    EXPECT_TRUE(handle->active());
    handle->cancel();
    EXPECT_FALSE(handle->active());
    EXPECT_TRUE(waitFor([&] { return processGone(child); }));
    // The reaping may finish after cancel() has returned, hence the wait.
    EXPECT_TRUE(waitFor([&] { return !hasZombieChild(); }));
    // A result that was queued despite the cancel would be delivered here.
    scheduler.runPending();
    EXPECT_FALSE(called);
}

TEST(PosixProcessRunner, DestroyingTheRunnerEndsItsRunsButNotLaunchedApps) {
    TempDir dir;
    ManualScheduler scheduler;
    auto runner = std::make_unique<PosixProcessRunner>(scheduler);
    auto ranPid = dir.path() / "ran", appPid = dir.path() / "app";
    // exec replaces the shell with sleep under the same pid, so the number written by echo $$ is
    // that of the sleeping process.
    auto handle = runner->run(
        {"/bin/sh", {"-c", "echo $$ > '" + ranPid.string() + "'; exec sleep 30"}}, [](auto) {});
    ASSERT_TRUE(handle.ok());
    ASSERT_TRUE(
        runner
            ->launch({"/bin/sh", {"-c", "echo $$ > '" + appPid.string() + "'; exec sleep 30"}},
                     [](auto) { FAIL() << "told after the runner ended"; })
            .ok());
    std::string ran, app;
    // Both pids must be written before the runner goes, or the run could be killed before it has
    // told its own.
    ASSERT_TRUE(waitFor([&] {
        std::ifstream a(ranPid), b(appPid);
        return std::getline(a, ran) && std::getline(b, app);
    }));
    runner.reset();
    // Checked without waiting: the run must be gone by the time the destructor returns.
    EXPECT_TRUE(processGone(std::stoi(ran)));
    EXPECT_FALSE(processGone(std::stoi(app)));
    EXPECT_NE(::getsid(std::stoi(app)), ::getsid(0));  // its own session
    ::kill(std::stoi(app), SIGKILL);
    ::waitpid(std::stoi(app), nullptr, 0);
    // A late report of the launched program would reach its callback here and fail the test.
    scheduler.runPending();
}

TEST_F(PosixProcessRunnerTest, LaunchedProgramIsReapedAndToldWhenItEnds) {
    TempDir dir;
    auto pidFile = dir.path() / "pid";
    std::optional<ProcessResult> ended;
    ASSERT_TRUE(runner
                    .launch({"/bin/sh", {"-c", "echo $$ > '" + pidFile.string() + "'; exit 4"}},
                            [&](ProcessResult result) { ended = result; })
                    .ok());
    pid_t pid = std::stoi(readPid(pidFile));
    EXPECT_TRUE(waitFor([&] {
        scheduler.runPending();
        return ended.has_value();
    }));
    EXPECT_EQ(ended->exitStatus, 4);
    // Signal 0 only asks whether the pid exists, and it still does for a zombie, so a failure
    // shows that the program was reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "still a zombie";
}

}  // namespace
}  // namespace tarn
