#pragma once
// Applications are desktop entries in the XDG application folders, known by
// their desktop file id ("org.gnome.Calculator"), and started as their Exec
// line says; URLs go to the desktop's opener, xdg-open.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/application_names.h"
#include "platform/process_runner.h"
#include "platform/workspace.h"

namespace tarn {

class XdgWorkspace : public Workspace {
public:
    explicit XdgWorkspace(ProcessRunner& processes);

    std::optional<std::string> applicationLocation(const std::string& identifier) override;
    std::optional<std::string> openApplication(const std::string& location) override;
    void openURL(const std::string& url, std::function<void(bool opened)> done) override;

    // $XDG_DATA_HOME then $XDG_DATA_DIRS, each with "applications", in search order.
    static std::vector<std::filesystem::path> applicationFolders();
    // The desktop file of the application with this desktop file id; none
    // when there is none, or it is hidden or cannot run here.
    static std::optional<std::string> findApplication(const std::string& identifier);

private:
    ProcessRunner& processes_;
};

// An application's name is the Name of its desktop entry; an entry without
// one has none.
class XdgApplicationNames : public ApplicationNames {
public:
    std::optional<std::string> displayName(const std::string& identifier) override;
};

// The full path of a program as the shell would find it in PATH; a name with
// a slash is taken as a path. None when it is not there or not executable.
std::optional<std::string> findProgram(const std::string& name);

}  // namespace tarn
