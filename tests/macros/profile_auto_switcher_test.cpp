/*
 * Checks that activating an application selects the profile linked to it, or the fallback profile,
 * and announces the switch as a text. A fake activation source feeds applications into a
 * ProfileAutoSwitcher, which acts on a real ProfileStore over in-memory settings. The fixture
 * collects the announced texts and counts the store's onChange signals, so a test can compare what
 * was told with the profile that ended up active. Tests set the fallback or the front application
 * before start() and activate applications after it.
 */
#include "macros/profile_auto_switcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_app_activation_source.h"

namespace tarn {
namespace {

constexpr char kOwnID[] = "app.tarn.Tarn";

// A library of Default (active), Work linked to Mail, and an unnamed profile
// linked to Notes; no fallback.
struct Fixture {
    // The order of the members matters: the store is constructed over settings, and since members
    // are destroyed in reverse, the connections and the switcher go before the store and settings
    // they work with.
    MemorySettings settings;
    ProfileStore store{settings};
    // Not owned: the fake itself is moved into the switcher, and makeSwitcher() sets both
    // together.
    FakeAppActivationSource* source = nullptr;
    std::unique_ptr<ProfileAutoSwitcher> switcher;
    std::vector<std::string> switches;
    int storeChanges = 0;
    Connection counting;
    Connection switching;
    UUID work = UUID::random();
    UUID unnamed = UUID::random();

