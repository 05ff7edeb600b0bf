#pragma once
// Puts the `tarn` tool on the shell's search path: a symbolic link named
// "tarn" in a folder, pointing at the tool that came with the app. Only a
// symbolic link is ever replaced or removed; a file or folder of that name is
// left as it is and the operation fails with a sentence naming it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tarn {

// A failed file operation, and the error that caused it when it wraps one.
struct FileOperationError {
    int code = 0;  // errno, 0 when only the underlying error has one
    std::string description;
    std::shared_ptr<const FileOperationError> underlying = {};
};

class CommandLineToolInstaller {
public:
    struct Status {
        enum class Kind {
            occupied,      // something else has the name; `by` is a link's stored destination
            notInstalled,  // nothing has the name
            installed,     // a link whose destination is the tool's path, as text
        };
        Kind kind = Kind::notInstalled;
        std::optional<std::string> by = {};  // occupied by a symbolic link only

        bool operator==(const Status&) const = default;
    };

    struct InstallError {
        enum class Kind { failed, toolMissing, needsAdministrator };
        Kind kind = Kind::failed;
        std::string text = {};  // failed only

        std::string description() const;
        bool operator==(const InstallError&) const = default;
    };

    // ~/.local/bin: on the search path of most shells and the user's own.
    static std::filesystem::path defaultDirectory();
    // The system-wide folder, changed only through the privileged command.
    static const char* const administratorDirectory;
    // "tarn" beside the running program, or none when there is no such file.
    static std::optional<std::filesystem::path> bundledTool();

    // Whether only an administrator may change a folder, so that a permission
    // error there is worth asking for rights.
    using AdministratorCheck = std::function<bool(const std::filesystem::path& directory)>;
    // A folder outside the user's home whose every existing part, from the root down, is a real
    // folder (not a symbolic link) owned by root that no one else may write to; a sticky one such
    // as /tmp passes on the way but not as the folder itself.
    static bool keptByAdministrator(const std::filesystem::path& directory);

    // A relative tool is made absolute against the working folder.
    CommandLineToolInstaller(std::optional<std::filesystem::path> tool,
                             std::filesystem::path directory,
                             AdministratorCheck administratorOnly = keptByAdministrator);

    const std::optional<std::filesystem::path>& tool() const { return tool_; }
    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path linkPath() const { return directory_ / "tarn"; }

    // Never fails: anything unreadable counts as nothing there.
    Status status() const;
    // Makes the folder when missing and links the tool, replacing a symbolic
    // link of that name (dangling or not). A permission error is
    // needsAdministrator only in a folder kept by an administrator; in any
    // other it fails with the error's own sentence, asking for nothing.
    std::optional<InstallError> install() const;
    // Removes the link while it is installed; nothing there is no error.
    std::optional<InstallError> uninstall() const;

    // The commands that make the same change as root: pkexec and a program by
    // its full path, every path one argument. Made only for a folder kept by
    // an administrator, and only while the link path holds nothing or a link
    // that install or uninstall would replace or remove; anything else is
    // refused with a sentence. One fixed sh script walks the folder from the
    // root without following links, refusing any part that someone other
    // than root could change and making the missing ones, then checks the
    // link path the same way right before acting, so nothing another user
    // put there meanwhile is acted through, replaced or deleted; a refusal
    // goes to its error output. No tool: toolMissing.
    using Command = std::vector<std::string>;
    Result<std::vector<Command>, InstallError> privilegedCommands(bool install) const;

    static bool isPermissionError(const FileOperationError& error);

private:
    InstallError mapped(const FileOperationError& error) const;

    std::optional<std::filesystem::path> tool_;
    std::filesystem::path directory_;
    AdministratorCheck administratorOnly_;
};

}  // namespace tarn
