#pragma once
// Screenshots with what the desktop offers, in this order: the desktop portal,
// gnome-screenshot, grim (with slurp to pick an area and wl-copy for the
// clipboard). Without any of them a capture fails naming the two programs one
// could install. No permission is asked beforehand: the portal asks by itself.
// The saved location is the XDG pictures folder of user-dirs.dirs.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/screenshot_tool.h"

namespace tarn {

// What a capture without portal or program fails to launch.
inline constexpr const char* kNoScreenshotTool = "gnome-screenshot or grim";

// The desktop portal's screenshot call, when the session has one.
class ScreenshotPortal {
public:
    virtual ~ScreenshotPortal() = default;
    virtual bool available() = 0;
    // `file` none: to the clipboard.
    virtual TaskHandle capture(bool interactive, std::optional<std::string> file,
                               std::function<void(ScreenshotTool::Outcome)> done) = 0;
};

class LinuxScreenshotTool : public ScreenshotTool {
public:
    // `portal` may be null.
    LinuxScreenshotTool(ProcessRunner& processes, ScreenshotPortal* portal);

    bool mayCapture() override { return true; }
    void requestCaptureAccess() override {}
    std::optional<std::string> savedLocation() override;
    TaskHandle capture(ScreenshotRequest request, std::function<void(Outcome)> done) override;

private:
    struct Chain;
    TaskHandle withGnomeScreenshot(const ScreenshotRequest& request,
                                   std::function<void(Outcome)> done);
    TaskHandle withGrim(const ScreenshotRequest& request, std::function<void(Outcome)> done);

    ProcessRunner& processes_;
    ScreenshotPortal* portal_;
};

}  // namespace tarn
