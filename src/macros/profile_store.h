#pragma once
// The one owner of the user's macro-key profiles: the ordered library, the
// active profile, the fallback profile for apps without a profile of their
// own, and the apps linked to each profile. Loads the library from the
// settings (with the older single-profile form and the layout migration),
// writes it back after every change, and files grid and key edits as named
// undo steps with the editing window's undo manager.
//
// Every operation keeps: at least one profile; the active id names one of
// them; the fallback id is none or names one; each profile has 1 to 8 grids
// of 12 keys. An operation given an index or id it cannot use changes
// nothing, saves nothing and notifies no one. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"
#include "base/lifetime.h"
#include "base/settings.h"
#include "base/signal.h"
#include "base/undo_manager.h"
#include "base/uuid.h"
#include "macros/macro_action.h"
#include "macros/macro_profile.h"

namespace tarn {

class ProfileStore {
public:
    static constexpr size_t kMaxGrids = 8;
    static constexpr std::string_view legacyStorageKey = "macroProfile.v1";
    static constexpr std::string_view storageKey = "macroProfiles.v1";
    // Where a stored library that did not load whole is kept before the
    // loaded one replaces it; later ones get " 2", " 3"... after the key.
    static constexpr std::string_view unreadableStorageKey = "macroProfiles.v1.unreadable";

    // The stored form of the library.
    struct Library {
        std::vector<MacroProfile> profiles;
        UUID activeID;
        std::optional<UUID> fallbackID;

        JSONValue toJSON() const;
    };

    // Loads the library and writes it back at once; onChange is not called.
    explicit ProfileStore(Settings& defaults);
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    const std::vector<MacroProfile>& profiles() const { return profiles_; }
    const UUID& activeID() const { return activeID_; }
    const std::optional<UUID>& fallbackID() const { return fallbackID_; }

    // For views: after every change of profiles, activeID or fallbackID.
    Signal<> onAnyChange;
    // For the device manager: the active profile changed, or a profile's
    // keys changed through applyEdit.
    Signal<> onChange;

    // Held weakly: once the editing window's undo manager is gone, edits file
    // no more steps.
    void setUndoManager(std::weak_ptr<UndoManager> undoManager) {
        undoManager_ = std::move(undoManager);
    }
    // For views that file several edits as one step.
    std::shared_ptr<UndoManager> undoManager() const { return undoManager_.lock(); }

    const MacroProfile& activeProfile() const;
    // The first profile linked to the app, comparing bundle ids without regard to case.
    const MacroProfile* linkedProfile(std::string_view appID) const;
    // The linked profile's id, else the fallback id.
    std::optional<UUID> profileForApp(const std::optional<std::string>& appID) const;

    void select(const UUID& id);
    // An empty profile named "New Profile", or a copy of the active profile
    // named "<name> Copy" (made unique), placed after the active one and made active.
    MacroProfile addProfile(bool duplicate);
    // Refused for the last profile.
    void deleteProfile(const UUID& id);
    void rename(const UUID& id, const std::string& name);
    // Links the app to this profile and to no other; refused for an empty bundle id.
    void linkApp(const AppTarget& app, const UUID& profileID);
    void unlinkApp(std::string_view appID, const UUID& profileID);
    void setFallbackProfile(const std::optional<UUID>& id);

    // Grid and key operations on the active profile. selectGrid and
    // toggleLatch file no undo step.
    bool selectGrid(size_t index);
    // The key's new latched state; none for a key that does not latch.
    std::optional<bool> toggleLatch(size_t keyIndex);
    void swapKeys(size_t a, size_t b);
    void clearKey(size_t keyIndex);
    void addGrid();
    void moveGrid(size_t from, size_t to);
    void deleteGrid(size_t index);
    // Stores the edited grids and current grid of the profile with the same
    // id and makes it active; an edit whose grids equal the stored ones does
    // nothing. Undoing restores the earlier grids under the same name.
    void applyEdit(const MacroProfile& edited, const std::string& actionName);

    // The base name, or the base name and " 2", " 3"... whichever is unused.
    std::string uniqueName(const std::string& base) const;
    // The stored profile as this version lays it out, or none when it cannot:
    // another version, or a first grid of other than 11 or 12 keys.
    static std::optional<MacroProfile> migrated(MacroProfile profile);

private:
    void load();
    void keepUnreadable(const StoredValue& stored, const std::string& why);
    void save();
    void changedActive();
    MacroProfile* find(const UUID& id);
    MacroProfile& active();
    const MacroGrid& currentGrid() const;

    Settings& defaults_;
    std::vector<MacroProfile> profiles_;
    UUID activeID_;
    std::optional<UUID> fallbackID_;
    std::weak_ptr<UndoManager> undoManager_;
    // Undo steps outlive a store in tests; they check this before touching it.
    LifetimeGuard guard_;
};

}  // namespace tarn
