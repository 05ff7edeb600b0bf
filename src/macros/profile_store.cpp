/*
 * Turns the stored library into profiles that fit the present layout, then changes them and writes
 * the library back after a change. Loading goes from bytes to JSON to profile records to migrated
 * profiles, and a library that does not come through whole is set aside under another key before
 * the first save. Operations check their arguments, change the state, save, and then signal, so
 * listeners see what is already stored. Key edits and changes to the set of grids work on a copy
 * of the active profile and pass through applyEdit, which files the undo step; the other
 * operations act on the stored state directly.
 */
#include "macros/profile_store.h"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "base/json_decoding.h"
#include "base/log.h"
#include "base/result.h"
#include "base/unicode.h"

namespace tarn {

namespace {

const Logger profilesLog("profiles");

// A library as stored, with the profile records that did not read left out.
struct StoredLibrary {
    std::vector<MacroProfile> profiles;
    std::optional<UUID> activeID;
    std::optional<UUID> fallbackID;
    size_t unreadable = 0;
    // Path and message of the first record that did not read, for the log; empty while unreadable
    // is 0.
    std::string firstProblem;
};

// A problem at the root has an empty path; the message then stands alone instead of following a
// bare colon.
std::string describe(const DecodingError& error) {
    return error.path.empty() ? error.message : error.path + ": " + error.message;
}

// Reads the older single-profile form. Bytes that are not JSON and JSON that is not a profile both
// give none, since load treats the two alike.
std::optional<MacroProfile> readProfile(const StoredValue::Data& bytes) {
    auto json = JSONValue::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!json) return std::nullopt;
    auto profile = MacroProfile::fromJSON(*json);
    if (!profile) return std::nullopt;
    return std::move(*profile);
}

// Fails only when the library itself does not read (not JSON, not an object,
// no "profiles" list, an id that is not a UUID); a profile record that does
// not read is counted and left out.
Result<StoredLibrary, std::string> readLibrary(const StoredValue::Data& bytes) {
    auto json = JSONValue::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!json) return fail(json.error().description());
    auto read = [](const JSONDecoder::Node& root) -> std::optional<StoredLibrary> {
        if (!root.expectObject()) return std::nullopt;
        StoredLibrary library;
        library.activeID = decodeUUID(root["activeID"], true);
        // The fallback may be missing; a missing active id fails the library in the test below.
        library.fallbackID = decodeUUID(root["fallbackID"], false);
        auto records = root["profiles"].elements();
        if (!records || !library.activeID) return std::nullopt;
        for (const auto& record : *records) {
            // A record is decoded apart from the root and brings its own result, so a bad one
            // costs that record and not the library.
            auto profile = MacroProfile::fromJSON(record.json() ? *record.json() : JSONValue());
            if (profile) {
                library.profiles.push_back(std::move(*profile));
            } else if (library.unreadable++ == 0) {
                // The count is tested before it grows, so this keeps the first problem alone: with
                // the first and third records bad, unreadable ends at 2 and the text speaks of the
                // first.
                library.firstProblem = record.path() + ": " + describe(profile.error());
            }
        }
        return library;
    };
    auto library = JSONDecoder::decode(*json, read);
    if (!library) return fail(describe(library.error()));
    return std::move(*library);
}

// Linking, unlinking and lookup share this one comparison; if they differed, an app could be
// linked under a spelling that unlinking does not find.
bool sameAppID(std::string_view a, std::string_view b) {
    return unicode::equalsIgnoringCase(a, b);
}

// The ids of a grid's keys in order, which moveGrid uses to recognise a grid after its index has
// changed.
std::vector<UUID> keyIDs(const MacroGrid& grid) {
    std::vector<UUID> ids;
    ids.reserve(grid.size());
    for (const MacroButton& key : grid) ids.push_back(key.id);
    return ids;
}

}  // namespace

// Without a fallback the key is left out altogether, and readLibrary takes its absence as none.
JSONValue ProfileStore::Library::toJSON() const {
    JSONArray records;
    records.reserve(profiles.size());
    for (const MacroProfile& profile : profiles) records.push_back(profile.toJSON());
    JSONObject object{{"profiles", std::move(records)}, {"activeID", activeID.uuidString()}};
    if (fallbackID) object.setValue("fallbackID", fallbackID->uuidString());
    return object;
}

