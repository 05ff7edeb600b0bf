/*
 * Finds desktop entries by id in the XDG application folders, reads names from them and starts
 * what they describe, and hands URLs to xdg-open. findApplication works the folders out from the
 * environment on each call and yields a file path; that path is the kind of location
 * openApplication takes, which then reads the entry afresh. Lookups answer with an empty optional
 * when they find nothing, whereas from openApplication an empty optional means success and a value
 * is the error text.
 */
#include "platform/linux/xdg_workspace.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"

namespace tarn {
namespace {

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Empty parts are dropped: "a::b" gives "a" and "b", and an empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Folders usually carry the execute permission too, so access alone would accept them. Symbolic
// links are followed, so a link to a program counts.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> findProgram(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // With a slash PATH is not searched, and a relative path is resolved against the current
    // directory.
    if (name.find('/') != std::string::npos)
        return isExecutableFile(name) ? std::optional(name) : std::nullopt;
    for (const std::string& folder : split(environmentVariable("PATH"), ':')) {
        auto candidate = std::filesystem::path(folder) / name;
        if (isExecutableFile(candidate)) return candidate.string();
    }
    return std::nullopt;
}

XdgWorkspace::XdgWorkspace(ProcessRunner& processes) : processes_(processes) {}

// The order is the precedence: the user's folder comes first, so an entry there overrides a system
// one with the same id. Folders are not checked for existence, which callers have to allow for.
std::vector<std::filesystem::path> XdgWorkspace::applicationFolders() {
    std::vector<std::filesystem::path> folders;
    std::string dataHome = environmentVariable("XDG_DATA_HOME");
    // Relative values are invalid and ignored.
    if (!dataHome.starts_with("/")) dataHome = environmentVariable("HOME") + "/.local/share";
    // With HOME at /home/u and no usable XDG_DATA_HOME this is /home/u/.local/share/applications.
    folders.push_back(std::filesystem::path(dataHome) / "applications");
    std::string dataDirs = environmentVariable("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    for (const std::string& dir : split(dataDirs, ':'))
        if (dir.starts_with("/")) folders.push_back(std::filesystem::path(dir) / "applications");
    return folders;
}

std::optional<std::string> XdgWorkspace::applicationLocation(const std::string& identifier) {
    return findApplication(identifier);
}

// Goes through findApplication, so an application that is hidden or cannot run here has no name
// either.
std::optional<std::string> XdgApplicationNames::displayName(const std::string& identifier) {
    auto location = XdgWorkspace::findApplication(identifier);
    if (!location) return std::nullopt;
    auto text = files::readRegular(*location, DesktopEntry::kFileLimit);
    auto entry = text ? DesktopEntry::parse(*text) : std::nullopt;
    if (!entry || entry->name.empty()) return std::nullopt;
    return entry->name;
}

std::optional<std::string> XdgWorkspace::findApplication(const std::string& identifier) {
    std::string id = identifier;
    // The suffix is optional in the identifier: "org.x" and "org.x.desktop" find the same file.
    if (!id.ends_with(".desktop")) id += ".desktop";
    // An id names a file inside the folders, never a path.
    if (id == ".desktop" || id.find('/') != std::string::npos || id.starts_with(".")) return {};
    // "kde-org.x.desktop" may also live at kde/org.x.desktop.
    std::vector<std::string> names = {id};
    // Each dash in turn is tried as a folder boundary: "a-b-c.desktop" adds "a/b-c.desktop" and
    // "a-b/c.desktop". The plain id stays first in the list.
    for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1))
        names.push_back(id.substr(0, dash) + "/" + id.substr(dash + 1));

    // Folders form the outer loop, so any spelling of the id in an earlier folder beats the plain
    // one in a later folder.
    for (const auto& folder : applicationFolders()) {
        for (const std::string& name : names) {
            auto file = folder / name;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            // The first entry with the id wins, even one that hides the application.
            auto text = files::readRegular(file, DesktopEntry::kFileLimit);
            auto entry = text ? DesktopEntry::parse(*text) : std::nullopt;
            if (!entry || entry->hidden || entry->type != "Application") return {};
            // TryExec names a program that must be present for the entry to be usable, and
            // findProgram decides that by path or through PATH.
            if (!entry->tryExec.empty() && !findProgram(entry->tryExec)) return {};
            return file.string();
        }
    }
    return {};
}

std::optional<std::string> XdgWorkspace::openApplication(const std::string& location) {
    auto text = files::readRegular(location, DesktopEntry::kFileLimit);
    if (!text) return text.error().message;
    auto entry = DesktopEntry::parse(*text);
    if (!entry) return std::string("it has no desktop entry");
    auto command = entry->commandLine(location);
    if (!command) return command.error();
    std::vector<std::string> arguments = std::move(command).value();
    // The terminal becomes the program and the command its arguments: {"top"} turns into
    // {"x-terminal-emulator", "-e", "top"}. This has to happen before the request is split into
    // program and arguments.
    if (entry->terminal) arguments.insert(arguments.begin(), {"x-terminal-emulator", "-e"});
    // front() and begin() + 1 need at least one argument, so a successful commandLine must not be
    // empty.
    ProcessRequest request{.program = arguments.front(),
                           .arguments = {arguments.begin() + 1, arguments.end()}};
    if (!entry->path.empty()) request.workingDirectory = entry->path;
    // No callback is passed: only a failure to start is reported, not how the program ends.
    auto launched = processes_.launch(std::move(request), nullptr);
    if (!launched) return launched.error().reason();
    return std::nullopt;
}

void XdgWorkspace::openURL(const std::string& url, std::function<void(bool opened)> done) {
    // done is copied into the callback, not moved, because the failure branch below still calls
    // it.
    auto launched = processes_.launch({.program = "xdg-open", .arguments = {url}},
                                      [done](ProcessResult result) { done(result.succeeded()); });
    // A failed launch is reported from within this call, so done may run before openURL returns.
    if (!launched) done(false);
}

}  // namespace tarn
