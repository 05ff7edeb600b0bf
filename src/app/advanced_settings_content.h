#pragma once
// What the Advanced tab shows, without a toolkit: the Teams row's second
// line, the tool link's row by its status, the message a privileged run
// leaves, and the rows of the trusted screens.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line_tool_installer.h"

namespace tarn {

class CustomScreenStore;
struct ProcessResult;

std::string accessibilityDetail(bool inCall);

struct CommandLineToolRow {
    std::string statusText;
    std::string button;
    // The button installs (or replaces); otherwise it removes.
    bool installs = true;
    bool operator==(const CommandLineToolRow&) const = default;
};
CommandLineToolRow commandLineToolRow(const CommandLineToolInstaller::Status& status,
                                      const std::filesystem::path& link);

// Shown when a privileged run fails without saying why, or cannot start.
inline constexpr const char* kLinkNotMade = "The link could not be made.";
// None when the run succeeded or the user dismissed the password dialog
// (pkexec's 126); otherwise the first line of its error output, or kLinkNotMade.
std::optional<std::string> privilegedRunFailure(const ProcessResult& result);

struct TrustedScreenRow {
    std::string identifier;
    std::string title;
    // The details of the screen's permissions, one per line, at most four
    // lines; empty when the store holds no screen of that identifier.
    std::string details;
    bool operator==(const TrustedScreenRow&) const = default;
};
// In ascending order of the identifiers' UTF-8 bytes, that is of their
// Unicode scalar values, case-sensitive.
std::vector<TrustedScreenRow> trustedScreenRows(const std::map<std::string, std::string>& approved,
                                                const CustomScreenStore& store);

}  // namespace tarn