// The id given to activeID_ here is provisional, as load assigns it anew in every case. Saving at
// once stores the migrated form, and it must follow load, which first sets aside a library that
// did not load whole.
ProfileStore::ProfileStore(Settings& defaults)
    : defaults_(defaults), activeID_(MacroProfile::defaultProfile().id) {
    load();
    save();
}

// Steps filed under this store hold a pointer to it, so they are taken out of the undo manager
// while it still exists. The lifetime check inside the step covers a manager that was replaced
// earlier and is not reached from here.
ProfileStore::~ProfileStore() {
    if (auto undoManager = undoManager_.lock()) undoManager->removeAllActions(this);
}

// Tries the stored library, then the older single profile, then the default profile. Ends with at
// least one profile, an active id that names one, and a fallback id that names one or is none.
void ProfileStore::load() {
    std::vector<MacroProfile> candidates;
    std::optional<UUID> rememberedActive;
    std::optional<UUID> rememberedFallback;
    bool fromLibrary = false;

    // Why the stored library is not carried over whole; empty when it is.
    std::string loss;
    const auto stored = defaults_.object(storageKey);
    if (stored) {
        // A value of another kind than data gives a null pointer here and is reported as a failed
        // library without being parsed.
        const auto* bytes = std::get_if<StoredValue::Data>(&stored->storage);
        Result<StoredLibrary, std::string> library =
            bytes ? readLibrary(*bytes) : fail(std::string("not a data value"));
        // A library none of whose records read counts as unreadable whole.
        if (library && (library->unreadable == 0 || !library->profiles.empty())) {
            // Set even if migration then rejects all the profiles, so the older single profile is
            // not brought back beside a library that did read. A library with an empty list also
            // gets here, because nothing in it was unreadable.
            fromLibrary = true;
            rememberedActive = library->activeID;
            rememberedFallback = library->fallbackID;
            size_t leftOut = 0;
            for (MacroProfile& profile : library->profiles) {
                if (auto migrated = ProfileStore::migrated(std::move(profile)))
                    candidates.push_back(std::move(*migrated));
                else
                    ++leftOut;
            }
            if (library->unreadable > 0)
                loss = std::to_string(library->unreadable) + " unreadable profile(s), first at " +
                       library->firstProblem;
            // Both kinds of loss can occur together; the separator is added when the first has
            // already written its part, as in "1 unreadable profile(s), first at ...; 2 profile(s)
            // of another layout left out".
            if (leftOut > 0)
                loss += (loss.empty() ? "" : "; ") + std::to_string(leftOut) +
                        " profile(s) of another layout left out";
        } else {
            loss = library ? "no profile record reads, first at " + library->firstProblem
                           : "unreadable: " + library.error();
        }
    }
    if (!fromLibrary) {
        if (auto legacy = defaults_.data(legacyStorageKey); legacy.value) {
            if (auto profile = readProfile(*legacy.value)) {
                if (auto migrated = ProfileStore::migrated(std::move(*profile)))
                    candidates.push_back(std::move(*migrated));
            }
        }
    }
    // The front() calls below and in activeProfile need a profile to be there.
    if (candidates.empty()) candidates.push_back(MacroProfile::defaultProfile());

    profiles_ = std::move(candidates);
    // Looks ids up through find, which searches profiles_, so the candidates must have been moved
    // there first. A remembered id may belong to a profile that was left out.
    auto has = [this](const std::optional<UUID>& id) { return id && find(*id) != nullptr; };
    activeID_ = has(rememberedActive) ? *rememberedActive : profiles_.front().id;
    fallbackID_ = has(rememberedFallback) ? rememberedFallback : std::nullopt;

    // Saving the loaded library replaces what is stored; keep what did not
    // load so that nothing the user made is lost to one bad record.
    if (!loss.empty()) keepUnreadable(*stored, loss);
}

// Copies the stored value to the first free key: the plain one, then the same with ".2", ".3" and
// so on. Copies that are already there are not overwritten.
void ProfileStore::keepUnreadable(const StoredValue& stored, const std::string& why) {
    std::string key(unreadableStorageKey);
    for (int n = 2;; ++n) {
        auto kept = defaults_.object(key);
        if (!kept) break;
        // An identical copy ends the search, so loading the same damaged library again does not
        // pile up duplicates.
        if (*kept == stored) {
            profilesLog.warning("stored profile library did not load whole (" + why +
                                "); it is already kept under " + key);
            return;
        }
        key = std::string(unreadableStorageKey) + "." + std::to_string(n);
    }
    defaults_.set(key, stored);
    profilesLog.warning("stored profile library did not load whole (" + why + "); kept it under " +
                        key);
}

