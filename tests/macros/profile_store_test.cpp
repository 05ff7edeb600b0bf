/*
 * Exercises ProfileStore from loading and migrating its stored library to selecting, linking,
 * editing and undoing. Tests write JSON into in-memory settings, construct a store over them, call
 * its methods, and then compare the profiles in memory with what a second store reads back from
 * the same settings. StoreFixture supplies three known profiles and counts settings writes and
 * change signals, which is how refused operations are told from accepted ones. The settings must
 * be filled before the store is constructed, because the constructor loads them.
 */
#include "macros/profile_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"

namespace tarn {
namespace {

// Counts writes so tests can tell an operation that saved from one that did not.
class CountingSettings : public MemorySettings {
public:
    void set(std::string_view key, StoredValue value) override {
        // Counts each call, even one that stores an equal value, and then forwards it so that
        // reads still work.
        ++writes;
        MemorySettings::set(key, std::move(value));
    }
    int writes = 0;
};

StoredValue::Data bytes(std::string_view text) {
    return StoredValue::Data(text.begin(), text.end());
}

std::string text(const StoredValue::Data& data) {
    return std::string(data.begin(), data.end());
}

constexpr char kID1[] = "00000000-0000-4000-8000-000000000001";
// Ends in a letter, so the lower-case spelling in the load cases really differs from it.
constexpr char kID2[] = "00000000-0000-4000-8000-00000000000B";
constexpr char kID3[] = "00000000-0000-4000-8000-000000000003";
constexpr char kUnknownID[] = "00000000-0000-4000-8000-0000000000FF";

// The text must be a valid UUID, since the result of the parse is dereferenced unchecked.
UUID uuid(const char* text) {
    return *UUID::fromString(text);
}

// A grid whose keys are labelled after the grid, so tests can tell grids apart.
MacroGrid labelledGrid(const std::string& label, size_t keys = 12) {
    MacroGrid grid(keys);
    for (MacroButton& key : grid) {
        key.label = label;
        key.action = MacroAction::typeText(label);
    }
    return grid;
}

MacroProfile profile(const char* id, std::string name, std::vector<MacroGrid> grids,
                     size_t currentGrid = 0, int64_t version = 1) {
    MacroProfile p;
    p.id = uuid(id);
    p.name = std::move(name);
    p.grids = std::move(grids);
    p.currentGrid = currentGrid;
    p.version = version;
    return p;
}

std::string record(const MacroProfile& p) {
    return p.toJSON().serialized();
}

// Pastes the records in as raw text, so a test can pass one that is no profile: the record "7"
// gives {"profiles":[7],"activeID":...}. The extra text follows the quoted active id directly and
// therefore has to begin with its own comma.
std::string library(const std::vector<std::string>& records, const std::string& activeID,
                    const std::string& extra = "") {
    std::string out = R"({"profiles":[)";
    for (size_t i = 0; i < records.size(); ++i) out += (i ? "," : "") + records[i];
    return out + R"(],"activeID":")" + activeID + "\"" + extra + "}";
}

// The names of the grids of a profile, by the label of their first key.
std::vector<std::string> gridLabels(const MacroProfile& p) {
    // Every grid needs at least one key, because front() is undefined on an empty one.
    std::vector<std::string> labels;
    for (const MacroGrid& grid : p.grids) labels.push_back(grid.front().label);
    return labels;
}

std::vector<std::string> names(const ProfileStore& store) {
    std::vector<std::string> out;
    for (const MacroProfile& p : store.profiles()) out.push_back(p.name);
    return out;
}

// Gives nothing both when no fallback is set and when its id belongs to no profile; an empty
// optional compares unequal to each id.
std::optional<std::string> fallbackName(const ProfileStore& store) {
    for (const MacroProfile& p : store.profiles())
        if (store.fallbackID() == p.id) return p.name;
    return std::nullopt;
}

// Serialized once, so the tests that store these records start from the same text.
const std::string kWork = record(profile(kID1, "Work", {labelledGrid("W")}));
const std::string kHome = record(profile(kID2, "Home", {labelledGrid("H")}));

// The value in stored goes under storageKey and legacy under legacyStorageKey. The remaining
// fields are the expected result, with keptAside telling whether the stored value must also appear
// under unreadableStorageKey.
struct LoadCase {
    const char* what;
    std::optional<StoredValue> stored;
    std::optional<std::string> legacy;
    std::vector<std::string> names;
    std::string active;
    std::optional<std::string> fallback;
    bool keptAside;
};

TEST(ProfileStore, LoadsTheLibraryTheLegacyProfileOrTheDefault) {
    // Valid JSON without an id or grids, so this record fails while the library around it still
    // parses.
    const std::string unreadableRecord = R"({"version":1,"name":"Broken"})";
    // The legacy profile steps in when no library is stored, when the library as a whole cannot be
    // read, or when its only record is unreadable. It does not step in for an empty library or one
    // holding just a version 2 profile; these give Default. An active id that matches no loaded
    // profile falls back to the first one, as in "version 2 left out", where Home's id belonged to
    // the record that was dropped and Work becomes active.
    const LoadCase cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, {"Default"}, "Default", std::nullopt, false},
        {"library",
         bytes(library({kWork, kHome}, kID2, std::string(R"(,"fallbackID":")") + kID1 + "\"")),
         std::nullopt,
         {"Work", "Home"},
         "Home",
         "Work",
         false},
        {"unknown active and fallback",
         bytes(library({kWork, kHome}, kUnknownID,
                       std::string(R"(,"fallbackID":")") + kUnknownID + "\"")),
         std::nullopt,
         {"Work", "Home"},
         "Work",
         std::nullopt,
         false},
        {"null fallback, lower-case ids",
         bytes(library({kWork, kHome}, "00000000-0000-4000-8000-00000000000b",
                       R"(,"fallbackID":null)")),
         std::nullopt,
         {"Work", "Home"},
         "Home",
         std::nullopt,
         false},
        {"library not JSON", bytes("{"), kHome, {"Home"}, "Home", std::nullopt, true},
        {"library not data", StoredValue("text"), kHome, {"Home"}, "Home", std::nullopt, true},
        {"active id not a UUID",
         bytes(library({kWork}, "nope")),
         kHome,
         {"Home"},
         "Home",
         std::nullopt,
         true},
        {"legacy only", std::nullopt, kWork, {"Work"}, "Work", std::nullopt, false},
        {"unreadable legacy", std::nullopt, "[]", {"Default"}, "Default", std::nullopt, false},
        // One bad record no longer costs the others.
        {"one unreadable record",
         bytes(library({kWork, unreadableRecord, kHome}, kID2)),
         std::nullopt,
         {"Work", "Home"},
         "Home",
         std::nullopt,
         true},
        {"no record reads",
         bytes(library({unreadableRecord}, kID1)),
         kHome,
         {"Home"},
         "Home",
         std::nullopt,
         true},
        {"empty library",
         bytes(library({}, kID1)),
         kHome,
         {"Default"},
         "Default",
         std::nullopt,
         false},
        {"version 2 left out",
         bytes(library({kWork, record(profile(kID2, "Next", {labelledGrid("N")}, 0, 2))}, kID2)),
         std::nullopt,
         {"Work"},
         "Work",
         std::nullopt,
         true},
        {"only version 2",
         bytes(library({record(profile(kID2, "Next", {labelledGrid("N")}, 0, 2))}, kID2)),
         kWork,
         {"Default"},
         "Default",
         std::nullopt,
         true},
        {"13 keys left out",
         bytes(library({kWork, record(profile(kID2, "Big", {labelledGrid("B", 13)}))}, kID1)),
         std::nullopt,
         {"Work"},
         "Work",
         std::nullopt,
         true},
        {"10 keys in legacy",
         std::nullopt,
         record(profile(kID3, "Small", {labelledGrid("S", 10)})),
         {"Default"},
         "Default",
         std::nullopt,
         false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySettings settings;
        if (c.stored) settings.set(ProfileStore::storageKey, *c.stored);
        if (c.legacy) settings.set(ProfileStore::legacyStorageKey, bytes(*c.legacy));
        bool told = false;
        ProfileStore store(settings);
        Connection telling = store.onChange.connect([&] { told = true; });

        EXPECT_EQ(names(store), c.names);
        EXPECT_EQ(store.activeProfile().name, c.active);
        EXPECT_EQ(store.activeID(), store.activeProfile().id);
        EXPECT_EQ(fallbackName(store), c.fallback);
        EXPECT_FALSE(told);
        // The loaded library is written at once; the legacy value is never touched.
        auto saved = settings.data(ProfileStore::storageKey);
        // Asserted, because the value is dereferenced below.
        ASSERT_TRUE(saved.value);
        // Builds a library from the public accessors and compares its serialized form, so that any
        // difference in profiles, active id or fallback between memory and settings shows up.
        const ProfileStore::Library loaded{store.profiles(), store.activeID(), store.fallbackID()};
        EXPECT_EQ(text(*saved.value), loaded.toJSON().serialized());
        if (c.legacy) {
            EXPECT_EQ(text(*settings.data(ProfileStore::legacyStorageKey).value), *c.legacy);
        }
        auto kept = settings.object(ProfileStore::unreadableStorageKey);
        EXPECT_EQ(kept.has_value(), c.keptAside);
        if (c.keptAside) {
            // The stored value is kept whole and in its own type, even when it was a plain string
            // or when just one of its records was bad.
            EXPECT_EQ(*kept, *c.stored);
        }
    }
}

