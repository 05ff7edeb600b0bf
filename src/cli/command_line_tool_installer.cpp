#include "cli/command_line_tool_installer.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

InstallError installFailure(std::string text) {
    return {InstallError::Kind::failed, std::move(text)};
}

std::string notALink(const std::filesystem::path& link) {
    return link.string() + " is not a symbolic link, so Tarn left it in place.";
}

std::string notOurs(const std::filesystem::path& link) {
    return link.string() + " does not point at this copy of Tarn, so Tarn left it in place.";
}

std::string notRootsAlone(const std::filesystem::path& folder) {
    return folder.string() +
           " can be changed without administrator rights, so Tarn did not use them there.";
}

// Run as root through pkexec. Arguments: the tool, the refusal for what is
// at the link, the folder and the refusal for the folder; none is ever part
// of the script. Each part of the folder must be a real folder (a symbolic
// link is never followed) of root's, or of whoever runs the script, that no
// one else may change: writable by its owner alone, or sticky, as /tmp, on
// the way only. A missing part is made by root in a folder that passed, so
// nothing another user put there is ever acted through. The link's path is
// built from the parts walked, never taken as given. Then the link is checked
// again right before acting, and whatever took its name since the check made
// without privilege is refused.
constexpr const char* kFolderScript =
    "refuse() { printf '%s\\n' \"$1\" >&2; exit 1; }\n"
    "me=$(/usr/bin/id -u)\n"
    "kept() {\n"
    "  if [ \"$2\" = last ]; then\n"
    "    found=$(/usr/bin/find \"$1\" -maxdepth 0 -type d \\( -uid 0 -o -uid \"$me\" \\) ! -perm "
    "/022 -printf x)\n"
    "  else\n"
    "    found=$(/usr/bin/find \"$1\" -maxdepth 0 -type d \\( -uid 0 -o -uid \"$me\" \\) \\( ! "
    "-perm /022 -o -perm -1000 \\) -printf x)\n"
    "  fi\n"
    "  [ \"$found\" = x ]\n"
    "}\n"
    "case $3 in /*) ;; *) refuse \"$4\" ;; esac\n"
    "rest=${3#/} path=\n"
    "[ -n \"$rest\" ] || { kept / last || refuse \"$4\"; }\n"
    "[ -z \"$rest\" ] || kept / || refuse \"$4\"\n"
    "while [ -n \"$rest\" ]; do\n"
    "  case $rest in */*) part=${rest%%/*} rest=${rest#*/} ;; *) part=$rest rest= ;; esac\n"
    "  case $part in '') continue ;; .|..) refuse \"$4\" ;; esac\n"
    "  path=$path/$part\n"
    "  if [ ! -e \"$path\" ] && [ ! -L \"$path\" ]; then\n"
    "    [ \"$5\" = make ] || exit 0\n"
    "    /usr/bin/mkdir -m 755 -- \"$path\" || exit 1\n"
    "  fi\n"
    "  if [ -n \"$rest\" ]; then kept \"$path\" || refuse \"$4\"\n"
    "  else kept \"$path\" last || refuse \"$4\"; fi\n"
    "done\n"
    "link=$path/tarn\n";
constexpr const char* kLinkScript =
    "if [ -e \"$link\" ] && [ ! -L \"$link\" ]; then refuse \"$2\"; fi\n"
    "exec /usr/bin/ln -sfn -- \"$1\" \"$link\"\n";
constexpr const char* kUnlinkScript =
    "if [ ! -e \"$link\" ] && [ ! -L \"$link\" ]; then exit 0; fi\n"
    "if [ -L \"$link\" ]; then\n"
    "  destination=$(/usr/bin/readlink -- \"$link\"; printf x)\n"  // keeps final line feeds
    "  [ \"${destination%??}\" = \"$1\" ] && exec /usr/bin/rm -f -- \"$link\"\n"
    "fi\n"
    "refuse \"$2\"\n";

// The parts of a path from the root down, without the empty one a final slash makes.
std::vector<std::filesystem::path> partsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path.lexically_normal())
        if (!part.empty()) parts.push_back(part);
    return parts;
}

