#pragma once
// The open panel for applications: the user picks one or several, and each
// comes back as its identifier (empty when the file is not an installed
// application) and its display name. Modal, on the main thread.
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct ChosenApp {
    std::string identifier;
    std::string name;

    bool operator==(const ChosenApp&) const = default;
};

class AppChooser {
public:
    virtual ~AppChooser() = default;
    // Shows `message` to say what the choice is for; nothing when cancelled.
    virtual std::vector<ChosenApp> choose(const std::string& message, bool allowsMultiple) = 0;
};

// The name with every ".app" removed, wherever it stands: "Mail.app" is "Mail".
std::string withoutAppExtension(std::string_view name);

}  // namespace tarn