TEST(ProfileStore, MigratesGridCountsAndSizes) {
    std::vector<MacroGrid> ten;
    // Grid 0 has 11 keys and the other nine have 14. Both sizes are brought to 12 on loading,
    // whereas the cases above show grids of 10 and 13 keys being refused.
    for (int i = 0; i < 10; ++i) ten.push_back(labelledGrid(std::to_string(i), i == 0 ? 11 : 14));
    MemorySettings settings;
    settings.set(ProfileStore::storageKey,
                 bytes(library({record(profile(kID1, "Many", ten, 9))}, kID1)));
    ProfileStore store(settings);

    const MacroProfile& loaded = store.activeProfile();
    EXPECT_EQ(gridLabels(loaded),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    // The stored index 9 meant the tenth grid, which is cut off with the ninth; the index is
    // lowered to the last one left, 8 - 1 = 7.
    EXPECT_EQ(loaded.currentGrid, 7u);
    for (const MacroGrid& grid : loaded.grids) EXPECT_EQ(grid.size(), 12u);
    // The eleventh key of the short first grid is kept; a blank one fills it up.
    EXPECT_EQ(loaded.grids[0][10].label, "0");
    EXPECT_EQ(loaded.grids[0][11].label, "");
    EXPECT_EQ(loaded.grids[0][11].action.kind(), MacroAction::Kind::unassigned);
}

TEST(ProfileStore, KeepsEachDifferentUnreadableLibraryOnceAndSaysSo) {
    std::vector<std::string> warnings;
    // The sink captures the local warnings by reference, so the previous one has to be put back
    // before this test ends.
    LogSink previous =
        setLogSink([&](LogLevel level, std::string_view category, std::string_view message) {
            if (level == LogLevel::warning && category == "profiles")
                warnings.emplace_back(message);
        });
    MemorySettings settings;
    // The second record is a bare number: valid JSON but no profile, which is why the warning
    // names profiles[1] and counts one.
    const StoredValue::Data first = bytes(library({kWork, "7"}, kID1));
    settings.set(ProfileStore::storageKey, first);
    { ProfileStore store(settings); }
    { ProfileStore store(settings); }  // the saved library reads whole: nothing more kept
    const StoredValue::Data second = bytes("not json");
    settings.set(ProfileStore::storageKey, second);
    { ProfileStore store(settings); }
    setLogSink(previous);

    // The first library kept holds the plain key and the next different one gets the suffix ".2",
    // so neither overwrites the other. Three loads give two warnings because the middle one found
    // nothing unreadable.
    EXPECT_EQ(settings.data(ProfileStore::unreadableStorageKey).value, first);
    EXPECT_EQ(settings.data(std::string(ProfileStore::unreadableStorageKey) + ".2").value, second);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("1 unreadable profile(s), first at profiles[1]"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find(".unreadable.2"), std::string::npos) << warnings[1];
}

// A store over three profiles, Work (active, grids A B C), Home and Play.
struct StoreFixture {
    CountingSettings settings;
    std::unique_ptr<ProfileStore> store;
    int changes = 0;   // onChange
    int observed = 0;  // the views' signal
    Connection connection;
    Connection counting;

    explicit StoreFixture(std::vector<MacroGrid> workGrids = {labelledGrid("A"), labelledGrid("B"),
                                                              labelledGrid("C")},
                          size_t currentGrid = 0) {
        // Stored before the store is constructed, which reads it right away. Home and Play have
        // one grid each, so grid edits are tried on Work.
        settings.set(ProfileStore::storageKey,
                     bytes(library({record(profile(kID1, "Work", workGrids, currentGrid)), kHome,
                                    record(profile(kID3, "Play", {labelledGrid("P")}))},
                                   kID1)));
        store = std::make_unique<ProfileStore>(settings);
        counting = store->onChange.connect([this] { ++changes; });
        connection = store->onAnyChange.connect([this] { ++observed; });
        // Seeding the settings above has already counted as a write, and loading may add to it;
        // tests count from zero after this.
        settings.writes = 0;
    }
    // These two operators let f-> reach the store while f. reaches the counters and settings of
    // the fixture.
    ProfileStore& operator*() { return *store; }
    ProfileStore* operator->() { return store.get(); }
    // What a fresh store reads back from the settings.
    ProfileStore reloaded() { return ProfileStore(settings); }
};

TEST(ProfileStore, SelectsProfilesAndAnswersWhichBelongsToAnApp) {
    StoreFixture f;
    f->linkApp({"com.example.Mail", "Mail"}, uuid(kID2));
    f->setFallbackProfile(uuid(kID3));
    // The link was made with "com.example.Mail"; lookups ignore letter case.
    EXPECT_EQ(f->linkedProfile("COM.EXAMPLE.MAIL")->name, "Home");
    EXPECT_EQ(f->profileForApp("com.example.mail"), uuid(kID2));
    EXPECT_EQ(f->profileForApp("com.example.other"), uuid(kID3));
    EXPECT_EQ(f->profileForApp(std::nullopt), uuid(kID3));
    // Linking an app and setting the fallback leave the active profile as it was, and onChange
    // stays silent.
    EXPECT_EQ(f.changes, 0);

    // Of the three calls only this one changes the active profile, hence a single signal below.
    f->select(uuid(kID2));
    f->select(uuid(kID2));        // already active
    f->select(uuid(kUnknownID));  // no such profile
    EXPECT_EQ(f->activeProfile().name, "Home");
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.reloaded().activeID(), uuid(kID2));
    EXPECT_EQ(fallbackName(f.reloaded()), "Play");

    f->setFallbackProfile(uuid(kUnknownID));
    f->setFallbackProfile(std::nullopt);
    EXPECT_EQ(f->fallbackID(), std::nullopt);
    EXPECT_EQ(f->profileForApp("com.example.other"), std::nullopt);
}

