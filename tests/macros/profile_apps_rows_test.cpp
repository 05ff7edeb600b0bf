/*
 * Checks the texts and lists behind the linking of apps to profiles: the short summary, the
 * sentences naming the active profile, the fallback note, the menu of running apps and the linking
 * of chosen ones. Most tests share a fixture with two profiles in a store backed by in-memory
 * settings. Results follow the store's active profile, so which one is selected matters before
 * each call.
 */
#include "macros/profile_apps_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "macros/profile_store.h"
#include "platform/app_chooser.h"
#include "platform/running_apps.h"

namespace tarn {
namespace {

using namespace profile_apps;

// Derives the identifier from the name, so "Mail" becomes id.Mail and can be told apart from the
// name in a summary.
std::vector<AppTarget> apps(std::vector<std::string> names) {
    std::vector<AppTarget> out;
    for (auto& name : names) out.push_back({"id." + name, name});
    return out;
}

// The first name is kept up to 20 characters; a longer one is cut to 19 plus an ellipsis, making
// 20 again. Characters are counted as the reader sees them, so an e with a combining accent counts
// once. The number is that of the remaining apps: three linked apps give "+ 2".
TEST(ProfileAppsRows, SummaryNamesTheFirstAppShortened) {
    const std::string twenty = "Twenty Characters Ok";
    const std::string twentyOne = "Twenty-One Characters";
    std::string accents;  // 21 characters, 42 code points
    for (int i = 0; i < 21; ++i) accents += "e\u0301";
    std::string accentsCut;
    for (int i = 0; i < 19; ++i) accentsCut += "e\u0301";
    struct Case {
        std::vector<AppTarget> linked;
        bool fallback;
        std::string text;
    };
    const Case cases[] = {
        {{}, false, "No Apps"},
        {{}, true, "All Other Apps"},
        {apps({"Mail"}), false, "Mail"},
        {apps({"Mail"}), true, "Mail + Others"},
        {apps({"Mail", "Notes", "Safari"}), false, "Mail + 2"},
        {apps({"Mail", "Notes", "Safari"}), true, "Mail + 2 + Others"},
        {apps({twenty}), false, twenty},
        {apps({twentyOne, "Mail"}), false, "Twenty-One Characte\u2026 + 1"},
        {apps({accents}), true, accentsCut + "\u2026 + Others"},
        // The name only, never the identifier.
        {{{"com.example.Nameless", ""}}, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(c.linked, c.fallback), c.text) << c.text;
}

// Members initialize in declaration order, and that order is needed: settings must exist before
// the store, and first must read activeID() before addProfile makes the new profile active.
struct Library {
    MemorySettings settings;
    ProfileStore store{settings};
    UUID first = store.activeID();
    UUID second = store.addProfile(false).id;  // active

    Library() {
        store.rename(first, "Work");
        store.rename(second, "");
    }
};

TEST(ProfileAppsRows, SentencesNameTheProfilesOrUntitled) {
    Library lib;
    EXPECT_EQ(header(lib.store), "Tarn shows \u201CUntitled\u201D while one of these apps is in front.");
    EXPECT_EQ(chooserMessage(lib.store), "Choose the apps that switch Tarn to \u201CUntitled\u201D.");
    // Selecting the other profile changes both sentences, which shows they name the active
    // profile.
    lib.store.select(lib.first);
    EXPECT_EQ(header(lib.store), "Tarn shows \u201CWork\u201D while one of these apps is in front.");
    EXPECT_EQ(chooserMessage(lib.store), "Choose the apps that switch Tarn to \u201CWork\u201D.");
}

TEST(ProfileAppsRows, FallbackNoteNamesOnlyAnotherFallbackProfile) {
    Library lib;
    const std::string none =
        "Without a fallback, an app no profile is linked to leaves the current profile up.";
    const auto& profiles = lib.store.profiles();
    struct Case {
        std::optional<UUID> fallback;
        std::string note;
    };
    // A warning appears only if the fallback is an existing profile other than the one being
    // edited, since only then would turning this on take it away from another.
    const Case cases[] = {
        {std::nullopt, none},
        {lib.second, none},                                   // the active one
        {*UUID::fromString("00000000-0000-4000-8000-0000000000FF"), none},  // no such profile
        {lib.first, "\u201CWork\u201D is the fallback now; turning this on replaces it."},
    };
    for (const Case& c : cases) EXPECT_EQ(fallbackNote(profiles, lib.second, c.fallback), c.note);
    // From the other side the untitled fallback is named "Untitled".
    EXPECT_EQ(fallbackNote(profiles, lib.first, lib.second),
              "\u201CUntitled\u201D is the fallback now; turning this on replaces it.");

    // The overloads taking just the store use its active profile, here the fallback itself, so
    // there is nothing to replace.
    lib.store.setFallbackProfile(lib.second);
    EXPECT_TRUE(isFallback(lib.store));
    EXPECT_EQ(summary(lib.store), "All Other Apps");
    EXPECT_EQ(fallbackNote(lib.store), none);
}

TEST(ProfileAppsRows, OffersRegularRunningAppsOnceSortedWithTheirMoves) {
    Library lib;
    lib.store.linkApp({"org.example.Here", "Here"}, lib.second);
    lib.store.linkApp({"org.example.Elsewhere", "Elsewhere"}, lib.first);
    // Dropped are entries without an identifier, Tarn itself, the non-regular Panel, and Here,
    // whose link to the active profile matches despite the capitals. The second org.example.b is a
    // repeat, yet org.example.A and org.example.a both stay, as repeats are matched by exact case.
    const std::vector<RunningApplication> running = {
        {std::nullopt, "No Identifier", true},
        {"", "Empty Identifier", true},
        {"org.example.Tarn", "Tarn", true},
        {"ORG.EXAMPLE.HERE", "Here Again", true},
        {"org.example.Panel", "Panel", false},
        {"org.example.b", "b", true},
        {"org.example.Nameless", std::nullopt, true},
        {"org.example.A", "A", true},
        {"org.example.b", "b copy", true},
        {"org.example.a", "a", true},
        {"org.example.Elsewhere", "Elsewhere", true},
        {"org.example.Blank", "", true},
    };
    // Sorting ignores case, so b precedes Elsewhere. A missing name is replaced by the identifier,
    // which also sets its place in the order. An app linked to another profile is still offered,
    // with a note of where it would move from.
    const std::vector<AppMenuEntry> expected = {
        {{"org.example.A", "A"}, "A"},
        {{"org.example.a", "a"}, "a"},
        {{"org.example.b", "b"}, "b"},
        {{"org.example.Elsewhere", "Elsewhere"}, "Elsewhere (moves from \u201CWork\u201D)"},
        {{"org.example.Blank", "org.example.Blank"}, "org.example.Blank"},
        {{"org.example.Nameless", "org.example.Nameless"}, "org.example.Nameless"},
    };
    EXPECT_EQ(appsToOffer(lib.store, running, std::string("org.example.Tarn")), expected);
}

TEST(ProfileAppsRows, ChosenAppsWithAnIdentifierAreLinkedInOrder) {
    Library lib;
    lib.store.linkApp({"org.example.Mail", "Old Mail"}, lib.second);
    // The target is the inactive profile, so linking must go by the given id. Mail leaves the
    // second profile and takes its new name, and the entry without an identifier is skipped.
    linkChosen(lib.store,
               {{"org.example.Notes", "Notes"}, {"", "Broken"}, {"org.example.Mail", "Mail"}},
               lib.first);
    EXPECT_TRUE(lib.store.activeProfile().linkedApps.empty());  // moved, kept once
    lib.store.select(lib.first);
    EXPECT_EQ(lib.store.activeProfile().linkedApps,
              (std::vector<AppTarget>{{"org.example.Notes", "Notes"}, {"org.example.Mail", "Mail"}}));
}

}  // namespace
}  // namespace tarn