    explicit Fixture(bool paused = false) {
        // addProfile() makes the new profile active, so the original one is remembered here and
        // selected again once the links are set up.
        const UUID home = store.activeID();
        work = store.addProfile(false).id;
        store.rename(work, "Work");
        store.linkApp({"com.example.Mail", "Mail"}, work);
        unnamed = store.addProfile(false).id;
        store.rename(unnamed, "");
        store.linkApp({"com.example.Notes", "Notes"}, unnamed);
        store.select(home);
        // Connected after the setup, so storeChanges starts at 0 although profiles were added and
        // selected above.
        counting = store.onChange.connect([this] { ++storeChanges; });
        // Must be stored before the switcher is constructed, as a value left by an earlier run
        // would be.
        if (paused) settings.set(ProfileAutoSwitcher::pausedKey, true);
        makeSwitcher();
    }
    void makeSwitcher() {
        auto fake = std::make_unique<FakeAppActivationSource>();
        source = fake.get();
        switcher = std::make_unique<ProfileAutoSwitcher>(store, settings, kOwnID, std::move(fake));
        switching = switcher->onSwitch.connect(
            [this](const std::string& text) { switches.push_back(text); });
    }
    std::string active() const { return store.activeProfile().name; }
};

struct Activation {
    const char* what;
    std::optional<RunningApp> app;
    bool withFallback;
    std::string active;
    std::vector<std::string> switches;
};

TEST(ProfileAutoSwitcher, SelectsTheLinkedOrFallbackProfileOfEachActivation) {
    const RunningApp mail{"COM.EXAMPLE.MAIL", "Mail"};
    // Ids match links in any letter case. The text names the application by its name, else by its
    // id, else as "an unnamed app"; a profile with an empty name is announced as Untitled.
    const Activation cases[] = {
        {"linked app", mail, false, "Work", {"Profile \u201CWork\u201D for Mail"}},
        {"linked app without a name",
         RunningApp{"com.example.mail", std::nullopt},
         false,
         "Work",
         {"Profile \u201CWork\u201D for com.example.mail"}},
        {"unnamed profile",
         RunningApp{"com.example.notes", "Notes"},
         false,
         "",
         {"Profile \u201CUntitled\u201D for Notes"}},
        {"unlinked app, no fallback",
         RunningApp{"com.example.other", "Other"},
         false,
         "Default",
         {}},
        {"unlinked app, fallback",
         RunningApp{"com.example.other", "Other"},
         true,
         "Work",
         {"Profile \u201CWork\u201D for Other"}},
        {"no application",
         std::nullopt,
         true,
         "Work",
         {"Profile \u201CWork\u201D for an unnamed app"}},
        {"application without identity",
         RunningApp{},
         true,
         "Work",
         {"Profile \u201CWork\u201D for an unnamed app"}},
        {"this app itself", RunningApp{"APP.TARN.TARN", "Tarn"}, true, "Default", {}},
    };
    for (const Activation& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Work is the fallback, so the last case ends in Default only if the switcher skips its
        // own id instead of treating it as an unlinked application.
        if (c.withFallback) f.store.setFallbackProfile(f.work);
        f.switcher->start();
        f.source->activate(c.app);
        EXPECT_EQ(f.active(), c.active);
        EXPECT_EQ(f.switches, c.switches);
        EXPECT_EQ(f.storeChanges, c.switches.empty() ? 0 : 1);
    }
}

TEST(ProfileAutoSwitcher, StaysWhenTheProfileIsAlreadyActive) {
    Fixture f;
    f.switcher->start();
    f.source->activate(RunningApp{"com.example.Mail", "Mail"});
    f.source->activate(RunningApp{"com.example.Mail", "Mail"});
    EXPECT_EQ(f.switches.size(), 1u);
    EXPECT_EQ(f.storeChanges, 1);
}

TEST(ProfileAutoSwitcher, StartsOnceAndEvaluatesTheFrontApplication) {
    Fixture f;
    f.source->frontmost = RunningApp{"com.example.Mail", "Mail"};
    f.switcher->start();
    EXPECT_EQ(f.active(), "Work");
    // Moves away from Work by hand: if the second start() evaluated the front application again,
    // Work would come back.
    f.store.select(f.store.profiles()[0].id);
    f.switcher->start();
    EXPECT_EQ(f.source->observations, 1);
    EXPECT_EQ(f.source->frontmostQueries, 1);
    EXPECT_EQ(f.active(), "Default");

    // No front application (a desktop that cannot tell): nothing happens.
    Fixture unknown;
    // With a fallback set, a switch would show as Work. An unknown front application at the start
    // is thus not handled like an activation without an application, which does take the fallback.
    unknown.store.setFallbackProfile(unknown.work);
    unknown.switcher->start();
    EXPECT_EQ(unknown.active(), "Default");
}

TEST(ProfileAutoSwitcher, PauseIsKeptAndResumingCatchesUp) {
    Fixture f;
    EXPECT_FALSE(f.switcher->isPaused());
    int told = 0;
    Connection c = f.switcher->onPauseChange.connect([&] { ++told; });
    f.switcher->start();
    f.switcher->setPaused(true);
    EXPECT_EQ(f.settings.boolean(ProfileAutoSwitcher::pausedKey).value, true);
    f.source->activate(RunningApp{"com.example.Mail", "Mail"});
    EXPECT_EQ(f.active(), "Default");

    // No new activation follows; resuming itself asks for the front application and finds Mail.
    f.switcher->setPaused(false);
    EXPECT_EQ(f.active(), "Work");
    EXPECT_EQ(f.settings.boolean(ProfileAutoSwitcher::pausedKey).value, false);
    EXPECT_EQ(told, 2);

    // Setting the same state stores and evaluates nothing.
    f.settings.remove(ProfileAutoSwitcher::pausedKey);
    // With the key removed, a write of the unchanged state would make it present again, and an
    // evaluation would raise this count.
    const int queries = f.source->frontmostQueries;
    f.switcher->setPaused(false);
    EXPECT_TRUE(f.settings.boolean(ProfileAutoSwitcher::pausedKey).isAbsent());
    EXPECT_EQ(f.source->frontmostQueries, queries);
    EXPECT_EQ(told, 2);

    // The pause survives a restart.
    Fixture restarted(true);
    EXPECT_TRUE(restarted.switcher->isPaused());
    restarted.source->frontmost = RunningApp{"com.example.Mail", "Mail"};
    restarted.switcher->start();
    EXPECT_EQ(restarted.active(), "Default");
}

}  // namespace
}  // namespace tarn