TEST(ProfileStore, NamesNewProfilesUniquelyAndPlacesThemAfterTheActiveOne) {
    StoreFixture f;
    EXPECT_EQ(f->addProfile(false).name, "New Profile");
    EXPECT_EQ(f->addProfile(false).name, "New Profile 2");
    // Each new profile becomes active, so the second is placed after the first and not directly
    // after Work.
    EXPECT_EQ(names(*f),
              (std::vector<std::string>{"Work", "New Profile", "New Profile 2", "Home", "Play"}));
    EXPECT_EQ(f->activeProfile().name, "New Profile 2");
    EXPECT_EQ(f->activeProfile().grids.size(), 1u);
    EXPECT_EQ(f.changes, 2);

    // Back to Work, since addProfile(true) copies whichever profile is active.
    f->select(uuid(kID1));
    MacroProfile copy = f->addProfile(true);
    EXPECT_EQ(copy.name, "Work Copy");
    EXPECT_EQ(gridLabels(copy), (std::vector<std::string>{"A", "B", "C"}));
    // The keys of a copy get ids of their own, so a key id does not stand for keys in two
    // profiles.
    EXPECT_NE(copy.grids[0][0].id, f->profiles()[0].grids[0][0].id);
    // The copy is active now, so its own name is extended. Copying Work again after the select
    // below finds "Work Copy" taken and gets the number 2 instead.
    EXPECT_EQ(f->addProfile(true).name, "Work Copy Copy");
    f->select(uuid(kID1));
    EXPECT_EQ(f->addProfile(true).name, "Work Copy 2");
    EXPECT_EQ(names(f.reloaded()), names(*f));
    EXPECT_EQ(f->uniqueName("work"), "work");  // names compare exactly
}

