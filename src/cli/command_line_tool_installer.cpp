#include "cli/command_line_tool_installer.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/program_paths.h"

namespace tarn {
namespace {

using InstallError = CommandLineToolInstaller::InstallError;
using Status = CommandLineToolInstaller::Status;

FileOperationError systemError(const std::string& what, const std::filesystem::path& path,
                               int code) {
    return {code, "Cannot " + what + " " + path.string() + ": " + std::strerror(code)};
}

InstallError mapped(const FileOperationError& error) {
    if (CommandLineToolInstaller::isPermissionError(error))
        return {InstallError::Kind::needsAdministrator};
    return {InstallError::Kind::failed, error.description};
}

InstallError installFailure(std::string text) {
    return {InstallError::Kind::failed, std::move(text)};
}

std::string notALink(const std::filesystem::path& link) {
    return link.string() + " is not a symbolic link, so Tarn left it in place.";
}

std::string notOurs(const std::filesystem::path& link) {
    return link.string() + " does not point at this copy of Tarn, so Tarn left it in place.";
}

// The root side checks the path again right before acting and refuses
// whatever took the name since the check made without privilege. Arguments:
// the link, the tool and the refusal; none is ever part of the script.
constexpr const char* kLinkScript =
    "if [ -e \"$1\" ] && [ ! -L \"$1\" ]; then printf '%s\\n' \"$3\" >&2; exit 1; fi\n"
    "exec /usr/bin/ln -sfn -- \"$2\" \"$1\"\n";
constexpr const char* kUnlinkScript =
    "if [ ! -e \"$1\" ] && [ ! -L \"$1\" ]; then exit 0; fi\n"
    "if [ -L \"$1\" ]; then\n"
    "  destination=$(/usr/bin/readlink -- \"$1\"; printf x)\n"  // keeps final line feeds
    "  [ \"${destination%??}\" = \"$2\" ] && exec /usr/bin/rm -f -- \"$1\"\n"
    "fi\n"
    "printf '%s\\n' \"$3\" >&2; exit 1\n";

std::optional<std::string> storedDestination(const std::filesystem::path& link) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

const char* const CommandLineToolInstaller::administratorDirectory = "/usr/local/bin";

std::string CommandLineToolInstaller::InstallError::description() const {
    switch (kind) {
        case Kind::failed: return text;
        case Kind::toolMissing: return "This copy of Tarn has no tarn tool inside it.";
        case Kind::needsAdministrator: return "The folder can only be changed by an administrator.";
    }
    return text;
}

std::filesystem::path CommandLineToolInstaller::defaultDirectory() {
    std::filesystem::path home;
    if (const char* value = ::getenv("HOME"); value && *value) {
        home = value;
    } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        home = user->pw_dir;
    }
    return home / ".local" / "bin";
}

std::optional<std::filesystem::path> CommandLineToolInstaller::bundledTool() {
    auto program = program_paths::executable();
    if (!program) return std::nullopt;
    auto tool = program->parent_path() / "tarn";
    std::error_code error;
    if (!std::filesystem::exists(tool, error)) return std::nullopt;
    return tool;
}

CommandLineToolInstaller::CommandLineToolInstaller(std::optional<std::filesystem::path> tool,
                                                   std::filesystem::path directory)
    : tool_(std::move(tool)), directory_(std::move(directory)) {
    // The link stores an absolute path and status compares it as text.
    if (tool_ && tool_->is_relative()) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(*tool_, error);
        if (!error) tool_ = absolute.lexically_normal();
    }
}

Status CommandLineToolInstaller::status() const {
    const auto link = linkPath();
    struct stat attributes {};
    if (::lstat(link.c_str(), &attributes) != 0) return {Status::Kind::notInstalled};
    auto destination = storedDestination(link);
    if (!destination) return {Status::Kind::occupied};
    if (tool_ && *destination == tool_->string()) return {Status::Kind::installed};
    return {Status::Kind::occupied, std::move(destination)};
}

std::optional<InstallError> CommandLineToolInstaller::install() const {
    struct stat attributes {};
    if (!tool_ || ::stat(tool_->c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode) ||
        ::access(tool_->c_str(), X_OK) != 0)
        return InstallError{InstallError::Kind::toolMissing};

    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return mapped(systemError("create the folder", directory_, error.value()));

    const auto link = linkPath();
    const Status current = status();
    if (current.kind == Status::Kind::occupied && !current.by) return installFailure(notALink(link));
    if (current.kind != Status::Kind::notInstalled && ::unlink(link.c_str()) != 0)
        return mapped(systemError("remove", link, errno));
    if (::symlink(tool_->c_str(), link.c_str()) != 0)
        return mapped(systemError("make the link", link, errno));
    return std::nullopt;
}

std::optional<InstallError> CommandLineToolInstaller::uninstall() const {
    const auto link = linkPath();
    switch (status().kind) {
        case Status::Kind::notInstalled: return std::nullopt;
        case Status::Kind::occupied: return installFailure(notOurs(link));
        case Status::Kind::installed: break;
    }
    if (::unlink(link.c_str()) != 0) return mapped(systemError("remove", link, errno));
    return std::nullopt;
}

Result<std::vector<CommandLineToolInstaller::Command>, InstallError>
CommandLineToolInstaller::privilegedCommands(bool install) const {
    const auto link = linkPath();
    const Status current = status();
    if (!install) {
        if (current.kind == Status::Kind::notInstalled) return std::vector<Command>{};
        if (current.kind == Status::Kind::occupied) return fail(installFailure(notOurs(link)));
        return std::vector<Command>{{"pkexec", "/bin/sh", "-c", kUnlinkScript, "sh", link.string(),
                                     tool_->string(), notOurs(link)}};
    }
    if (!tool_) return fail(InstallError{InstallError::Kind::toolMissing});
    if (current.kind == Status::Kind::occupied && !current.by)
        return fail(installFailure(notALink(link)));
    std::vector<Command> commands;
    std::error_code error;
    if (!std::filesystem::is_directory(directory_, error))
        commands.push_back({"pkexec", "/usr/bin/mkdir", "-p", "--", directory_.string()});
    commands.push_back({"pkexec", "/bin/sh", "-c", kLinkScript, "sh", link.string(),
                        tool_->string(), notALink(link)});
    return commands;
}

bool CommandLineToolInstaller::isPermissionError(const FileOperationError& error) {
    if (error.code == EACCES || error.code == EPERM) return true;
    return error.underlying && isPermissionError(*error.underlying);
}

}  // namespace tarn