// Writes the whole library as JSON text in a data value, the kind that load accepts.
void ProfileStore::save() {
    const std::string text = Library{profiles_, activeID_, fallbackID_}.toJSON().serialized();
    defaults_.set(storageKey, StoredValue::Data(text.begin(), text.end()));
}

void ProfileStore::changedActive() {
    onChange();
}

// The pointer leads into profiles_ and holds until a profile is inserted or erased.
MacroProfile* ProfileStore::find(const UUID& id) {
    auto it = std::find_if(profiles_.begin(), profiles_.end(),
                           [&](const MacroProfile& p) { return p.id == id; });
    return it == profiles_.end() ? nullptr : &*it;
}

// The first profile stands in if no id matches, so the reference is valid as long as the list is
// not empty; load and deleteProfile see to that.
const MacroProfile& ProfileStore::activeProfile() const {
    for (const MacroProfile& profile : profiles_)
        if (profile.id == activeID_) return profile;
    return profiles_.front();
}

// Reuses the const lookup. Casting const away is sound because this method is not const and the
// profiles themselves are not const objects.
MacroProfile& ProfileStore::active() {
    return const_cast<MacroProfile&>(std::as_const(*this).activeProfile());
}

// Indexes without a check, so currentGrid must stay below the number of grids; migrated,
// selectGrid and applyEdit each enforce that bound.
const MacroGrid& ProfileStore::currentGrid() const {
    const MacroProfile& profile = activeProfile();
    return profile.grids[profile.currentGrid];
}

const MacroProfile* ProfileStore::linkedProfile(std::string_view appID) const {
    for (const MacroProfile& profile : profiles_) {
        for (const AppTarget& app : profile.linkedApps)
            if (sameAppID(app.appID, appID)) return &profile;
    }
    return nullptr;
}

// Without an app id the search is skipped and the fallback answers, which may itself be none.
std::optional<UUID> ProfileStore::profileForApp(const std::optional<std::string>& appID) const {
    if (appID) {
        if (const MacroProfile* profile = linkedProfile(*appID)) return profile->id;
    }
    return fallbackID_;
}

void ProfileStore::select(const UUID& id) {
    if (id == activeID_ || !find(id)) return;
    activeID_ = id;
    save();
    onAnyChange();
    changedActive();
}

// The new profile is built in full before the insertion, because source refers into profiles_ and
// inserting may move the elements.
MacroProfile ProfileStore::addProfile(bool duplicate) {
    const MacroProfile& source = activeProfile();
    const std::string name = uniqueName(duplicate ? source.name + " Copy" : "New Profile");
    MacroProfile profile = duplicate ? source.duplicate(name) : MacroProfile::empty(name);
    auto position = std::find_if(profiles_.begin(), profiles_.end(),
                                 [&](const MacroProfile& p) { return p.id == activeID_; });
    // Insertion goes before the given position, so stepping one further puts the profile right
    // after the active one.
    if (position != profiles_.end()) ++position;
    profiles_.insert(position, profile);
    activeID_ = profile.id;
    save();
    onAnyChange();
    changedActive();
    return profile;
}

void ProfileStore::deleteProfile(const UUID& profileID) {
    // A copy: the caller's id may live in the profile about to go.
    const UUID id = profileID;
    // The last profile stays, which also keeps size() - 1 below from wrapping around.
    if (profiles_.size() < 2) return;
    auto it = std::find_if(profiles_.begin(), profiles_.end(),
                           [&](const MacroProfile& p) { return p.id == id; });
    if (it == profiles_.end()) return;
    const size_t position = static_cast<size_t>(it - profiles_.begin());
    profiles_.erase(it);
    const bool wasActive = id == activeID_;
    // After the erase the old position holds the profile that followed. Deleting the last of three
    // gives min(2, 1) = 1, the one before it; deleting the first gives 0, the former second.
    if (wasActive) activeID_ = profiles_[std::min(position, profiles_.size() - 1)].id;
    // Cleared so that the fallback does not name a profile that is gone.
    if (fallbackID_ == id) fallbackID_.reset();
    save();
    onAnyChange();
    if (wasActive) changedActive();
}

