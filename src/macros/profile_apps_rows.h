#pragma once
// What the profile apps editor shows, without a toolkit: the button's summary,
// the popover's sentences, the running apps the "Add App" menu offers with
// their titles, and the links the open panel's choices make. Everything reads
// the store as it is now and acts on the profile active at that moment.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "macros/macro_action.h"

namespace tarn {

class ProfileStore;
struct MacroProfile;
struct ChosenApp;
struct RunningApplication;

namespace profile_apps {

inline constexpr size_t kSummaryNameLimit = 20;

// "Untitled" for a profile without a name.
std::string shownName(const std::string& profileName);
// "No Apps", "All Other Apps", or the first name (cut to 19 characters and
// "…" past 20), " + n" for the others and " + Others" on the fallback.
std::string summary(const std::vector<AppTarget>& linkedApps, bool isFallback);
std::string summary(const ProfileStore& store);
bool isFallback(const ProfileStore& store);
std::string header(const ProfileStore& store);
std::string fallbackNote(const ProfileStore& store);
std::string fallbackNote(const std::vector<MacroProfile>& profiles, const UUID& activeID,
                         const std::optional<UUID>& fallbackID);
std::string chooserMessage(const ProfileStore& store);

struct AppMenuEntry {
    AppTarget target;
    std::string title;

    bool operator==(const AppMenuEntry&) const = default;
};

// The regular running apps with an identifier other than this app's and not
// linked to the active profile (letter case aside), the first of each
// identifier, sorted by name for the user's language; an app linked to
// another profile says it moves from there.
std::vector<AppMenuEntry> appsToOffer(const ProfileStore& store,
                                      const std::vector<RunningApplication>& running,
                                      const std::optional<std::string>& ownAppID);

// Links each chosen app with an identifier to the profile, in order.
void linkChosen(ProfileStore& store, const std::vector<ChosenApp>& chosen, const UUID& profileID);

}  // namespace profile_apps
}  // namespace tarn
