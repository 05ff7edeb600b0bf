// The `tarn` tool against the running app: the built programs, a private
// runtime folder, no device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace tarn {
namespace {

using namespace std::chrono_literals;

class Environment {
public:
    explicit Environment(const std::filesystem::path& home) {
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text = *entry;
            if (text.starts_with("XCTestConfigurationFilePath=") || text.starts_with("XDG_") ||
                text.starts_with("TARN_DEVICE=") || text.starts_with("QT_QPA_PLATFORM=") ||
                text.starts_with("ASAN_OPTIONS="))
                continue;
            variables_.emplace_back(text);
        }
        variables_.push_back("QT_QPA_PLATFORM=offscreen");
        variables_.push_back("ASAN_OPTIONS=detect_leaks=0");
        for (const char* folder : {"CONFIG", "DATA", "STATE"})
            variables_.push_back(std::string("XDG_") + folder +
                                 "_HOME=" + (home / folder).string());
        variables_.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        for (auto& v : variables_) pointers_.push_back(v.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> variables_;
    std::vector<char*> pointers_;
};

pid_t spawn(std::vector<std::string> arguments, Environment& env, const char* errors = nullptr) {
    std::vector<char*> args;
    for (auto& a : arguments) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors)
        posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.get());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(TarnTool, PingsTheRunningAppAndSaysWhenThereIsNone) {
    TempDir home;
    Environment env(home.path());
    const std::string errors = (home.path() / "errors.txt").string();
    auto ping = [&] { return exitStatus(spawn({TARN_TOOL_PROGRAM, "ping"}, env, errors.c_str())); };

    const pid_t app =
        spawn({TARN_APP_PROGRAM, "--device=" + (home.path() / "no-device").string()}, env);
    ASSERT_GT(app, 0);
    int status = 1;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         status != 0 && std::chrono::steady_clock::now() < deadline;) {
        status = ping();
        if (status != 0) std::this_thread::sleep_for(100ms);
    }
    ::kill(app, SIGTERM);
    EXPECT_EQ(exitStatus(app), 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "run" / "Tarn" / "tarn.sock"));

    EXPECT_EQ(ping(), 1);
    std::stringstream said;
    said << std::ifstream(errors).rdbuf();
    EXPECT_EQ(said.str(), "tarn: Tarn is not running\n");
}

}  // namespace
}  // namespace tarn