// Signals onAnyChange alone, as a name changes neither the active profile nor its keys. The name
// is stored as given, without uniqueName; profiles are told apart by id.
void ProfileStore::rename(const UUID& id, const std::string& name) {
    MacroProfile* profile = find(id);
    if (!profile || profile->name == name) return;
    profile->name = name;
    save();
    onAnyChange();
}

void ProfileStore::linkApp(const AppTarget& linking, const UUID& profileID) {
    // A copy: the caller's app may be one of the entries removed below.
    const AppTarget app = linking;
    MacroProfile* target = find(profileID);
    if (app.appID.empty() || !target) return;
    auto same = [&](const AppTarget& linked) {
        return sameAppID(linked.appID, app.appID);
    };
    // The app is taken from all other profiles first, so that linkedProfile has one answer for it.
    for (MacroProfile& profile : profiles_) {
        if (&profile != target) std::erase_if(profile.linkedApps, same);
    }
    auto existing = std::find_if(target->linkedApps.begin(), target->linkedApps.end(), same);
    // Replacing the entry where it stands keeps the order of the links and takes over the new
    // spelling of the id.
    if (existing != target->linkedApps.end())
        *existing = app;
    else
        target->linkedApps.push_back(app);
    save();
    onAnyChange();
}

void ProfileStore::unlinkApp(std::string_view unlinking, const UUID& profileID) {
    // A copy, since the view may point into an entry that the removal below destroys or shifts.
    const std::string appID(unlinking);
    MacroProfile* profile = find(profileID);
    if (!profile) return;
    const size_t removed = std::erase_if(profile->linkedApps, [&](const AppTarget& linked) {
        return sameAppID(linked.appID, appID);
    });
    if (removed == 0) return;
    save();
    onAnyChange();
}

// Passing none clears the fallback, while an id that names no profile is refused.
void ProfileStore::setFallbackProfile(const std::optional<UUID>& id) {
    if (id == fallbackID_ || (id && !find(*id))) return;
    fallbackID_ = id;
    save();
    onAnyChange();
}

// False means nothing changed, either because the grid is already current or because the index is
// out of range. onChange stays silent, so the caller learns of the switch from the result.
bool ProfileStore::selectGrid(size_t index) {
    MacroProfile& profile = active();
    if (index == profile.currentGrid || index >= profile.grids.size()) return false;
    profile.currentGrid = index;
    save();
    onAnyChange();
    return true;
}

std::optional<bool> ProfileStore::toggleLatch(size_t keyIndex) {
    MacroProfile& profile = active();
    MacroGrid& grid = profile.grids[profile.currentGrid];
    if (keyIndex >= grid.size() || !grid[keyIndex].isToggle) return std::nullopt;
    // The inner assignment flips the stored flag and its value is then kept for the return, so the
    // answer is the state after the flip.
    const bool isActive = grid[keyIndex].isActive = !grid[keyIndex].isActive;
    save();
    onAnyChange();
    return isActive;
}

// Works on a copy so that applyEdit can compare it with the stored grids and keep those for undo.
// Whole buttons change places, ids included.
void ProfileStore::swapKeys(size_t a, size_t b) {
    const size_t count = currentGrid().size();
    if (a == b || a >= count || b >= count) return;
    MacroProfile edited = activeProfile();
    std::swap(edited.grids[edited.currentGrid][a], edited.grids[edited.currentGrid][b]);
    applyEdit(edited, "Move Key");
}

void ProfileStore::clearKey(size_t keyIndex) {
    if (keyIndex >= currentGrid().size()) return;
    MacroProfile edited = activeProfile();
    edited.grids[edited.currentGrid][keyIndex] = MacroButton::blank();
    applyEdit(edited, "Clear Key");
}

void ProfileStore::addGrid() {
    MacroProfile edited = activeProfile();
    if (edited.grids.size() >= kMaxGrids) return;
    // Raised before the insertion, so the blank grid goes right after the current one and becomes
    // current: with three grids and index 1 current, it lands at 2 and the old third grid moves to
    // 3.
    edited.currentGrid += 1;
    edited.grids.insert(edited.grids.begin() + static_cast<ptrdiff_t>(edited.currentGrid),
                        MacroProfile::blankGrid());
    applyEdit(edited, "Add Grid");
}

