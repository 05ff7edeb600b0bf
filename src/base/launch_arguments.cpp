/*
 * Pairs up command-line arguments into a map and keeps one process-wide set, which install
 * replaces and shared exposes by reference.
 */
#include "base/launch_arguments.h"

namespace tarn {
namespace {

LaunchArguments& installedArguments() {
    static LaunchArguments arguments;
    return arguments;
}

}  // namespace

LaunchArguments::LaunchArguments(std::span<const std::string> arguments) {
    // Stopping one short of the end guarantees a following argument; writing i + 1 also keeps an
    // empty span from underflowing.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "--flag" and a lone "-" are not keys.
        if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') continue;
        values_.try_emplace(argument.substr(1), arguments[i + 1]);
        // Steps over the value, so "-a -b c" stores "-b" under "a" and never treats "-b" as a key.
        ++i;
    }
}

std::optional<std::string> LaunchArguments::value(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

const LaunchArguments& LaunchArguments::shared() {
    return installedArguments();
}

void LaunchArguments::install(LaunchArguments arguments) {
    installedArguments() = std::move(arguments);
}

const LaunchArgument& LaunchArgument::editScreen() {
    // Reads the arguments on the first call and keeps that answer, so install must run before it.
    static const LaunchArgument argument("editScreen");
    return argument;
}

}  // namespace tarn
