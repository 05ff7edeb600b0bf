#pragma once
// The applications running on the desktop, as the windows show them: one
// record per top-level window, in the order the desktop reports them, so one
// application may appear more than once. Where the desktop cannot tell (no
// X11 display) the list is empty.
#include <optional>
#include <string>
#include <vector>

namespace tarn {

struct RunningApplication {
    // A desktop entry id here; none when the window names no application.
    std::optional<std::string> appID;
    std::optional<std::string> name;
    // An application the user switches to (a taskbar entry), not a panel,
    // dock, dialog or background helper.
    bool isRegular = true;

    bool operator==(const RunningApplication&) const = default;
};

class RunningApps {
public:
    virtual ~RunningApps() = default;
    // False where the session cannot list them.
    virtual bool isAvailable() const { return true; }
    virtual std::vector<RunningApplication> runningApplications() = 0;
};

}  // namespace tarn