TEST(ProfileStore, DeletingReactivatesTheNeighbourAndClearsTheFallback) {
    struct Case {
        const char* what;
        const char* active;
        const char* deleted;
        std::vector<std::string> names;
        std::string nowActive;
        int changes;
    };
    // The library is Work, Home, Play. Deleting Home at index 1 moves Play into that index and
    // makes it active; deleting Play at the end leaves no profile at its index, so Home before it
    // takes over. Deleting a profile that is not active sends no onChange.
    const Case cases[] = {
        {"active in the middle", kID2, kID2, {"Work", "Play"}, "Play", 1},
        {"active at the end", kID3, kID3, {"Work", "Home"}, "Home", 1},
        {"another profile", kID1, kID2, {"Work", "Play"}, "Work", 0},
        {"unknown", kID1, kUnknownID, {"Work", "Home", "Play"}, "Work", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        f->select(uuid(c.active));
        // The fallback is the profile about to go, so that clearing it can be seen; for the
        // unknown id it is Work, which must survive. The comparison is between pointers, not
        // texts, and works because the case stores kUnknownID itself.
        f->setFallbackProfile(uuid(c.deleted == kUnknownID ? kID1 : c.deleted));
        // Selecting the profile above may already have sent a signal.
        f.changes = 0;
        f->deleteProfile(uuid(c.deleted));
        EXPECT_EQ(names(*f), c.names);
        EXPECT_EQ(f->activeProfile().name, c.nowActive);
        EXPECT_EQ(f.changes, c.changes);
        EXPECT_EQ(f->fallbackID().has_value(), c.deleted == kUnknownID);
    }

    StoreFixture f;
    f.changes = 0;
    // The argument may refer into the element that is erased, so the store must not depend on
    // reading it afterwards. Home becoming active shows that the deletion still recognised the
    // active profile.
    f->deleteProfile(f->profiles()[0].id);  // the active one, by an id that lives in the library
    EXPECT_EQ(names(*f), (std::vector<std::string>{"Home", "Play"}));
    EXPECT_EQ(f->activeID(), uuid(kID2));
    EXPECT_EQ(f.changes, 1);
    f->deleteProfile(uuid(kID3));
    f.settings.writes = 0;
    f->deleteProfile(uuid(kID2));  // the last profile stays
    EXPECT_EQ(names(*f), (std::vector<std::string>{"Home"}));
    EXPECT_EQ(f.settings.writes, 0);
}

TEST(ProfileStore, LinksEachAppToOneProfile) {
    StoreFixture f;
    f->linkApp({"com.example.Mail", "Mail"}, uuid(kID2));
    f->linkApp({"com.example.Notes", "Notes"}, uuid(kID2));
    f->linkApp({"com.example.mail", "Mail"}, uuid(kID3));  // moves it
    EXPECT_EQ(f->profiles()[1].linkedApps,
              (std::vector<AppTarget>{{"com.example.Notes", "Notes"}}));
    EXPECT_EQ(f->profiles()[2].linkedApps, (std::vector<AppTarget>{{"com.example.mail", "Mail"}}));

    // Linking again under another letter case replaces the entry in its place.
    f->linkApp({"com.example.Other", "Other"}, uuid(kID3));
    // The entry keeps index 0, ahead of Other, but takes over the new spelling of the id and the
    // new name.
    f->linkApp({"COM.EXAMPLE.MAIL", "Mail 2"}, uuid(kID3));
    EXPECT_EQ(
        f->profiles()[2].linkedApps,
        (std::vector<AppTarget>{{"COM.EXAMPLE.MAIL", "Mail 2"}, {"com.example.Other", "Other"}}));

    // The next three calls are refused: an empty app id, an unknown profile, and an unlink aimed
    // at a profile that does not hold the link.
    f.settings.writes = 0;
    f->linkApp({"", "Nameless"}, uuid(kID3));
    f->linkApp({"com.example.x", "X"}, uuid(kUnknownID));
    f->unlinkApp("com.example.Notes", uuid(kID3));  // linked elsewhere
    EXPECT_EQ(f.settings.writes, 0);

    // Linking to Work first has to take the entry out of Play, which could destroy the argument if
    // it refers to that entry. The entry must arrive in Work intact.
    f->linkApp(f->profiles()[2].linkedApps[1], uuid(kID1));  // an entry of the library itself
    EXPECT_EQ(f->profiles()[0].linkedApps,
              (std::vector<AppTarget>{{"com.example.Other", "Other"}}));
    EXPECT_EQ(f->profiles()[2].linkedApps.size(), 1u);
    // The same hazard for unlinking: the id passed in belongs to the entry being removed.
    f->unlinkApp(f->profiles()[0].linkedApps[0].appID, uuid(kID1));
    EXPECT_TRUE(f->profiles()[0].linkedApps.empty());
    f->unlinkApp("com.example.notes", uuid(kID2));
    EXPECT_TRUE(f->profiles()[1].linkedApps.empty());
    EXPECT_EQ(f.reloaded().profiles()[2].linkedApps, f->profiles()[2].linkedApps);
    EXPECT_EQ(f.changes, 0);
}

TEST(ProfileStore, RenamesExactly) {
    StoreFixture f;
    f->rename(uuid(kID2), "Home");
    EXPECT_EQ(f.settings.writes, 0);
    // Neither the spaces nor the letter case are normalised, so this counts as a different name
    // and is saved as it stands.
    f->rename(uuid(kID2), "  home ");
    EXPECT_EQ(f.reloaded().profiles()[1].name, "  home ");
    EXPECT_EQ(f.changes, 0);
    // Renaming reaches onAnyChange but not onChange, so a listener that shows names needs the
    // former.
    EXPECT_GT(f.observed, 0);
}

// The edit runs on a store whose active profile has grids A, B and C with currentGrid selected.
// The fields grids and current hold the labels expected afterwards, so they follow a grid even
// when its index changes.
struct GridCase {
    const char* what;
    size_t currentGrid;
    std::function<void(ProfileStore&)> edit;
    std::vector<std::string> grids;
    std::string current;
    const char* undoName;  // nullptr: refused, nothing changes
};

TEST(ProfileStore, EditsGridsOfTheActiveProfile) {
    // The current grid is kept by identity, not by index: moving grid 0 to 2 gives B, C, A with A
    // still current, now at index 2. Deleting the current grid selects the one that slides into
    // its index, or the new last one if there is none. The swap and clear cases leave the first
    // key's label alone, so their effect on the keys is checked in later tests.
    const GridCase cases[] = {
        {"add after the current",
         0,
         [](ProfileStore& s) { s.addGrid(); },
         {"A", "", "B", "C"},
         "",
         "Add Grid"},
        {"move the current forward",
         0,
         [](ProfileStore& s) { s.moveGrid(0, 2); },
         {"B", "C", "A"},
         "A",
         "Move Grid"},
        {"move to the front",
         1,
         [](ProfileStore& s) { s.moveGrid(2, 0); },
         {"C", "A", "B"},
         "B",
         "Move Grid"},
        {"move onto itself",
         1,
         [](ProfileStore& s) { s.moveGrid(1, 1); },
         {"A", "B", "C"},
         "B",
         nullptr},
        {"move past the end",
         1,
         [](ProfileStore& s) { s.moveGrid(1, 3); },
         {"A", "B", "C"},
         "B",
         nullptr},
        {"delete before the current",
         2,
         [](ProfileStore& s) { s.deleteGrid(1); },
         {"A", "C"},
         "C",
         "Delete Grid"},
        {"delete the current",
         1,
         [](ProfileStore& s) { s.deleteGrid(1); },
         {"A", "C"},
         "C",
         "Delete Grid"},
        {"delete the current last",
         2,
         [](ProfileStore& s) { s.deleteGrid(2); },
         {"A", "B"},
         "B",
         "Delete Grid"},
        {"delete past the end",
         0,
         [](ProfileStore& s) { s.deleteGrid(3); },
         {"A", "B", "C"},
         "A",
         nullptr},
        {"swap keys",
         0,
         [](ProfileStore& s) { s.swapKeys(0, 11); },
         {"A", "B", "C"},
         "A",
         "Move Key"},
        {"swap a key with itself",
         0,
         [](ProfileStore& s) { s.swapKeys(3, 3); },
         {"A", "B", "C"},
         "A",
         nullptr},
        {"swap past the end",
         0,
         [](ProfileStore& s) { s.swapKeys(0, 12); },
         {"A", "B", "C"},
         "A",
         nullptr},
        {"clear a key",
         1,
         [](ProfileStore& s) { s.clearKey(4); },
         {"A", "B", "C"},
         "B",
         "Clear Key"},
        {"clear past the end",
         1,
         [](ProfileStore& s) { s.clearKey(12); },
         {"A", "B", "C"},
         "B",
         nullptr},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f({labelledGrid("A"), labelledGrid("B"), labelledGrid("C")}, c.currentGrid);
        auto undo = std::make_shared<UndoManager>();
        f->setUndoManager(undo);
        // A copy, because the edit changes the profile inside the store and the undo is compared
        // with this state.
        const MacroProfile before = f->activeProfile();

        c.edit(*f);
        const MacroProfile& after = f->activeProfile();
        EXPECT_EQ(gridLabels(after), c.grids);
        EXPECT_EQ(after.grids[after.currentGrid].front().label, c.current);
        EXPECT_EQ(f.changes, c.undoName ? 1 : 0);
        // An accepted edit saves exactly once. This is read before reloaded(), as the store made
        // there works on the same settings and may write to them.
        EXPECT_EQ(f.settings.writes, c.undoName ? 1 : 0);
        EXPECT_EQ(undo->undoActionName(), c.undoName ? c.undoName : "");
        EXPECT_EQ(f.reloaded().activeProfile(), after);
        if (!c.undoName) continue;
        // Undo brings back the whole profile, current grid included, and the step stays available
        // for redo under the same name.
        undo->undo();
        EXPECT_EQ(f->activeProfile(), before);
        EXPECT_EQ(undo->redoActionName(), c.undoName);
    }
}

TEST(ProfileStore, GridCountStaysBetweenOneAndEight) {
    std::vector<MacroGrid> eight(8, labelledGrid("G"));
    StoreFixture full(eight);
    full->addGrid();
    EXPECT_EQ(full->activeProfile().grids.size(), 8u);

    StoreFixture single({labelledGrid("A")});
    single->deleteGrid(0);
    EXPECT_EQ(single->activeProfile().grids.size(), 1u);
    // Both refusals happen before anything is saved.
    EXPECT_EQ(single.settings.writes + full.settings.writes, 0);
}

TEST(ProfileStore, SwapMovesTheKeysThemselves) {
    StoreFixture f;
    // A copy, since the swap below changes the grid inside the store.
    const MacroGrid before = f->activeProfile().grids[0];
    f->swapKeys(0, 11);
    const MacroGrid& after = f->activeProfile().grids[0];
    EXPECT_EQ(after[0], before[11]);
    EXPECT_EQ(after[11], before[0]);
}

TEST(ProfileStore, ApplyingEqualGridsDoesNothingAtAll) {
    StoreFixture f;
    auto undo = std::make_shared<UndoManager>();
    f->setUndoManager(undo);
    f->select(uuid(kID2));
    f.changes = 0;
    // An edited copy of Work while Home is active, so an edit that is applied can be told by Work
    // becoming active.
    MacroProfile edited = f->profiles()[0];
    // A different current grid or name alone does not count as an edit; only the grids are
    // compared, and they are still equal here.
    edited.currentGrid = 2;
    edited.name = "Renamed";
    f->applyEdit(edited, "Edit");
    EXPECT_EQ(f.settings.writes, 1);  // only the select above
    EXPECT_EQ(f.changes, 0);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(f->activeProfile().name, "Home");

    // A real edit takes the grids and current grid, makes the profile active,
    // and keeps its other fields.
    edited.grids[2][0].label = "edited";
    f->applyEdit(edited, "Edit Label");
    // The edit still carries the name "Renamed", which is ignored.
    EXPECT_EQ(f->activeProfile().name, "Work");
    EXPECT_EQ(f->activeProfile().currentGrid, 2u);
    EXPECT_EQ(f->activeProfile().grids[2][0].label, "edited");
    EXPECT_EQ(undo->undoActionName(), "Edit Label");
    EXPECT_EQ(f.changes, 1);

    // Edits that would leave a profile without grids or an unreachable grid are refused or mended.
    MacroProfile empty = edited;
    empty.grids.clear();
    f->applyEdit(empty, "Edit");
    EXPECT_EQ(f->activeProfile().grids.size(), 3u);
    MacroProfile beyond = edited;
    beyond.grids.pop_back();
    // Two grids remain after the pop, so index 5 is lowered to 2 - 1 = 1. The empty edit before it
    // was refused outright and left three grids.
    beyond.currentGrid = 5;
    f->applyEdit(beyond, "Edit");
    EXPECT_EQ(f->activeProfile().currentGrid, 1u);
}

TEST(ProfileStore, UndoingClearKeyRestoresTheKeyAndItsProfile) {
    StoreFixture f;
    auto undo = std::make_shared<UndoManager>();
    f->setUndoManager(undo);
    const MacroButton key = f->activeProfile().grids[0][5];
    f->clearKey(5);
    // Clearing puts a fresh key with a new id in place of the old one instead of just emptying its
    // fields.
    EXPECT_NE(f->activeProfile().grids[0][5].id, key.id);
    EXPECT_EQ(f->activeProfile().grids[0][5].label, "");

    // Leaves Work, so that the undo has to make it active again as well as restore the key; both
    // arrive in one signal.
    f->select(uuid(kID3));
    f.changes = 0;
    undo->undo();
    EXPECT_EQ(f->activeProfile().name, "Work");
    EXPECT_EQ(f->activeProfile().grids[0][5], key);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.reloaded().activeProfile().grids[0][5], key);

    undo->redo();
    EXPECT_EQ(f->activeProfile().grids[0][5].label, "");
    EXPECT_EQ(undo->undoActionName(), "Clear Key");

    // Once the profile is gone its steps do nothing.
    f->deleteProfile(uuid(kID1));
    f.changes = 0;
    // The step refers to a profile that no longer exists, so it must neither bring Work back nor
    // touch Home or Play.
    undo->undo();
    EXPECT_EQ(names(*f), (std::vector<std::string>{"Home", "Play"}));
    EXPECT_EQ(f.changes, 0);
}

