#pragma once
// Takes screenshots in place of the screen-capture tool, from that tool's
// arguments: "-i" the user picks the area, "-W" with "-i" a window, "-c" to
// the clipboard, and otherwise the file path as the last argument.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace tarn {

class ScreenshotTool {
public:
    // How the capture went, told as a program run: the tool that ran and its
    // result, or why it could not be started.
    struct Outcome {
        std::string tool;
        std::optional<LaunchError> launchError;
        ProcessResult result;
    };

    virtual ~ScreenshotTool() = default;

    // Whether the app may capture the screen now.
    virtual bool mayCapture() = 0;
    // Asks the user for the permission; the answer is not awaited.
    virtual void requestCaptureAccess() = 0;
    // The folder the desktop's screenshot settings name, as stored (it may
    // begin with "~"); none when unset.
    virtual std::optional<std::string> savedLocation() = 0;
    // `done` runs once on the main thread. Cancelling the handle stops the
    // capture and drops `done`.
    virtual TaskHandle capture(std::vector<std::string> arguments,
                               std::function<void(Outcome)> done) = 0;
};

}  // namespace tarn
