/*
 * Turns the words of a command line into a request for the app, a usage error, or text to print
 * without the app. parseToolArguments() first settles help and version, then folds two-word
 * commands into their dotted form, and finally checks the arguments in one branch per command. It
 * neither contacts the app nor opens files. What a request's text and name fields hold depends on
 * the command.
 */
#include "tarn/tool_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

#include "tarn/build_constants.h"

namespace tarn {
namespace {

// Applies to notify without --seconds; the other commands leave the field at 0.
constexpr double kDefaultSeconds = 5;

std::string joined(const std::vector<std::string>& words, size_t from) {
    std::string text;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from) text += ' ';
        text += words[i];
    }
    return text;
}

// The app is another process with its own working directory, so relative paths are resolved here.
// With cwd "/tmp/a", "../b/x.png" becomes "/tmp/b/x.png". The clean-up works on the text alone:
// the file need not exist and symbolic links are not followed. An empty path stays empty rather
// than becoming cwd.
std::string absolute(const std::string& path, const std::filesystem::path& cwd) {
    if (path.empty()) return path;
    std::filesystem::path p(path);
    return (p.is_absolute() ? p : cwd / p).lexically_normal().string();
}

ToolUsageError usage(std::string message) {
    return {std::move(message)};
}

// The commands that take a second word, as the usage names them.
constexpr std::string_view kScreenCommands[] = {"list", "check", "cells", "show"};
// The groups below hold spans into these arrays, which therefore have to live as long as kGroups
// does.
constexpr std::string_view kDebugCommands[] = {"ax"};
struct CommandGroup {
    std::string_view name;
    std::span<const std::string_view> commands;

    // Joins the names for error messages, as in "list, check, cells, show".
    std::string listed() const {
        std::string text;
        for (std::string_view command : commands)
            text.append(text.empty() ? "" : ", ").append(command);
        return text;
    }
};
// A new subcommand needs an entry here and a branch in parseToolArguments(). Without the entry it
// is refused as not in the group; without the branch it ends up as an unknown command.
constexpr CommandGroup kGroups[] = {{"screen", kScreenCommands}, {"debug", kDebugCommands}};

// "no arguments", "at most one argument", "one or two arguments".
std::string argumentsText(size_t least, size_t most) {
    // Both counts index this table, so neither may exceed 2 unless it grows.
    constexpr const char* kCounts[] = {"no", "one", "two"};
    const std::string noun = most == 1 ? " argument" : " arguments";
    if (least == most) return kCounts[least] + noun;
    if (least == 0) return std::string("at most ") + kCounts[most] + noun;
    return std::string(kCounts[least]) + " or " + kCounts[most] + noun;
}

}  // namespace

const char* const toolUsage =
    "usage: tarn <command> [<arguments>]\n"
    "  ping                                  asks whether Tarn is running\n"
    "  notify <text> [--seconds <1 to 600>]  shows the text on the device's panel for a while\n"
    "  snapshot [<folder or file.png>]       saves what the panel shows as a PNG file\n"
    "  set <name> <value>                    gives screens' \"push\" sources of that name a value\n"
    "  screen show <page>                    shows a page on the device\n"
    "  screen check <file.json>              checks a screen file and sums it up\n"
    "  screen cells <file.json>              lists the grid cells a screen file's widgets take\n"
    "  screen list                           lists the pages the device can show\n"
    "  debug ax <app> [<label>]              lists an app's accessibility elements, presses one\n"
    "  help                                  prints these lines (also -h, --help)\n"
    "  version                               prints the version of tarn (also --version)\n";