TEST(ProfileStore, HoldsTheUndoManagerWeaklyAndTakesItsStepsAlong) {
    StoreFixture f;
    {
        auto undo = std::make_shared<UndoManager>();
        f->setUndoManager(undo);
    }
    // The shared pointer ended with its block and the store did not keep the manager alive, so
    // there is nowhere to record this step.
    f->clearKey(0);  // no undo manager any more: the edit still happens
    EXPECT_EQ(f->activeProfile().grids[0][0].label, "");

    auto undo = std::make_shared<UndoManager>();
    f->setUndoManager(undo);
    f->clearKey(1);
    EXPECT_TRUE(undo->canUndo());
    // The steps act on the store, so it has to take them out of the manager when it is destroyed;
    // left behind, they would reach an object that is gone.
    f.store.reset();
    EXPECT_FALSE(undo->canUndo());
}

TEST(ProfileStore, SelectsGridsAndFlipsLatchesWithoutUndo) {
    MacroGrid latching = labelledGrid("A");
    latching[2].isToggle = true;
    StoreFixture f({latching, labelledGrid("B")});
    auto undo = std::make_shared<UndoManager>();
    f->setUndoManager(undo);

    EXPECT_FALSE(f->selectGrid(0));  // already current
    // There are two grids, so index 2 is past the end.
    EXPECT_FALSE(f->selectGrid(2));
    EXPECT_EQ(f.settings.writes, 0);
    EXPECT_EQ(f->toggleLatch(1), std::nullopt);  // does not latch
    EXPECT_EQ(f->toggleLatch(12), std::nullopt);
    // The result is the new state of the latch, and each flip is saved, which gives the three
    // writes below.
    EXPECT_EQ(f->toggleLatch(2), true);
    EXPECT_EQ(f->toggleLatch(2), false);
    EXPECT_EQ(f->toggleLatch(2), true);
    EXPECT_EQ(f.settings.writes, 3);
    EXPECT_TRUE(f.reloaded().activeProfile().grids[0][2].isActive);

    EXPECT_TRUE(f->selectGrid(1));
    EXPECT_EQ(f.reloaded().activeProfile().currentGrid, 1u);
    // Neither selecting a grid nor flipping a latch sends onChange or leaves an undo step.
    EXPECT_EQ(f.changes, 0);
    EXPECT_FALSE(undo->canUndo());
}

}  // namespace
}  // namespace tarn
