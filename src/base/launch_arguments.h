#pragma once
// Values given on the command line for one run, as "-key value" pairs: a
// single dash, the key, then the next argument as its value (an empty one
// counts). The first pair of a key wins; a key without a following argument
// has no value. The program installs its arguments once at start; what reads
// them afterwards sees that one set. Main thread only.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

class LaunchArguments {
public:
    LaunchArguments() = default;
    explicit LaunchArguments(std::span<const std::string> arguments);

    std::optional<std::string> value(std::string_view key) const;

    // The process's arguments (none until installed).
    static const LaunchArguments& shared();
    static void install(LaunchArguments arguments);

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// One key's value, read once when the object is made.
struct LaunchArgument {
    explicit LaunchArgument(std::string_view key,
                            const LaunchArguments& from = LaunchArguments::shared())
        : value(from.value(key)) {}

    std::optional<std::string> value;

    // The screen file to open for editing; made on first use.
    static const LaunchArgument& editScreen();
};

}  // namespace tarn
