#pragma once
// The application in front, and word of each application that comes to the
// front. Applications are known by an identifier (a desktop entry id here) and
// a display name, either of which may be unknown. Where the desktop cannot
// tell (no X11 display, Wayland) there is no front application and no word.
#include <functional>
#include <optional>
#include <string>

#include "base/signal.h"

namespace tarn {

struct RunningApp {
    std::optional<std::string> appID;
    std::optional<std::string> name;

    bool operator==(const RunningApp&) const = default;
};

class AppActivationSource {
public:
    virtual ~AppActivationSource() = default;

    // False where the session cannot tell which application is in front.
    virtual bool isAvailable() const { return true; }

    virtual std::optional<RunningApp> frontmostApplication() = 0;
    // Runs on the main thread for each activation, with none when the
    // activated application is not known, while the connection lives.
    [[nodiscard]] virtual Connection observeActivations(
        std::function<void(const std::optional<RunningApp>&)> onActivate) = 0;
};

}  // namespace tarn
