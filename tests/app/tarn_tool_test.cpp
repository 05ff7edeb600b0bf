// The `tarn` tool against the running app: the built programs, a private
// runtime folder, no device.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "program_runner.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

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
