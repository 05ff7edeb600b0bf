// The `tarn` tool against the running app: the built programs, a private
// runtime folder, no device.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "support/temp_dir.h"
#include "tarn/build_constants.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Pings until the app answers, ends the app, then pings once more for the refusal. The app and the
// tool run with the same env, and each ping writes to the same two files.
TEST(TarnTool, PingsTheRunningAppAndSaysWhenThereIsNone) {
    TempDir home;
    Environment env(home.path());
    const std::string errors = (home.path() / "errors.txt").string();
    const auto output = home.path() / "output.txt";
    auto ping = [&] {
        return exitStatus(spawn({TARN_TOOL_PROGRAM, "ping"}, env, errors.c_str(), output.c_str()));
    };

    const pid_t app =
        spawn({TARN_APP_PROGRAM, "--device=" + (home.path() / "no-device").string()}, env);
    ASSERT_GT(app, 0);
    int status = 1;
    // The app needs time to come up, so a failed ping is repeated after 100 ms, for up to 60
    // seconds. Starting status at 1 lets the loop begin, and it ends holding the last ping's
    // result.
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         status != 0 && std::chrono::steady_clock::now() < deadline;) {
        status = ping();
        if (status != 0) std::this_thread::sleep_for(100ms);
    }
    ::kill(app, SIGTERM);
    // The app is waited for before the socket check and the last ping, so neither can meet a copy
    // that is still shutting down.
    EXPECT_EQ(exitStatus(app), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileText(output), "Tarn is running\n");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "run" / "Tarn" / "tarn.sock"));

    EXPECT_EQ(ping(), 1);
    // Pings made before the app was up may have failed into this file too, so the exact match
    // needs the last run to have started it afresh.
    std::stringstream said;
    said << std::ifstream(errors).rdbuf();
    EXPECT_EQ(said.str(), "tarn: Tarn is not running\n");
}

TEST(TarnTool, PrintsItsCommandsAndVersionWithoutTheApp) {
    TempDir home;
    Environment env(home.path());
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // its first line
        std::string errors = "";  // their first line
    };
    // Help and version exit with 0 and write to output; a command line that is not understood
    // exits with 2, leaves output empty and complains on errors.
    const Case cases[] = {
        {{"--help"}, 0, "usage: tarn <command> [<arguments>]"},
        {{"help"}, 0, "usage: tarn <command> [<arguments>]"},
        {{"-h"}, 0, "usage: tarn <command> [<arguments>]"},
        {{"--version"}, 0, std::string("tarn ") + build_constants::kVersion},
        {{"version"}, 0, std::string("tarn ") + build_constants::kVersion},
        {{"--helpme"}, 2, "", "tarn: unknown command --helpme"},
        {{"screen", "frob"},
         2,
         "",
         "tarn: screen has no command frob; it has list, check, cells, show"},
    };
    const auto out = home.path() / "out.txt";
    const auto err = home.path() / "err.txt";
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), TARN_TOOL_PROGRAM);
        EXPECT_EQ(exitStatus(spawn(arguments, env, err.c_str(), out.c_str())), c.status)
            << c.arguments[0];
        const std::string output = fileText(out);
        // Without a newline, find gives npos and substr keeps the whole text, so an empty file
        // equals an expected "".
        EXPECT_EQ(output.substr(0, output.find('\n')), c.output) << c.arguments[0];
        const std::string errors = fileText(err);
        EXPECT_EQ(errors.substr(0, errors.find('\n')), c.errors) << c.arguments[0];
        // A wrong command line is followed by the usage.
        EXPECT_EQ(errors.find("\nusage: tarn ") != std::string::npos, c.status == 2) << errors;
    }
}

}  // namespace
}  // namespace tarn
