#pragma once
// The `tarn` tool's command line: which request it sends. Paths are sent
// absolute, since the app does not share the tool's working folder.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "cli/notify_channel.h"

namespace tarn {

struct ToolUsageError {
    std::string message;
};

// What the tool prints itself, without asking the app: its commands or its
// version.
struct ToolInfo {
    std::string text;
    bool operator==(const ToolInfo&) const = default;
};

// The arguments after the program name; cwd makes relative paths absolute.
std::variant<NotifyChannel::Request, ToolUsageError, ToolInfo> parseToolArguments(
    const std::vector<std::string>& arguments, const std::filesystem::path& cwd);

// The commands, one line each: the help, and what follows a usage error.
extern const char* const toolUsage;

}  // namespace tarn
