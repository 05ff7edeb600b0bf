/*
 * Checks which pages the navigator lists, which it agrees to open and which one it comes back to,
 * with simple stubs around it. A test sets the stubs' fields, calls the navigator, and then reads
 * its two screens, the count of redraws and the time of the last interaction. The active screen is
 * what the device shows; the last interactive one is where it returns after the screensaver, so
 * opening the screensaver leaves the second alone. Redraws and change notices are counted apart,
 * because a page can be redrawn without changing and can change without a redraw being asked for.
 */
#include "device/screen_navigator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "base/settings.h"
#include "info/screensaver_state.h"
#include "support/manual_scheduler.h"

namespace tarn {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the type's own
// namespace and not in the unnamed one below. Failures then show a screen's key instead of its raw
// bytes.
void PrintTo(const DeviceScreen& screen, std::ostream* out) {
    *out << screen.key();
}

namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

class ScreenNavigatorTest : public ::testing::Test {
protected:
    // One object plays all three interfaces the navigator asks for, so a test changes the
    // navigator's surroundings in one place.
    struct Sources : ScreenNavigator::Sources, ScreenRefresh, ScreensaverWatch {
        std::vector<ScreenNavigator::ApprovedScreen> approvedScreens() const override {
            return approved;
        }
        bool inCall() const override { return call; }
        // Looks at the live list, so taking an entry out of approved withdraws the approval at
        // once.
        bool isApproved(const std::string& id) const override {
            return std::any_of(approved.begin(), approved.end(),
                               [&](const auto& screen) { return screen.id == id; });
        }
        void refreshScreen(const std::vector<PageSlot>&, const std::vector<PageSlot>&) override {
            ++refreshes;
        }
        void redraw(const DeviceScreen&, const std::function<void()>&) override {}
        bool lockedWithScreensaver() const override {
            return screensaver.startsWhenScreenLocks && screensaver.isScreenLocked;
        }
        void noteInteraction(WallTime at) override { screensaver.lastInteraction = at; }
        // Both carry the same title, so the id is what tells them apart.
        std::vector<ScreenNavigator::ApprovedScreen> approved{{"weather", "Weather"},
                                                              {"clock", "Weather"}};
        bool call = false;
        int refreshes = 0;
        ScreensaverState screensaver;
    };
    Sources sources;
    std::vector<ScreenNavigator::ApprovedScreen>& approved = sources.approved;
    bool& inCall = sources.call;
    int& refreshes = sources.refreshes;
    ScreenNavigator navigator{state, clock, settings, sources, sources, sources};
    // The navigator's own state, not a copy: tests read results here and also write to it to set
    // up a starting point without a redraw or a notice.
    ScreenNavigator::Fields& screens = navigator.fields();

    void lockWithScreensaverOnLock() {
        sources.screensaver.startsWhenScreenLocks = true;
        sources.screensaver.isScreenLocked = true;
    }

