#pragma once
// The desktop portal's Screenshot call on the session bus. The portal saves
// the picture where it likes and asks the user itself; the picture is then
// moved to the file asked for, or put on the clipboard and removed. Outcomes
// are told as runs of "xdg-desktop-portal": status 0 when it worked, else 1
// with a sentence on standard error.
#include <optional>

#include "platform/linux/linux_screenshot_tool.h"

class QObject;

namespace tarn {

class DBusScreenshotPortal : public ScreenshotPortal {
public:
    DBusScreenshotPortal();
    ~DBusScreenshotPortal() override;
    DBusScreenshotPortal(const DBusScreenshotPortal&) = delete;
    DBusScreenshotPortal& operator=(const DBusScreenshotPortal&) = delete;

    // Asked of the bus once; the answer is kept.
    bool available() override;
    TaskHandle capture(bool interactive, std::optional<std::string> file,
                       std::function<void(ScreenshotTool::Outcome)> done) override;

private:
    std::optional<bool> available_;
    QObject* context_;
    unsigned nextToken_ = 0;
};

}  // namespace tarn