std::variant<NotifyChannel::Request, ToolUsageError, ToolInfo> parseToolArguments(
    const std::vector<std::string>& arguments, const std::filesystem::path& cwd) {
    // The empty message makes the tool print the usage text with no error line before it.
    if (arguments.empty()) return usage("");
    // These words count only when they stand alone, so "notify help" still shows the text "help".
    if (arguments.size() == 1) {
        const std::string& word = arguments[0];
        if (word == "help" || word == "--help" || word == "-h") return ToolInfo{toolUsage};
        if (word == "version" || word == "--version")
            return ToolInfo{std::string("tarn ") + build_constants::kVersion + "\n"};
    }
    std::vector<std::string> words = arguments;
    // "screen show" and "screen.show" are the same command; messages say it
    // the first way, as the usage does.
    std::string typed = words[0];
    for (const CommandGroup& group : kGroups) {
        const std::string prefix = std::string(group.name) + ".";
        // Rewrites ["screen", "show", "Main"] to ["screen.show", "Main"], so that both spellings
        // have the same argument positions from here on. A lone "screen" is left as it is and
        // reported below.
        if (words[0] == group.name && words.size() >= 2) {
            words[0] = prefix + words[1];
            words.erase(words.begin() + 1);
        }
        // The prefix includes the dot, so a word such as "screenshot" does not belong to the group
        // "screen".
        if (words[0] != group.name && !words[0].starts_with(prefix)) continue;
        // For a lone "screen" the prefix is one character longer than the word, and substr() would
        // throw. The clamp gives an empty string instead, which the next check reports.
        const std::string sub = words[0].substr(std::min(prefix.size(), words[0].size()));
        if (sub.empty())
            return usage(std::string(group.name) + " needs a command; it has " + group.listed());
        if (std::find(group.commands.begin(), group.commands.end(), sub) == group.commands.end())
            return usage(std::string(group.name) + " has no command " + sub + "; it has " +
                         group.listed());
        typed = std::string(group.name) + " " + sub;
    }
    NotifyChannel::Request request{.command = words[0], .text = "", .seconds = 0, .name = {}};
    // A reference into the request, not a copy; it holds the dotted form, while `typed` keeps the
    // spaced form for messages.
    const std::string& command = request.command;
    // Counted after the folding, so "screen show Main" and "screen.show Main" both have one
    // argument.
    const size_t count = words.size() - 1;
    // Returns the error instead of leaving the parser, so each caller has to pass it on.
    auto wantCount = [&](size_t least, size_t most) -> std::optional<ToolUsageError> {
        if (count < least || count > most)
            return usage(typed + " takes " + argumentsText(least, most));
        return std::nullopt;
    };

    if (command == "ping" || command == "screen.list") {
        if (auto error = wantCount(0, 0)) return *error;
    } else if (command == "notify") {
        request.seconds = kDefaultSeconds;
        std::vector<std::string> text;
        // The option may stand anywhere among the words: "notify Tea --seconds 10 ready" shows
        // "Tea ready" for 10 seconds. If it is given twice, the last one wins.
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i] != "--seconds") {
                text.push_back(words[i]);
                continue;
            }
            // The increment consumes the value so that it does not end up in the text. With
            // --seconds as the last word the value is empty and refused below.
            const std::string value = i + 1 < words.size() ? words[++i] : "";
            double seconds = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The whole word has to be a number: "5s" stops before its end and fails. from_chars
            // also accepts "inf" and "nan", which is why isfinite() is needed.
            if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
                !std::isfinite(seconds))
                return usage("--seconds needs a number from 1 to 600");
            request.seconds = seconds;
        }
        if (text.empty()) return usage("notify needs a text to show");
        request.text = joined(text, 0);
    } else if (command == "snapshot") {
        if (auto error = wantCount(0, 1)) return *error;
        // Without an argument the text stays empty, which tells the app that no place was named.
        if (count == 1) request.text = absolute(words[1], cwd);
    } else if (command == "set") {
        if (count < 2) return usage("set needs a name and a value");
        request.name = words[1];
        // The words after the name form one value, so "set mood very good" gives the name "mood"
        // the value "very good" without quotes.
        request.text = joined(words, 2);
    } else if (command == "screen.show") {
        if (count < 1) return usage("screen show needs a page name");
        // Page names with spaces need no quotes either, which is why there is no upper limit on
        // the count.
        request.text = joined(words, 1);
    } else if (command == "screen.check" || command == "screen.cells") {
        if (auto error = wantCount(1, 1)) return *error;
        request.text = absolute(words[1], cwd);
    } else if (command == "debug.ax") {
        if (auto error = wantCount(1, 2)) return *error;
        // Here the text is the app and the name is the optional label; an absent label leaves the
        // name as it was initialised.
        request.text = words[1];
        if (count == 2) request.name = words[2];
    } else {
        return usage("unknown command " + command);
    }
    return request;
}

}  // namespace tarn