    DeviceState state;
    ManualScheduler clock;
    MemorySettings settings;
};

TEST_F(ScreenNavigatorTest, ListsChoicesOrderAndTitles) {
    EXPECT_EQ(
        navigator.screenChoices(),
        (std::vector<DeviceScreen>{S::home(), S::stocks(), S::calculator(), S::nowPlaying(),
                                   S::screensaver(), S::custom("weather"), S::custom("clock")}));
    // A call puts its page right after home in the turning order. The screensaver is a choice but
    // has no place in that order.
    inCall = true;
    EXPECT_EQ(
        navigator.screenOrder(),
        (std::vector<DeviceScreen>{S::home(), S::call(), S::stocks(), S::calculator(),
                                   S::nowPlaying(), S::custom("weather"), S::custom("clock")}));
    EXPECT_EQ(navigator.screenChoices().size(), 7u);  // never the call page
    EXPECT_EQ(navigator.screenTitle(S::custom("clock")), "Weather");
    // An id that is not in the approved list serves as its own title.
    EXPECT_EQ(navigator.screenTitle(S::custom("gone")), "gone");
    EXPECT_EQ(navigator.screenTitle(S::nowPlaying()), "Now Playing");

    screens.activeScreen = S::custom("clock");
    state.session.chrome.isOn = true;
    // Seven pages during the call, and "clock" is the last of them, at index 6 counted from 0. The
    // screensaver below is outside the order, so it has no index while the count stays 7.
    EXPECT_EQ(navigator.pageIndicator(), (PageIndicator{7, 6, true}));
    screens.activeScreen = S::screensaver();
    EXPECT_EQ(navigator.pageIndicator(), (PageIndicator{7, std::nullopt, true}));
}

TEST_F(ScreenNavigatorTest, ShowsAllowedScreensOnly) {
    // Moves the time away from the stored last interaction, so that a comparison with now tells
    // whether one was recorded.
    clock.shiftWallClock(10s);
    navigator.show(S::home());  // already active
    navigator.show(S::custom("missing"));
    approved.pop_back();
    navigator.show(S::custom("clock"));  // no longer approved
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(screens.lastInteractiveScreen, S::home());
    EXPECT_NE(sources.screensaver.lastInteraction, clock.wallNow());

    navigator.show(S::custom("weather"));
    EXPECT_EQ(screens.activeScreen, S::custom("weather"));
    EXPECT_EQ(screens.lastInteractiveScreen, S::custom("weather"));
    EXPECT_EQ(sources.screensaver.lastInteraction, clock.wallNow());
    EXPECT_EQ(refreshes, 1);

    // The screensaver leaves the screen to come back to alone.
    clock.shiftWallClock(10s);
    navigator.show(S::screensaver());
    EXPECT_EQ(screens.activeScreen, S::screensaver());
    EXPECT_EQ(screens.lastInteractiveScreen, S::custom("weather"));
    EXPECT_NE(sources.screensaver.lastInteraction, clock.wallNow());
    // Coming back counts as an interaction, unlike opening the screensaver.
    navigator.dismissScreensaver();
    EXPECT_EQ(screens.activeScreen, S::custom("weather"));
    EXPECT_EQ(sources.screensaver.lastInteraction, clock.wallNow());
    navigator.dismissScreensaver();  // not on the screensaver
    // One redraw each for the weather page, the screensaver and the first dismissal; the second
    // dismissal adds none.
    EXPECT_EQ(refreshes, 3);
}

TEST_F(ScreenNavigatorTest, StaysOnTheScreensaverWhileLockedButRecordsHome) {
    navigator.show(S::screensaver());
    lockWithScreensaverOnLock();
    navigator.show(S::stocks());
    navigator.dismissScreensaver();
    EXPECT_EQ(screens.activeScreen, S::screensaver());
    EXPECT_EQ(refreshes, 1);

    // Set to something other than home, or the check that showHome records home would pass without
    // it doing anything.
    screens.lastInteractiveScreen = S::stocks();
    navigator.showHome();
    EXPECT_EQ(screens.activeScreen, S::screensaver());
    EXPECT_EQ(screens.lastInteractiveScreen, S::home());
    // The locked showHome redraws although the active screen stays the same; the two refused calls
    // before it did not.
    EXPECT_EQ(refreshes, 2);

    sources.screensaver.isScreenLocked = false;
    navigator.showHome();
    navigator.showHome();  // redraws even when already home
    EXPECT_EQ(screens.activeScreen, S::home());
    EXPECT_EQ(refreshes, 4);
}

TEST_F(ScreenNavigatorTest, StartsOnTheStoredScreen) {
    struct Case {
        std::optional<std::string> stored;
        bool inCall;
        bool locked;
        DeviceScreen active;
        DeviceScreen lastInteractive;
    };
    // Stored names match whatever their case. The call page is taken only during a call, and
    // unknown or unapproved names fall back to home. When locked, the screensaver is shown and the
    // stored page becomes the one to come back to.
    const Case kCases[] = {
        {std::nullopt, false, false, S::home(), S::home()},
        {"STOCKS", false, false, S::stocks(), S::stocks()},
        {"Weather", false, false, S::custom("weather"), S::custom("weather")},
        {"call", false, false, S::home(), S::home()},
        {"call", true, false, S::call(), S::call()},
        {"stokcs", false, false, S::home(), S::home()},
        {"unapproved", false, false, S::home(), S::home()},
        {"ScreenSaver", false, false, S::screensaver(), S::home()},
        {"calculator", false, true, S::screensaver(), S::calculator()},
    };
    for (const auto& c : kCases) {
        // The settings outlive a round, so a row without a stored value has to remove what an
        // earlier one left.
        if (c.stored)
            settings.set(ScreenNavigator::initialScreenKey, *c.stored);
        else
            settings.remove(ScreenNavigator::initialScreenKey);
        inCall = c.inCall;
        // Sets the lock alone; the locked row also needs startsWhenScreenLocks, which keeps its
        // default here.
        sources.screensaver.isScreenLocked = c.locked;
        // No row expects this page, so a match shows that the start really chose the screen.
        screens.activeScreen = S::nowPlaying();
        const int before = refreshes;
        navigator.showInitialScreen();
        const std::string name = c.stored.value_or("(none)");
        EXPECT_EQ(screens.activeScreen, c.active) << name;
        EXPECT_EQ(screens.lastInteractiveScreen, c.lastInteractive) << name;
        EXPECT_EQ(refreshes, before + 1) << name;
    }
    // The last row left the screen locked, which would bring up the screensaver whatever is
    // stored.
    sources.screensaver.isScreenLocked = false;
    settings.set(ScreenNavigator::initialScreenKey, int64_t{3});  // the wrong type
    navigator.showInitialScreen();
    EXPECT_EQ(screens.activeScreen, S::home());
}

// The features change the page through the navigator, which tells of each
// change once and of no change at all; only the screensaver's start redraws.
TEST_F(ScreenNavigatorTest, TellsOfTheFeaturesChangesOnceEach) {
    int told = 0;
    // Connected through a const reference: listening does not need the right to change the
    // navigator.
    Connection listening = std::as_const(navigator).onChange.connect([&] { ++told; });
    auto is = [&](const S& active, const S& last) {
        return screens.activeScreen == active && screens.lastInteractiveScreen == last;
    };

    navigator.followTurn(S::stocks());
    EXPECT_TRUE(is(S::stocks(), S::stocks()));
    navigator.startScreensaver();
    navigator.startScreensaver();  // redrawn again, unchanged
    EXPECT_TRUE(is(S::screensaver(), S::stocks()));
    // Returns the page to go back to after the call, which is never the screensaver here but the
    // page it covered.
    EXPECT_EQ(navigator.enterCall(), S::stocks());  // the page under the screensaver
    EXPECT_TRUE(is(S::call(), S::call()));
    EXPECT_EQ(navigator.enterCall(), S::call());
    navigator.leaveCall(S::calculator());
    EXPECT_TRUE(is(S::calculator(), S::calculator()));
    navigator.leaveCall(S::home());  // no call page to leave
    // Told of the turn, the screensaver, the call and its end. The repeated start, the second
    // enterCall and the leaveCall away from the call page changed nothing.
    EXPECT_EQ(told, 4);
    EXPECT_EQ(refreshes, 2);

    screens = {S::call(), S::call()};
    // No call is going on, so the call page cannot stay and the page passed in takes its place.
    navigator.settle(S::nowPlaying());
    EXPECT_TRUE(is(S::nowPlaying(), S::nowPlaying()));
    screens = {S::custom("clock"), S::custom("clock")};
    navigator.settle(S::home());  // still approved
    approved.pop_back();
    navigator.customScreensChanged();
    // Losing approval corrects the page to come back to at once, but the active page stays until
    // settle is called.
    EXPECT_TRUE(is(S::custom("clock"), S::home()));
    navigator.settle(S::nowPlaying());
    // The page passed in is not used for a withdrawn custom page: it gives way to home.
    EXPECT_TRUE(is(S::home(), S::home()));
    navigator.settle(S::nowPlaying());
    navigator.customScreensChanged();
    // Three more than the 4 above: the call page settled, the return page corrected, the custom
    // page left. Writing to screens directly tells nobody.
    EXPECT_EQ(told, 7);
    EXPECT_EQ(refreshes, 2);
}

}  // namespace
}  // namespace tarn