// The target index counts in the list after removal, so it is where the grid ends up: moving 0 to
// 2 in A B C D gives B C D, then B C A D.
void ProfileStore::moveGrid(size_t from, size_t to) {
    MacroProfile edited = activeProfile();
    const size_t count = edited.grids.size();
    if (from == to || from >= count || to >= count) return;
    // Taken before the move below, which may empty the very grid that is current.
    const std::vector<UUID> current = keyIDs(edited.grids[edited.currentGrid]);
    MacroGrid moving = std::move(edited.grids[from]);
    edited.grids.erase(edited.grids.begin() + static_cast<ptrdiff_t>(from));
    edited.grids.insert(edited.grids.begin() + static_cast<ptrdiff_t>(to), std::move(moving));
    // The same grid stays current wherever it now stands, whether it was moved itself or shifted
    // by the move of another.
    auto it = std::find_if(edited.grids.begin(), edited.grids.end(),
                           [&](const MacroGrid& grid) { return keyIDs(grid) == current; });
    edited.currentGrid =
        it == edited.grids.end() ? 0 : static_cast<size_t>(it - edited.grids.begin());
    applyEdit(edited, "Move Grid");
}

void ProfileStore::deleteGrid(size_t index) {
    MacroProfile edited = activeProfile();
    if (edited.grids.size() < 2 || index >= edited.grids.size()) return;
    edited.grids.erase(edited.grids.begin() + static_cast<ptrdiff_t>(index));
    // Going back one is needed when an earlier grid went, or when the last grid was current and
    // went: with three grids and index 2 current, deleting 0 or 2 gives 1. Otherwise the index
    // stands, and a deleted current grid is succeeded by the next.
    if (index < edited.currentGrid || edited.currentGrid == edited.grids.size())
        edited.currentGrid -= 1;
    applyEdit(edited, "Delete Grid");
}

// Grids and the current index are taken from the edit, while the name, links and other fields of
// the stored profile stay. Undo therefore does not revert a rename made in between.
void ProfileStore::applyEdit(const MacroProfile& edited, const std::string& actionName) {
    MacroProfile* stored = find(edited.id);
    // A profile deleted since the step was filed is not found, so undoing its edits does nothing.
    // A difference in the current index alone does not count as an edit.
    if (!stored || stored->grids == edited.grids) return;
    // A profile without grids, or with more than the device pages through,
    // would break what every reader relies on.
    if (edited.grids.empty() || edited.grids.size() > kMaxGrids) return;
    // Copied before the overwrite, as this is what the undo step brings back.
    MacroProfile earlier = *stored;
    stored->grids = edited.grids;
    stored->currentGrid = std::min(edited.currentGrid, edited.grids.size() - 1);
    activeID_ = stored->id;
    save();
    if (auto undoManager = undoManager_.lock()) {
        // Undoing runs applyEdit again with the earlier profile, which files a step in the other
        // direction under the same name.
        undoManager->registerUndo(
            this, [this, life = guard_.lifetime(), earlier = std::move(earlier), actionName] {
                if (life.alive()) applyEdit(earlier, actionName);
            });
        undoManager->setActionName(actionName);
    }
    onAnyChange();
    changedActive();
}

// Names compare exactly. Numbers start at 2 and the first gap is used: with "New Profile" and "New
// Profile 3" taken, the answer is "New Profile 2".
std::string ProfileStore::uniqueName(const std::string& base) const {
    std::set<std::string, std::less<>> names;
    for (const MacroProfile& profile : profiles_) names.insert(profile.name);
    if (!names.contains(base)) return base;
    for (size_t n = 2;; ++n) {
        std::string name = base + " " + std::to_string(n);
        if (!names.contains(name)) return name;
    }
}

std::optional<MacroProfile> ProfileStore::migrated(MacroProfile profile) {
    if (profile.version != 1 || profile.grids.empty()) return std::nullopt;
    // The first grid decides whether the layout is known; the later ones go to normalizedGrid
    // whatever their size.
    const size_t firstKeys = profile.grids.front().size();
    if (firstKeys != MacroProfile::kKeysPerGrid && firstKeys != MacroProfile::kKeysPerGrid - 1)
        return std::nullopt;
    // Grids past the limit are cut off before the index is clamped, so ten grids with index 9
    // current become eight with index 7.
    if (profile.grids.size() > kMaxGrids) profile.grids.resize(kMaxGrids);
    for (MacroGrid& grid : profile.grids) grid = MacroProfile::normalizedGrid(std::move(grid));
    profile.currentGrid = std::min(profile.currentGrid, profile.grids.size() - 1);
    return profile;
}

}  // namespace tarn