bool under(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto inner = partsOf(path), outer = partsOf(folder);
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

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
        case Kind::failed:
            return text;
        case Kind::toolMissing:
            return "This copy of Tarn has no tarn tool inside it.";
        case Kind::needsAdministrator:
            return "The folder can only be changed by an administrator.";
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

bool CommandLineToolInstaller::keptByAdministrator(const std::filesystem::path& directory) {
    if (!directory.is_absolute()) return false;
    if (const char* home = ::getenv("HOME"); home && *home && under(directory, home)) return false;
    if (const passwd* account = ::getpwuid(::getuid());
        account && account->pw_dir && *account->pw_dir && under(directory, account->pw_dir))
        return false;
    // Every part that exists, from the root down; what is missing would be made by root.
    std::filesystem::path path;
    const auto parts = partsOf(directory);
    for (size_t i = 0; i < parts.size(); ++i) {
        path /= parts[i];
        struct stat attributes {};
        if (::lstat(path.c_str(), &attributes) != 0) return errno == ENOENT;
        const bool last = i + 1 == parts.size();
        const bool othersWrite = (attributes.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (!S_ISDIR(attributes.st_mode) || attributes.st_uid != 0 ||
            (othersWrite && (last || !(attributes.st_mode & S_ISVTX))))
            return false;
    }
    return true;
}

CommandLineToolInstaller::CommandLineToolInstaller(std::optional<std::filesystem::path> tool,
                                                   std::filesystem::path directory,
                                                   AdministratorCheck administratorOnly)
    : tool_(std::move(tool)),
      directory_(std::move(directory)),
      administratorOnly_(std::move(administratorOnly)) {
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

// A permission error asks for an administrator only where no one else may
// change the folder; in one of the user's own it is the answer.
CommandLineToolInstaller::InstallError CommandLineToolInstaller::mapped(
    const FileOperationError& error) const {
    if (isPermissionError(error) && administratorOnly_(directory_))
        return {InstallError::Kind::needsAdministrator};
    return {InstallError::Kind::failed, error.description};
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
    if (current.kind == Status::Kind::occupied && !current.by)
        return installFailure(notALink(link));
    if (current.kind != Status::Kind::notInstalled && ::unlink(link.c_str()) != 0)
        return mapped(systemError("remove", link, errno));
    if (::symlink(tool_->c_str(), link.c_str()) != 0)
        return mapped(systemError("make the link", link, errno));
    return std::nullopt;
}

std::optional<InstallError> CommandLineToolInstaller::uninstall() const {
    const auto link = linkPath();
    switch (status().kind) {
        case Status::Kind::notInstalled:
            return std::nullopt;
        case Status::Kind::occupied:
            return installFailure(notOurs(link));
        case Status::Kind::installed:
            break;
    }
    if (::unlink(link.c_str()) != 0) return mapped(systemError("remove", link, errno));
    return std::nullopt;
}

Result<std::vector<CommandLineToolInstaller::Command>, InstallError>
CommandLineToolInstaller::privilegedCommands(bool install) const {
    const auto link = linkPath();
    const Status current = status();
    if (!install && current.kind == Status::Kind::notInstalled) return std::vector<Command>{};
    if (install && !tool_) return fail(InstallError{InstallError::Kind::toolMissing});
    if (!administratorOnly_(directory_)) return fail(installFailure(notRootsAlone(directory_)));
    const std::string folderScript = kFolderScript;
    std::string folder = directory_.lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!install) {
        if (current.kind == Status::Kind::occupied) return fail(installFailure(notOurs(link)));
        return std::vector<Command>{{"pkexec", "/bin/sh", "-c", folderScript + kUnlinkScript, "sh",
                                     tool_->string(), notOurs(link), folder,
                                     notRootsAlone(directory_), "keep"}};
    }
    if (current.kind == Status::Kind::occupied && !current.by)
        return fail(installFailure(notALink(link)));
    return std::vector<Command>{{"pkexec", "/bin/sh", "-c", folderScript + kLinkScript, "sh",
                                 tool_->string(), notALink(link), folder,
                                 notRootsAlone(directory_), "make"}};
}

bool CommandLineToolInstaller::isPermissionError(const FileOperationError& error) {
    if (error.code == EACCES || error.code == EPERM) return true;
    return error.underlying && isPermissionError(*error.underlying);
}

}  // namespace tarn
