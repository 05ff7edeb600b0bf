#pragma once
// The running applications of an X11 desktop: the windows the window manager
// lists in _NET_CLIENT_LIST, in its order, each named through its WM_CLASS as
// the front application is. A window is a regular application's when its
// type is normal (or unset) and it is not kept off the taskbar. Windows whose
// _NET_WM_PID is this process are this app's: they carry its own identifier.
// Connects anew for each list; without a display the list is empty.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/running_apps.h"

namespace tarn {

class X11RunningApps : public RunningApps {
public:
    // The display named by $DISPLAY, outside a Wayland session.
    explicit X11RunningApps(std::optional<std::string> ownAppID);
    X11RunningApps(std::optional<std::string> display,
                   std::vector<std::filesystem::path> applicationFolders,
                   std::optional<std::string> ownAppID, pid_t ownPID);

    bool isAvailable() const override { return display_.has_value(); }
    std::vector<RunningApplication> runningApplications() override;

private:
    std::optional<std::string> display_;
    std::vector<std::filesystem::path> folders_;
    std::optional<std::string> ownAppID_;
    pid_t ownPID_;
};

}  // namespace tarn
