// Two starts of the real program at the same moment, as a double click makes:
// one copy runs, the other has it show its window and ends, and what `tarn
// set` confirmed is kept when the copy that ran quits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "program_runner.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Ends the copies still running when a check fails half-way.
struct StartedCopies {
    std::array<pid_t, 2> pids{-1, -1};
    ~StartedCopies() {
        for (pid_t& pid : pids)
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
    }
};

TEST(TwoStarts, OneCopyRunsAndTheOtherShowsItsWindowAndEnds) {
    struct Case {
        const char* name;
        bool runtimeFolder;
        // Where the lock is, beside the socket.
        std::filesystem::path folder;
    };
    for (const Case& c : {Case{"runtime folder", true, "run/Tarn"},
                          Case{"no runtime folder: the data folder", false, "DATA/Tarn"}}) {
        SCOPED_TRACE(c.name);
        TempDir home;
        Environment env(home.path());
        if (!c.runtimeFolder) env.unset("XDG_RUNTIME_DIR");
        const std::string device = "--device=" + (home.path() / "no-device").string();
        const std::array<std::filesystem::path, 2> errors{home.path() / "errors-0.txt",
                                                          home.path() / "errors-1.txt"};
        StartedCopies copies;
        for (size_t i = 0; i < 2; ++i) {
            copies.pids[i] = spawn({TARN_APP_PROGRAM, device}, env, errors[i].c_str());
            ASSERT_GT(copies.pids[i], 0);
        }

        // Past the second copy's own wait for an answer.
        size_t ended = 0;
        int status = -1;
        ASSERT_TRUE(waitFor(
            [&] {
                for (ended = 0; ended < 2; ++ended)
                    if (::waitpid(copies.pids[ended], &status, WNOHANG) == copies.pids[ended])
                        return true;
                return false;
            },
            120s));
        copies.pids[ended] = -1;
        // 0 only once the running copy has answered that it shows its window.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(errors[ended]);
        EXPECT_EQ(fileText(errors[ended]), "");
        EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / c.folder / "tarn.lock"));

        const pid_t running = copies.pids[1 - ended];
        const auto toolErrors = home.path() / "tool-errors.txt";
        EXPECT_EQ(exitStatus(spawn({TARN_TOOL_PROGRAM, "set", "single.copy", "kept"}, env,
                                   toolErrors.c_str(), "/dev/null")),
                  0)
            << fileText(toolErrors);
        EXPECT_EQ(::waitpid(running, nullptr, WNOHANG), 0);
        ::kill(running, SIGTERM);
        EXPECT_EQ(exitStatus(running), 0);
        copies.pids[1 - ended] = -1;
        EXPECT_NE(fileText(home.path() / "DATA/Tarn/pushed-values.json").find("\"single.copy\""),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace tarn
