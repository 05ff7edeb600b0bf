/*
 * Produces the texts and the app list for linking applications to a profile. The functions that
 * take the store read its current state and keep nothing, so their results go stale once the store
 * changes. Adding links is the one step that alters the store, and it works on the profile id it
 * is given, even if another profile has become active since.
 */
#include "macros/profile_apps_rows.h"

#include <algorithm>
#include <set>

#include "base/unicode.h"
#include "macros/profile_store.h"
#include "platform/app_chooser.h"
#include "platform/running_apps.h"

namespace tarn::profile_apps {
namespace {

std::string quoted(const std::string& profileName) {
    return "\u201C" + shownName(profileName) + "\u201D";
}

// The pointer leads into the given vector and is good only while that vector stays unchanged;
// nullptr when no profile has the id.
const MacroProfile* profileWithID(const std::vector<MacroProfile>& profiles, const UUID& id) {
    for (const MacroProfile& profile : profiles)
        if (profile.id == id) return &profile;
    return nullptr;
}

std::string shortName(const std::string& name) {
    // Counts user-visible characters, not bytes, so a cut never splits an accented letter or an
    // emoji.
    const auto characters = unicode::graphemes(name);
    if (characters.size() <= kSummaryNameLimit) return name;
    std::string cut;
    // Stops at 19 characters to leave room for the ellipsis: a name of 20 stays whole, one of 21
    // becomes 19 plus "…".
    for (size_t i = 0; i + 1 < kSummaryNameLimit; ++i) cut += characters[i];
    return cut + "\u2026";
}

}  // namespace

std::string shownName(const std::string& profileName) {
    return profileName.empty() ? "Untitled" : profileName;
}

// Three apps starting with "Mail" on the fallback profile give "Mail + 2 + Others".
std::string summary(const std::vector<AppTarget>& linkedApps, bool isFallback) {
    if (linkedApps.empty()) return isFallback ? "All Other Apps" : "No Apps";
    std::string text = shortName(linkedApps.front().name);
    if (linkedApps.size() > 1) text += " + " + std::to_string(linkedApps.size() - 1);
    if (isFallback) text += " + Others";
    return text;
}

std::string summary(const ProfileStore& store) {
    return summary(store.activeProfile().linkedApps, isFallback(store));
}

bool isFallback(const ProfileStore& store) {
    return store.fallbackID() == store.activeID();
}

std::string header(const ProfileStore& store) {
    return "Tarn shows " + quoted(store.activeProfile().name) +
           " while one of these apps is in front.";
}

std::string fallbackNote(const ProfileStore& store) {
    return fallbackNote(store.profiles(), store.activeID(), store.fallbackID());
}

std::string fallbackNote(const std::vector<MacroProfile>& profiles, const UUID& activeID,
                         const std::optional<UUID>& fallbackID) {
    // Stays nullptr when there is no fallback, when the active profile is the fallback itself, or
    // when the fallback's id is not in the list; all three get the general sentence.
    const MacroProfile* other =
        fallbackID && *fallbackID != activeID ? profileWithID(profiles, *fallbackID) : nullptr;
    if (!other)
        return "Without a fallback, an app no profile is linked to leaves the current profile up.";
    return quoted(other->name) + " is the fallback now; turning this on replaces it.";
}

std::string chooserMessage(const ProfileStore& store) {
    return "Choose the apps that switch Tarn to " + quoted(store.activeProfile().name) + ".";
}

std::vector<AppMenuEntry> appsToOffer(const ProfileStore& store,
                                      const std::vector<RunningApplication>& running,
                                      const std::optional<std::string>& ownAppID) {
    const MacroProfile& active = store.activeProfile();
    std::set<std::string> linked;
    // Identifiers are lowercased here and again at the lookup, so both sides compare alike.
    for (const AppTarget& app : active.linkedApps) linked.insert(unicode::lowerCase(app.appID));
    std::set<std::string> taken;
    std::vector<AppMenuEntry> entries;
    for (const RunningApplication& app : running) {
        if (!app.isRegular || !app.appID || app.appID->empty()) continue;
        const std::string& id = *app.appID;
        if (id == ownAppID || linked.contains(unicode::lowerCase(id))) continue;
        // insert reports false for an identifier already seen, so further running copies of an
        // application are dropped.
        if (!taken.insert(id).second) continue;
        // An application without a name is offered, and later sorted, under its identifier.
        AppTarget target{id, app.name && !app.name->empty() ? *app.name : id};
        std::string title = target.name;
        const MacroProfile* owner = store.linkedProfile(id);
        // Only the title gets the suffix; the target's name, which linking would store, stays
        // plain.
        if (owner && owner->id != active.id) title += " (moves from " + quoted(owner->name) + ")";
        entries.push_back({std::move(target), std::move(title)});
    }
    std::vector<std::string> names;
    for (const AppMenuEntry& entry : entries) names.push_back(entry.target.name);
    std::vector<AppMenuEntry> sorted;
    // The order is a list of positions in names, which match those in entries. Sorting by name
    // rather than title keeps the suffix from affecting the order.
    for (size_t i : unicode::localizedCaseInsensitiveOrder(names)) sorted.push_back(entries[i]);
    return sorted;
}

void linkChosen(ProfileStore& store, const std::vector<ChosenApp>& chosen, const UUID& profileID) {
    // An app without an identifier is skipped, and the rest are still linked.
    for (const ChosenApp& app : chosen)
        if (!app.identifier.empty()) store.linkApp({app.identifier, app.name}, profileID);
}

}  // namespace tarn::profile_apps
