#pragma once
// Carries out the macro actions that happen on the computer rather than on the
// device: opening an app or a URL, running a Shortcut, taking a screenshot.
// Every failure comes back as one plain sentence for the user; nothing throws
// or retries. Programs run off the main thread and their results come back on
// it; several runs may be under way at once. Runs still going when the runner
// is destroyed are stopped and their callbacks dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "macros/macro_action.h"
#include "platform/process_runner.h"
#include "platform/screenshot_tool.h"
#include "platform/workspace.h"

namespace tarn {

class DesktopActionRunner {
public:
    // What a program printed, and the failure sentence unless it exited with status 0.
    struct ProcessOutput {
        std::string output;
        std::optional<std::string> failure;
    };
    using Done = std::function<void(std::optional<std::string> failure)>;
    using OutputDone = std::function<void(ProcessOutput)>;

    static constexpr const char* kShortcutsTool = "/usr/bin/shortcuts";

    DesktopActionRunner(ProcessRunner& processes, Workspace& workspace, ScreenshotTool& screenshots,
                        const Clock& clock);
    DesktopActionRunner(const DesktopActionRunner&) = delete;
    DesktopActionRunner& operator=(const DesktopActionRunner&) = delete;

    // Starts the app and does not wait for it: "‹app› is not installed" when
    // there is no app with the target's identifier.
    std::optional<std::string> openApp(const AppTarget& app);
    // "Not a valid URL: ‹text›" at once for text without a scheme; later
    // "Nothing could open ‹text›" when no app takes it.
    void openURL(const std::string& text, Done done);
    // The Shortcuts tool with these arguments ("run" and a name, or "list").
    void runShortcuts(std::vector<std::string> arguments, OutputDone done,
                      std::optional<Duration> timeout = std::nullopt);
    // To the clipboard or to a dated file in `folder` (by default the screenshots folder).
    void screenshot(const ScreenshotOptions& options, std::optional<std::string> folder, Done done);
    // Where screenshots taken to a file go; not checked for existence.
    std::string screenshotsFolder() const;
    // Runs the program without a shell; no time limit unless one is given.
    void runProcess(const std::string& executable, std::vector<std::string> arguments,
                    OutputDone done, std::optional<Duration> timeout = std::nullopt);

    // "Screenshot 2026-03-01 at 09.05.07.png" in the user's locale and time zone.
    static std::string screenshotFileName(WallTime time);

private:
    ProcessRunner& processes_;
    Workspace& workspace_;
    ScreenshotTool& screenshots_;
    const Clock& clock_;
    // Runs under way, so that they outlive the call that started them.
    std::map<uint64_t, TaskHandle> running_;
    uint64_t nextRun_ = 0;
};

}  // namespace tarn
