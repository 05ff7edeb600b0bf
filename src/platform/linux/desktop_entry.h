#pragma once
// The "Desktop Entry" group of an application's .desktop file, and the command
// line its Exec key gives when the application is started without files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarn {

struct DesktopEntry {
    std::string type{};
    std::string name{};
    std::string exec{};
    std::string tryExec{};
    std::string icon{};
    std::string path{};            // working folder
    std::string startupWMClass{};  // the WM_CLASS of the application's windows
    bool terminal = false;
    bool hidden = false;
    bool noDisplay = false;  // kept out of menus and application lists

    // None when the text has no "Desktop Entry" group.
    static std::optional<DesktopEntry> parse(std::string_view text);
    // The most bytes of an entry file read.
    static constexpr size_t kFileLimit = size_t{1} << 20;

    // The program and its arguments: quoting undone, %i %c %k filled in, the
    // file and URL codes dropped. `location` is the entry's own file.
    Result<std::vector<std::string>, std::string> commandLine(const std::string& location) const;
};

}  // namespace tarn
