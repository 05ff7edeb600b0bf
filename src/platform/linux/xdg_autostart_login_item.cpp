/*
 * Keeps the login item as one desktop file whose presence and content are the whole state; nothing
 * about it is cached in the object. registerApp composes the text, passing the program through
 * execArgument, and writes it, status reads and parses it again on each call, and unregisterApp
 * deletes it. A change made outside the app, such as the user deleting the entry, therefore shows
 * at the next status call.
 */
#include "platform/linux/xdg_autostart_login_item.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/files.h"
#include "base/paths.h"
#include "platform/linux/desktop_entry.h"

namespace tarn {
namespace {

// Larger than any entry we write; anything bigger is not ours to parse.
constexpr size_t kAutostartEntryLimit = 64 * 1024;

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entry, std::string program,
                                             std::string name)
    : entry_(std::move(entry)), program_(std::move(program)), name_(std::move(name)) {}

std::filesystem::path XdgAutostartLoginItem::defaultEntry() {
    return paths::configDirectory().parent_path() / "autostart" / "tarn.desktop";
}

// Two layers in a fixed order: the Exec quoting first, then the string escapes over its result,
// because a reader undoes them in reverse. The argument a$b is first quoted as "a\$b" and then
// stored as "a\\$b", quotes included.
std::string XdgAutostartLoginItem::execArgument(std::string_view argument) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument is quoted as well, since it would otherwise vanish from the command line.
    const bool quote =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    if (quote) quoted += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        // A percent sign starts a field code in Exec, so a literal one is doubled, quoted or not:
        // 50% becomes 50%%.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    if (quote) quoted += '"';
    // The escapes every string value has, applied over the quoting.
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

LoginItemService::Status XdgAutostartLoginItem::status() const {
    auto text = files::readRegular(entry_, kAutostartEntryLimit);
    // An entry that cannot be read or exceeds the limit counts as not registered, just like a
    // missing one.
    if (!text) return Status::notRegistered;
    auto entry = DesktopEntry::parse(*text);
    return entry && !entry->hidden ? Status::enabled : Status::notRegistered;
}

Result<Unit, std::string> XdgAutostartLoginItem::registerApp() {
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name_ +
                       "\nExec=" + execArgument(program_) + "\nTerminal=false\n";
    auto written = files::writeAtomically(entry_, text);
    if (!written) return fail(written.error().message);
    return Unit{};
}

Result<Unit, std::string> XdgAutostartLoginItem::unregisterApp() {
    std::error_code ec;
    std::filesystem::remove(entry_, ec);
    // An entry that is already gone counts as success, so unregistering twice is harmless.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return fail("Cannot remove " + entry_.string() + ": " + ec.message());
    return Unit{};
}

}  // namespace tarn
