#pragma once
// The names users know applications by.
#include <optional>
#include <string>

namespace tarn {

class ApplicationNames {
public:
    virtual ~ApplicationNames() = default;
    // The display name of the application with this identifier; none when no
    // such application is installed. May read files: call it off the main thread.
    virtual std::optional<std::string> displayName(const std::string& identifier) = 0;
};

}  // namespace tarn
