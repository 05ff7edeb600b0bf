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

// The arguments after the program name; cwd makes relative paths absolute.
std::variant<NotifyChannel::Request, ToolUsageError> parseToolArguments(
    const std::vector<std::string>& arguments, const std::filesystem::path& cwd);

// The lines printed for a usage error.
extern const char* const toolUsage;

}  // namespace tarn
