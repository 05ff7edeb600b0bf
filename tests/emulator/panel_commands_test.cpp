/*
 * Checks typed panel commands in two stages: PanelCommand::parse turns a line into a command or an
 * error text, and runPanelCommand carries the command out on a running PtyEmulator or says why it
 * cannot. Parsing needs only the line and the panel size, so its cases are a plain table. Running
 * depends on whether the device is plugged in and whether the app has the line open, so those
 * checks go through the states in order.
 */
#include "emulator/panel_commands.h"

#include <gtest/gtest.h>

#include "emulator/pty_emulator.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

struct ParseCase {
    std::string_view line;
    std::optional<PanelCommand> command;  // none for a blank line
    std::string_view error;               // empty when it parses
};

// The panel is 480 by 320, so 479 and 319 are the last accepted coordinates and 480 is refused.
// Extra spaces, tabs and a trailing carriage return are ignored, the command word is
// case-sensitive, and an error quotes the words as typed.
const ParseCase kCases[] = {
    {"tap 0 0", PanelCommand{PanelCommand::Tap{0, 0}}, ""},
    {"  tap\t479 319 \r", PanelCommand{PanelCommand::Tap{479, 319}}, ""},
    {"swipe left", PanelCommand{PanelCommand::Swipe{SwipeDirection::left}}, ""},
    {"swipe down", PanelCommand{PanelCommand::Swipe{SwipeDirection::down}}, ""},
    {"button 65535", PanelCommand{PanelCommand::Button{65535}}, ""},
    {"unplug", PanelCommand{PanelCommand::Unplug{}}, ""},
    {"plug", PanelCommand{PanelCommand::Plug{}}, ""},
    {"", std::nullopt, ""},
    {"   ", std::nullopt, ""},
    {"tap 480 0", std::nullopt, "tap needs X from 0 to 479 and Y from 0 to 319, not \"480\" \"0\""},
    {"tap -1 5", std::nullopt, "tap needs X from 0 to 479 and Y from 0 to 319, not \"-1\" \"5\""},
    {"tap 1x 5", std::nullopt, "tap needs X from 0 to 479 and Y from 0 to 319, not \"1x\" \"5\""},
    {"tap 10", std::nullopt, "tap takes a point: tap X Y"},
    {"swipe sideways", std::nullopt, "swipe goes left, right, up or down, not \"sideways\""},
    {"swipe", std::nullopt, "swipe takes a direction: left, right, up or down"},
    {"button 65536", std::nullopt, "button needs a number from 0 to 65535, not \"65536\""},
    {"plug now", std::nullopt, "plug takes nothing"},
    {"Tap 1 2", std::nullopt,
     "unknown command \"Tap\"; try tap X Y, swipe left|right|up|down, button N, unplug or plug"},
};

TEST(PanelCommand, ReadsTheTypedLineOrSaysWhatIsWrong) {
    for (const auto& c : kCases) {
        auto parsed = PanelCommand::parse(c.line, 480, 320);
        // A blank line is not an error: parse succeeds with an empty optional, so the success of
        // parsing and the presence of a command are separate results.
        if (c.error.empty()) {
            ASSERT_TRUE(parsed) << c.line << ": " << parsed.error();
            EXPECT_EQ(*parsed, c.command) << c.line;
        } else {
            ASSERT_FALSE(parsed) << c.line;
            EXPECT_EQ(parsed.error(), c.error) << c.line;
        }
    }
}

// Touches need the app on the line; plugging follows the cable's state.
TEST(PanelCommand, RunsOnlyWhatTheDeviceCanDoNow) {
    TempDir dir;
    const std::string link = (dir.path() / "device").string();
    auto emulator = PtyEmulator::start(link);
    ASSERT_TRUE(emulator) << emulator.error();
    auto run = [&](std::string_view line) -> std::string {
        auto command = PanelCommand::parse(line, 480, 320);
        EXPECT_TRUE(command && *command) << line;
        auto result = runPanelCommand(**emulator, **command);
        return result ? "ok" : result.error();
    };
    EXPECT_EQ(run("tap 10 10"),
              "the app does not have the line open; start it with --device " + link);
    EXPECT_EQ(run("plug"), "the device is already plugged in");
    EXPECT_EQ(run("unplug"), "ok");
    EXPECT_FALSE((*emulator)->plugged());
    // No app has opened the line here either, but the unplugged state is reported first.
    EXPECT_EQ(run("swipe left"), "the device is unplugged; type plug first");
    EXPECT_EQ(run("unplug"), "the device is already unplugged");
    EXPECT_EQ(run("plug"), "ok");
    EXPECT_TRUE((*emulator)->plugged());
    // The refused tap and swipe must not have reached the device, so its record of sent frames is
    // still empty.
    EXPECT_TRUE((*emulator)->call([](EmulatedDevice& device) { return device.sent().empty(); }));
}

}  // namespace
}  // namespace tarn
