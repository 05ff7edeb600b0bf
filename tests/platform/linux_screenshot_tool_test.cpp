/*
 * Checks which programs the screenshot tool starts, with which arguments, and how it chains them.
 * PATH points at a temporary folder, so a test decides what is installed by putting stub programs
 * there. Processes are faked: each start is recorded, and the test ends it by hand with a chosen
 * result, which makes the tool take its next step or report an outcome. The last test reads the
 * pictures folder from a user-dirs.dirs file.
 */
#include "platform/linux/linux_screenshot_tool.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/files.h"
#include "support/fake_process_runner.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using Arguments = std::vector<std::string>;

class LinuxScreenshotToolTest : public ::testing::Test {
protected:
    // The old PATH is copied into a string before setenv() runs, because the pointer from getenv()
    // may not stay valid after the variable changes.
    LinuxScreenshotToolTest() : savedPath_(::getenv("PATH")) {
        ::setenv("PATH", dir.path().c_str(), 1);
    }
    // The environment belongs to the whole process, so later tests need the old PATH back.
    ~LinuxScreenshotToolTest() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    // Mode 0755 matters because a search of PATH looks for executables. The script's content does
    // not, as the fake runner never executes it.
    void install(const std::string& program) {
        auto path = dir.path() / program;
        ASSERT_TRUE(files::writeAtomically(path, "#!/bin/sh\n", 0755).ok());
    }
    // Starts a capture; the outcome lands in `outcome`.
    void capture(ScreenshotMode mode, std::optional<std::string> file = std::nullopt) {
        // Clears the outcome of an earlier capture, so that it cannot pass for this one's.
        outcome.reset();
        handle = tool.capture({mode, std::move(file)},
                              [this](ScreenshotTool::Outcome o) { outcome = o; });
    }

    TempDir dir;
    FakeProcessRunner processes;
    LinuxScreenshotTool tool{processes, nullptr};
    TaskHandle handle;
    std::optional<ScreenshotTool::Outcome> outcome;

private:
    std::string savedPath_;
};

TEST_F(LinuxScreenshotToolTest, WithoutAToolFailsNamingTheProgramsToInstall) {
    capture(ScreenshotMode::selection);
    // The failure is told without any process having been started or ended.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tool, "gnome-screenshot or grim");
    ASSERT_TRUE(outcome->launchError);
    EXPECT_EQ(outcome->launchError->reason(), "No such file or directory");
    EXPECT_TRUE(processes.runs.empty());
}

TEST_F(LinuxScreenshotToolTest, GnomeScreenshotGetsTheMatchingOptions) {
    install("gnome-screenshot");
    install("grim");  // gnome-screenshot comes first
    // The mode picks -a, -w or nothing, and the target picks -f with the path or -c for the
    // clipboard. A path with a space stays one argument.
    const std::pair<ScreenshotRequest, Arguments> cases[] = {
        {{ScreenshotMode::selection, "/p/Screenshot a.png"}, {"-a", "-f", "/p/Screenshot a.png"}},
        {{ScreenshotMode::window, std::nullopt}, {"-w", "-c"}},
        {{ScreenshotMode::fullScreen, "/p/s.png"}, {"-f", "/p/s.png"}},
        {{ScreenshotMode::fullScreen, std::nullopt}, {"-c"}},
    };
    for (const auto& [given, expected] : cases) {
        capture(given.mode, given.file);
        // The earlier runs are left unfinished, so the last one recorded belongs to this capture.
        EXPECT_EQ(processes.runs.back().request.program, "gnome-screenshot");
        EXPECT_EQ(processes.runs.back().request.arguments, expected) << given.file.value_or("-");
    }
    // A non-zero exit is still an outcome, one that carries the tool's own error output.
    processes.finishLast(FakeProcessRunner::exited(1, "", "cancelled\n"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tool, "gnome-screenshot");
    EXPECT_EQ(outcome->result.errorOutput, "cancelled\n");
}

TEST_F(LinuxScreenshotToolTest, GrimTakesTheAreaSlurpPicks) {
    install("grim");
    capture(ScreenshotMode::selection, "/p/s.png");
    ASSERT_EQ(processes.runs.back().request.program, "slurp");
    // slurp ends its line with a newline, which must be gone before the text becomes grim's -g
    // argument.
    processes.finishLast(FakeProcessRunner::exited(0, "10,20 300x200\n"));
    EXPECT_EQ(processes.runs.back().request.program, "grim");
    EXPECT_EQ(processes.runs.back().request.arguments,
              (Arguments{"-g", "10,20 300x200", "/p/s.png"}));
    // slurp's success is only the first step; the outcome waits for grim.
    EXPECT_FALSE(outcome);
    processes.finishLast(FakeProcessRunner::exited(0));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->result.succeeded());

    // Picking cancelled: slurp's failure ends it.
    capture(ScreenshotMode::window);
    processes.finishLast(FakeProcessRunner::exited(1, "", "selection cancelled\n"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tool, "slurp");
    // slurp and grim from the first capture and slurp from the second: no grim followed the
    // cancelled pick.
    EXPECT_EQ(processes.runs.size(), 3u);
}

TEST_F(LinuxScreenshotToolTest, GrimToTheClipboardHandsTheImageToWlCopy) {
    install("grim");
    capture(ScreenshotMode::fullScreen);
    // With "-" grim writes the image to standard output, where the tool can collect it.
    EXPECT_EQ(processes.runs.back().request.arguments, Arguments{"-"});
    processes.finishLast(FakeProcessRunner::exited(0, "\x89PNG..."));
    // wl-copy is launched, not run, so it appears in a separate list. The image reaches it on
    // standard input.
    ASSERT_EQ(processes.launched.size(), 1u);
    EXPECT_EQ(processes.launched[0].request.program, "wl-copy");
    EXPECT_EQ(processes.launched[0].request.input, "\x89PNG...");
    EXPECT_FALSE(outcome);
    processes.launched[0].ended(FakeProcessRunner::exited(0));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tool, "wl-copy");

    // With wl-copy missing, grim still succeeds and the outcome carries the launch error of the
    // second step.
    processes.missing.insert("wl-copy");
    capture(ScreenshotMode::fullScreen);
    processes.finishLast(FakeProcessRunner::exited(0, "png"));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->launchError);
    EXPECT_EQ(outcome->launchError->program, "wl-copy");
}

TEST_F(LinuxScreenshotToolTest, CancellingStopsTheStepUnderWay) {
    install("grim");
    capture(ScreenshotMode::selection, "/p/s.png");
    handle.cancel();
    EXPECT_TRUE(processes.runs.back().cancelled);
    // Even if slurp still ends well after the cancel, grim must not start: the count stays at 1.
    processes.finishLast(FakeProcessRunner::exited(0, "1,1 1x1"));
    EXPECT_EQ(processes.runs.size(), 1u);
    EXPECT_FALSE(outcome);
}

TEST_F(LinuxScreenshotToolTest, SavedLocationIsThePicturesFolder) {
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // There is no user-dirs.dirs in the folder yet.
    EXPECT_EQ(tool.savedLocation(), std::nullopt);
    // A leading $HOME is shown as "~" and an absolute path stays as it is. An entry that is just
    // the home folder counts as no pictures folder.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "~/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", std::nullopt},
        {"# nothing\n", std::nullopt},
    };
    for (const auto& [text, location] : cases) {
        ASSERT_TRUE(files::writeAtomically(dir.path() / "user-dirs.dirs", text).ok());
        EXPECT_EQ(tool.savedLocation(), location) << text;
    }
}

}  // namespace
}  // namespace tarn
