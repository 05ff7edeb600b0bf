#pragma once
// Takes screenshots: of an area or a window the user picks, or of the whole
// screen, to a file or to the clipboard.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace tarn {

// What a screenshot takes: an area or a window the user picks, or the whole screen.
enum class ScreenshotMode { selection, window, fullScreen };

struct ScreenshotRequest {
    ScreenshotMode mode = ScreenshotMode::selection;
    std::optional<std::string> file;  // none: to the clipboard

    bool operator==(const ScreenshotRequest&) const = default;
};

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
    virtual TaskHandle capture(ScreenshotRequest request, std::function<void(Outcome)> done) = 0;
};

}  // namespace tarn
