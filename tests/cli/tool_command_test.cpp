/*
 * Feeds lists of command-line words and a base directory to parseToolArguments and checks which of
 * three results comes back: a Request, a ToolUsageError with its message, or a ToolInfo with its
 * text. Each test walks a table of cases and tells the rows apart in failure output by their
 * arguments or expected message. The parser is called directly, so these tests send nothing.
 * Relative paths are resolved against the directory passed in, which keeps the results independent
 * of where the tests run.
 */
#include "tarn/tool_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tarn/build_constants.h"

namespace tarn {
namespace {

using NotifyChannel::Request;

// One row of the request table. Request is compared as a whole, so a value left off the end of its
// initializer is checked too: it must keep its default.
struct ToolCase {
    std::vector<std::string> arguments;
    std::optional<Request> request;  // none: a usage error
};

TEST(TarnTool, TurnsItsArgumentsIntoOneRequest) {
    // Words after notify are joined with single spaces, and the time is 5 when --seconds is not
    // given. A relative path is joined to /home/u and normalized with its trailing slash kept, so
    // ../shots/ becomes /home/shots/. That holds for snapshot, screen check and screen cells;
    // screen show passes its argument on unchanged. Command names are case-sensitive.
    const ToolCase cases[] = {
        {{"ping"}, Request{"ping", "", 0}},
        {{"notify", "Build", "done"}, Request{"notify", "Build done", 5}},
        {{"notify", "--seconds", "2.5", "hi"}, Request{"notify", "hi", 2.5}},
        {{"notify", "hi", "--seconds", "soon"}, std::nullopt},
        {{"notify", "--seconds", "3"}, std::nullopt},
        {{"snapshot"}, Request{"snapshot", "", 0}},
        {{"snapshot", "shot.png"}, Request{"snapshot", "/home/u/shot.png", 0}},
        {{"snapshot", "../shots/"}, Request{"snapshot", "/home/shots/", 0}},
        {{"snapshot", "/tmp/a.png"}, Request{"snapshot", "/tmp/a.png", 0}},
        {{"set", "build.status", "passing", "now"},
         Request{"set", "passing now", 0, "build.status"}},
        {{"set", "build.status"}, std::nullopt},
        {{"screen", "show", "Stocks"}, Request{"screen.show", "Stocks", 0}},
        {{"screen.show", "weather.json"}, Request{"screen.show", "weather.json", 0}},
        {{"screen", "check", "w.json"}, Request{"screen.check", "/home/u/w.json", 0}},
        {{"screen", "cells", "/s/w.json"}, Request{"screen.cells", "/s/w.json", 0}},
        {{"screen", "list"}, Request{"screen.list", "", 0}},
        {{"screen", "list", "all"}, std::nullopt},
        {{"debug", "ax", "Finder", "Close"}, Request{"debug.ax", "Finder", 0, "Close"}},
        {{"debug", "ax", "Finder"}, Request{"debug.ax", "Finder", 0}},
        {{"Ping"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parseToolArguments(c.arguments, "/home/u");
        std::string line;
        for (const auto& a : c.arguments) line += a + " ";
        if (c.request) {
            // ASSERT here, because std::get throws when the variant holds another type. It ends
            // the whole test, so later rows do not run, while a failed EXPECT lets the loop go on.
            ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << line;
            EXPECT_EQ(std::get<Request>(parsed), *c.request) << line;
        } else {
            EXPECT_TRUE(std::holds_alternative<ToolUsageError>(parsed)) << line;
        }
    }
}

TEST(TarnTool, SaysAWrongCommandLineAsItWasTyped) {
    struct ErrorCase {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The dotted and spaced spellings give the same message, always worded with a space:
    // screen.frob and screen frob both report that screen has no command frob. The group is
    // matched whole, so screens is an unknown command rather than a wrong use of screen.
    const ErrorCase cases[] = {
        {{"frob"}, "unknown command frob"},
        {{"screen"}, "screen needs a command; it has list, check, cells, show"},
        {{"screen."}, "screen needs a command; it has list, check, cells, show"},
        {{"screen", "frob"}, "screen has no command frob; it has list, check, cells, show"},
        {{"screen.frob", "x"}, "screen has no command frob; it has list, check, cells, show"},
        {{"screens", "list"}, "unknown command screens"},
        {{"debug"}, "debug needs a command; it has ax"},
        {{"debug", "frob"}, "debug has no command frob; it has ax"},
        {{"screen", "check"}, "screen check takes one argument"},
        {{"screen.cells", "a.json", "b.json"}, "screen cells takes one argument"},
        {{"screen", "list", "all"}, "screen list takes no arguments"},
        {{"ping", "me"}, "ping takes no arguments"},
        {{"snapshot", "a.png", "b.png"}, "snapshot takes at most one argument"},
        {{"debug", "ax"}, "debug ax takes one or two arguments"},
        {{"version", "2"}, "unknown command version"},
    };
    for (const auto& c : cases) {
        auto parsed = parseToolArguments(c.arguments, "/home/u");
        ASSERT_TRUE(std::holds_alternative<ToolUsageError>(parsed)) << c.message;
        EXPECT_EQ(std::get<ToolUsageError>(parsed).message, c.message);
    }
}

TEST(TarnTool, AnswersHelpAndVersionItself) {
    struct InfoCase {
        std::vector<std::string> arguments;
        std::string text;
    };
    const InfoCase cases[] = {
        {{"--help"}, toolUsage},
        {{"help"}, toolUsage},
        {{"-h"}, toolUsage},
        {{"--version"}, std::string("tarn ") + build_constants::kVersion + "\n"},
        {{"version"}, std::string("tarn ") + build_constants::kVersion + "\n"},
    };
    for (const auto& c : cases) {
        auto parsed = parseToolArguments(c.arguments, "/home/u");
        ASSERT_TRUE(std::holds_alternative<ToolInfo>(parsed)) << c.arguments[0];
        EXPECT_EQ(std::get<ToolInfo>(parsed).text, c.text);
    }
    // One line for each command the tool sends, and for the two it answers.
    const std::string usage = toolUsage;
    // The newline put in front means a command counts only at the start of a line, indented by two
    // spaces, and not where another line's description mentions it.
    for (const char* command :
         {"  ping ", "  notify ", "  snapshot ", "  set ", "  screen show ", "  screen check ",
          "  screen cells ", "  screen list ", "  debug ax ", "  help ", "  version "})
        EXPECT_NE(usage.find(std::string("\n") + command), std::string::npos) << command;
    // The eleven entries found above account for eleven newlines, one before each. The twelfth
    // leaves room for one more line, so adding a command means changing both the list and this
    // number.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 12);
    // Each of the two says the other spellings it takes.
    EXPECT_NE(usage.find("(also -h, --help)"), std::string::npos);
    EXPECT_NE(usage.find("(also --version)"), std::string::npos);
    // Anything after them is a request like any other.
    EXPECT_TRUE(std::holds_alternative<ToolUsageError>(parseToolArguments({"help", "me"}, "/")));
}

}  // namespace
}  // namespace tarn
