#pragma once
// The desktop's applications and its URL opener, as the action runner needs
// them. Applications are known by an identifier (a desktop entry id here).
#include <functional>
#include <optional>
#include <string>

namespace tarn {

class Workspace {
public:
    virtual ~Workspace() = default;

    // Where the application with this identifier is installed; none when it is not.
    virtual std::optional<std::string> applicationLocation(const std::string& identifier) = 0;
    // Starts the application found there and does not wait for it; the
    // system's reason when it cannot be started.
    virtual std::optional<std::string> openApplication(const std::string& location) = 0;
    // Opens the URL with the application the desktop chooses. `done` runs once
    // on the main thread, perhaps before this returns, with whether it could.
    virtual void openURL(const std::string& url, std::function<void(bool opened)> done) = 0;
};

}  // namespace tarn
