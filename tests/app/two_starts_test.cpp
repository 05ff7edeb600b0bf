// Two starts of the real program on the same files at the same moment, as a
// double click, a second session, su or cron make: one copy runs, the other
// has it show its window and ends, and what `tarn set` confirmed is kept
// when the copy that ran quits. Where no lock can be had the program does
// not start, and says why in a window too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "program_runner.h"
#include "support/locked_folder.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Past a waiting copy's own 60 seconds for an answer.
constexpr auto kEndLimit = 150s;

bool running(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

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

struct TwoStartsCase {
    const char* name;
    // Each copy's runtime folder under the home, or none.
    std::array<std::optional<const char*>, 2> runtime;
    // What is put where the lock used to be, in run/Tarn; none for nothing.
    std::function<void(const fs::path& oldPlace)> obstacle;
    // Whether the running copy can serve its socket there: without it the
    // other copy waits for an answer, says so and ends.
    bool socketUp = true;
};

std::vector<TwoStartsCase> twoStartsCases() {
    std::vector<TwoStartsCase> cases{
        {"one runtime folder", {"run", "run"}, {}},
        {"no runtime folder", {std::nullopt, std::nullopt}, {}},
        {"two runtime folders", {"run", "run2"}, {}},
        {"one from a session, one without one, as su or cron start", {"run", std::nullopt}, {}},
        {"a FIFO at the old lock's place",
         {"run", "run2"},
         [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"a folder at the old lock's place",
         {"run", "run"},
         [](const fs::path& lock) { fs::create_directories(lock); }},
        {"a link at the old lock's place",
         {"run", "run"},
         [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "elsewhere", lock); }},
        // A user's own folder is made writable again for the socket; root's
        // is made immutable, and its socket cannot come up.
        {"a runtime folder that cannot be written",
         {"run", "run"},
         [](const fs::path& lock) { ASSERT_TRUE(lockFolder(lock.parent_path(), true)); },
         ::geteuid() != 0},
    };
    // Only root can give a file or folder away.
    if (::geteuid() == 0) {
        cases.push_back({"another user's file at the old lock's place",
                         {"run", "run"},
                         [](const fs::path& lock) {
                             std::ofstream(lock) << "";
                             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
                         }});
        cases.push_back({"a runtime folder of another user's",
                         {"run", "run"},
                         [](const fs::path& lock) {
                             ASSERT_EQ(::chown(lock.parent_path().c_str(), 65534, 65534), 0);
                         },
                         false});
    }
    return cases;
}

// One case's two copies, each with its own environment.
class TwoStarts {
public:
    explicit TwoStarts(const TwoStartsCase& c) : case_(c) {
        for (size_t i = 0; i < 2; ++i) {
            envs_[i] = std::make_unique<Environment>(home_.path());
            if (c.runtime[i])
                envs_[i]->set("XDG_RUNTIME_DIR", (home_.path() / *c.runtime[i]).string());
            else
                envs_[i]->unset("XDG_RUNTIME_DIR");
        }
        const fs::path oldPlace = home_.path() / "run" / "Tarn" / "tarn.lock";
        fs::create_directories(oldPlace.parent_path());
        fs::permissions(oldPlace.parent_path(), fs::perms::owner_all);
        if (c.obstacle) c.obstacle(oldPlace);
        const std::string device = "--device=" + (home_.path() / "no-device").string();
        for (size_t i = 0; i < 2; ++i) {
            copies_.pids[i] = spawn({TARN_APP_PROGRAM, device}, *envs_[i], errors(i).c_str());
            EXPECT_GT(copies_.pids[i], 0);
        }
    }
    ~TwoStarts() { lockFolder(home_.path() / "run" / "Tarn", false); }

    void check() {
        SCOPED_TRACE(case_.name);
        size_t ended = 0;
        int status = -1;
        ASSERT_TRUE(waitFor(
            [&] {
                for (ended = 0; ended < 2; ++ended)
                    if (::waitpid(copies_.pids[ended], &status, WNOHANG) == copies_.pids[ended])
                        return true;
                return false;
            },
            kEndLimit));
        copies_.pids[ended] = -1;
        const size_t ran = 1 - ended;
        const pid_t running = copies_.pids[ran];
        ASSERT_TRUE(WIFEXITED(status));
        if (case_.socketUp) {
            // 0 only once the running copy has answered that it shows its window.
            EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(errors(ended));
            EXPECT_EQ(fileText(errors(ended)), "");
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(fileText(errors(ended))
                          .find("Tarn is already running but did not answer "
                                "within 60 seconds"),
                      std::string::npos)
                << fileText(errors(ended));
        }
        for (const char* folder : {"DATA/Tarn", "CONFIG/Tarn"})
            EXPECT_TRUE(fs::is_regular_file(home_.path() / folder / "tarn.lock")) << folder;
        EXPECT_TRUE(tarn::running(running));

        if (case_.socketUp) {
            const auto toolErrors = home_.path() / "tool-errors.txt";
            EXPECT_EQ(exitStatus(spawn({TARN_TOOL_PROGRAM, "set", "single.copy", "kept"},
                                       *envs_[ran], toolErrors.c_str(), "/dev/null")),
                      0)
                << fileText(toolErrors);
        }
        ::kill(running, SIGTERM);
        EXPECT_EQ(exitStatus(running), 0) << fileText(errors(ran));
        copies_.pids[ran] = -1;
        if (case_.socketUp) {
            EXPECT_NE(
                fileText(home_.path() / "DATA/Tarn/pushed-values.json").find("\"single.copy\""),
                std::string::npos);
        }
    }

private:
    fs::path errors(size_t i) const {
        return home_.path() / ("errors-" + std::to_string(i) + ".txt");
    }

    TwoStartsCase case_;
    TempDir home_;
    std::array<std::unique_ptr<Environment>, 2> envs_;
    StartedCopies copies_;
};

TEST(TwoStarts, OnTheSameFilesOneCopyRunsAndTheOtherShowsItsWindowAndEnds) {
    // The copies that wait out their minute wait alongside the others.
    std::vector<std::unique_ptr<TwoStarts>> waiting;
    for (const TwoStartsCase& c : twoStartsCases())
        if (!c.socketUp) waiting.push_back(std::make_unique<TwoStarts>(c));
    for (const TwoStartsCase& c : twoStartsCases())
        if (c.socketUp) TwoStarts(c).check();
    for (auto& starts : waiting) starts->check();
}

// What stands where the lock goes, and why the start says it cannot have it.
struct NoLockCase {
    const char* name;
    std::function<void(const fs::path& home)> place;
    std::function<std::string(const fs::path& home)> why;
};

std::vector<NoLockCase> noLockCases() {
    auto lockIn = [](const char* folder) {
        return [=](const fs::path& home) {
            const fs::path lock = home / folder / "Tarn" / "tarn.lock";
            fs::create_directories(lock.parent_path());
            return lock;
        };
    };
    const auto data = lockIn("DATA"), config = lockIn("CONFIG");
    std::vector<NoLockCase> cases{
        {"a FIFO in the data folder",
         [=](const fs::path& home) { ASSERT_EQ(::mkfifo(data(home).c_str(), 0600), 0); },
         [=](const fs::path& home) { return data(home).string() + " is not a file"; }},
        {"a folder in the settings folder",
         [=](const fs::path& home) { fs::create_directories(config(home)); },
         [=](const fs::path& home) {
             return "cannot open " + config(home).string() + ": Is a directory";
         }},
        {"a link in the data folder",
         [=](const fs::path& home) { fs::create_symlink(home / "elsewhere", data(home)); },
         [=](const fs::path& home) {
             return "cannot open " + data(home).string() + ": Too many levels of symbolic links";
         }},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's file in the data folder",
                         [=](const fs::path& home) {
                             std::ofstream(data(home)) << "";
                             ASSERT_EQ(::chown(data(home).c_str(), 65534, 65534), 0);
                         },
                         [=](const fs::path& home) {
                             return data(home).string() + " belongs to another user";
                         }});
        cases.push_back(
            {"a settings folder of another user's",
             [=](const fs::path& home) {
                 ASSERT_EQ(::chown(config(home).parent_path().c_str(), 65534, 65534), 0);
             },
             [=](const fs::path& home) {
                 return config(home).parent_path().string() + " belongs to another user";
             }});
    } else {
        cases.push_back({"a data folder that cannot be written",
                         [=](const fs::path& home) {
                             fs::permissions(data(home).parent_path(),
                                             fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         [=](const fs::path& home) {
                             return "cannot open " + data(home).string() + ": Permission denied";
                         }});
    }
    return cases;
}

std::string refusal(const std::string& why) {
    return "Tarn does not start, as it cannot lock its files: " + why + "\n";
}

// And it opens nothing of the user's: it never got to choose to run.
TEST(TwoStarts, WhereNoLockCanBeHadTheProgramDoesNotStartAndSaysWhy) {
    for (const NoLockCase& c : noLockCases()) {
        SCOPED_TRACE(c.name);
        TempDir home;
        Environment env(home.path());
        c.place(home.path());
        const auto errors = home.path() / "errors.txt";
        EXPECT_EQ(
            exitStatus(spawn({TARN_APP_PROGRAM, "--device=" + (home.path() / "none").string()}, env,
                             errors.c_str())),
            1);
        EXPECT_EQ(fileText(errors), refusal(c.why(home.path())));
        EXPECT_FALSE(fs::exists(home.path() / "CONFIG/Tarn/settings.json"));
        EXPECT_FALSE(fs::exists(home.path() / "STATE"));
        EXPECT_FALSE(fs::exists(home.path() / "run" / "Tarn"));
        std::error_code ec;
        fs::permissions(home.path() / "DATA/Tarn", fs::perms::owner_all, ec);
    }
}

// A start from the desktop has no terminal: the refusal is a window, which
// stays until the person closes it.
TEST(TwoStarts, ARefusedStartSaysWhyInAWindow) {
    Xvfb xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    Environment env(home.path());
    env.set("DISPLAY", xvfb.display());
    env.set("QT_QPA_PLATFORM", "xcb");
    auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/bin/xdotool");
        const auto out = home.path() / "xdotool.txt";
        return exitStatus(spawn(std::move(arguments), env, out.c_str(), out.c_str()));
    };
    auto windowOf = [&](pid_t pid) -> std::optional<std::string> {
        if (xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                     "^Tarn$"}) != 0)
            return std::nullopt;
        const std::string found = fileText(home.path() / "xdotool.txt");
        return found.substr(0, found.find('\n'));
    };
    // Closed as a person would: Escape in the focused window.
    auto close = [&](const std::string& window) {
        return xdotool({"windowfocus", "--sync", window}) == 0 && xdotool({"key", "Escape"}) == 0;
    };

    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(const fs::path& home)> arrange;
        std::string message;
    };
    const fs::path dataLock = home.path() / "DATA/Tarn/tarn.lock";
    const Case cases[] = {
        {"no lock can be had",
         [&](const fs::path&) {
             fs::create_directories(dataLock);
             return std::shared_ptr<void>(nullptr, [&](void*) { fs::remove(dataLock); });
         },
         refusal("cannot open " + dataLock.string() + ": Is a directory")},
        // The lock held by a copy that does not answer.
        {"the running copy does not answer",
         [&](const fs::path&) {
             fs::create_directories(dataLock.parent_path());
             const int fd = ::open(dataLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
             return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
         },
         "Tarn is already running but did not answer within 60 seconds (its socket did not "
         "come up); this copy does not start\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto held = c.arrange(home.path());
        const auto errors = home.path() / "errors.txt";
        const pid_t start = spawn({TARN_APP_PROGRAM, "--device=" + (home.path() / "none").string()},
                                  env, errors.c_str());
        StartedCopies copies;
        copies.pids[0] = start;
        std::optional<std::string> window;
        ASSERT_TRUE(waitFor([&] { return (window = windowOf(start)).has_value(); }, kEndLimit))
            << fileText(errors);
        EXPECT_EQ(fileText(errors), c.message);
        EXPECT_TRUE(running(start)) << "it waits for the person";
        ASSERT_TRUE(close(*window)) << fileText(home.path() / "xdotool.txt");
        EXPECT_EQ(exitStatus(start), 1);
        copies.pids[0] = -1;
    }
}

}  // namespace
}  // namespace tarn
