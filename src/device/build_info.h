#pragma once
// Which build of the app is running, for the settings window and the menu.
#include <optional>
#include <string>

#include "base/build_identity.h"

namespace tarn {

struct BuildInfo {
    std::string version;                // "—" when unknown
    std::string build;                  // "—" when unknown
    bool isDebug = false;               // configuration is exactly "Debug"
    std::optional<std::string> commit;  // an empty revision counts as none

    static BuildInfo read(const BuildIdentity& identity);
    static const BuildInfo& current();

    // "2.3 (41)", or for debug builds "2.3 (41) · Debug · abc123".
    std::string settingsLine() const;
    // None for release builds; else the display name and the revision.
    std::optional<std::string> menuLine() const;
};

}  // namespace tarn
