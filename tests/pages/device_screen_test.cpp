/*
 * Checks the value type that names a device page and the functions that build and search lists of
 * such pages. The position and swipe cases first build an order with screenOrder and then look
 * pages up in it, so what they expect depends on the call flag and custom names given there.
 * Comparing pages respects case, while looking one up by key does not.
 */
#include "pages/device_screen.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tarn {
namespace {

using S = DeviceScreen;

TEST(DeviceScreen, HasKeysAndTitles) {
    struct Case {
        DeviceScreen screen;
        const char* key;
        const char* title;
    };
    const Case kCases[] = {
        {S::home(), "home", "Home"},
        {S::stocks(), "stocks", "Stocks"},
        {S::calculator(), "calculator", "Calculator"},
        {S::nowPlaying(), "nowPlaying", "Now Playing"},
        {S::call(), "call", "Call"},
        {S::screensaver(), "screensaver", "Screensaver"},
        {S::custom("Weather"), "Weather", "Weather"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.screen.key(), c.key);
        EXPECT_EQ(c.screen.title(), c.title);
    }
    EXPECT_EQ(S::custom("weather").title("Local Weather"), "Local Weather");
    EXPECT_EQ(S::home().title("ignored"), "Home");
}

TEST(DeviceScreen, TellsCustomScreensApartByIdWithCaseSignificant) {
    EXPECT_EQ(S::custom("a"), S::custom("a"));
    EXPECT_NE(S::custom("a"), S::custom("A"));
    // A built-in page and a custom one differ even when the name is the same, so equality can't
    // rest on the key text alone.
    EXPECT_NE(S::custom("home"), S::home());
    // The repeated "a" collapses, leaving three; this needs a hash that agrees with equality.
    std::unordered_set<DeviceScreen> set{S::custom("a"), S::custom("A"), S::home(), S::custom("a")};
    EXPECT_EQ(set.size(), 3u);
}

// Custom names keep the order given, "b" before "a". The screensaver can be chosen but is not in
// the swipe order, and the call page enters that order, right after home, only when the flag is
// true.
TEST(DeviceScreen, ListsChoicesAndSwipeOrder) {
    const std::vector<std::string> custom{"b", "a"};
    EXPECT_EQ(screenChoices(custom),
              (std::vector<DeviceScreen>{S::home(), S::stocks(), S::calculator(), S::nowPlaying(),
                                         S::screensaver(), S::custom("b"), S::custom("a")}));
    EXPECT_EQ(screenOrder(false, custom),
              (std::vector<DeviceScreen>{S::home(), S::stocks(), S::calculator(), S::nowPlaying(),
                                         S::custom("b"), S::custom("a")}));
    EXPECT_EQ(screenOrder(true, {}), (std::vector<DeviceScreen>{S::home(), S::call(), S::stocks(),
                                                                S::calculator(), S::nowPlaying()}));
}

TEST(DeviceScreen, FindsScreensByPositionAndByKeyIgnoringCase) {
    const auto order = screenOrder(false, std::vector<std::string>{"Clock", "clock"});
    // The four built-in pages take 0 to 3, "Clock" 4 and "clock" 5, so an exact match skips 4.
    EXPECT_EQ(indexOfScreen(S::custom("clock"), order), 5u);
    EXPECT_EQ(indexOfScreen(S::screensaver(), order), std::nullopt);

    struct Case {
        const char* key;
        std::optional<DeviceScreen> screen;
    };
    const Case kCases[] = {
        {"STOCKS", S::stocks()},
        {"nowplaying", S::nowPlaying()},
        {"CLOCK", S::custom("Clock")},  // the first match wins
        {"call", std::nullopt},
        {"stock", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(screenWithKey(c.key, order), c.screen) << c.key;
}

TEST(DeviceScreen, SwipesToTheNeighbourInTheOrder) {
    const auto order = screenOrder(false, std::vector<std::string>{"x"});
    struct Case {
        int dx, dy;
        DeviceScreen active;
        std::optional<DeviceScreen> target;
    };
    // A swipe counts from 60 px sideways and must move further sideways than vertically. INT32_MIN
    // has no positive int counterpart, so its size can't be taken by plain negation in int.
    const Case kCases[] = {
        {-60, 10, S::home(), S::stocks()},  // finger moved left: next page
        {60, -59, S::stocks(), S::home()},
        {-59, 0, S::home(), std::nullopt},
        {-60, 10, S::custom("x"), std::nullopt},  // no wrap-around
        {60, 0, S::home(), std::nullopt},
        {80, 80, S::stocks(), std::nullopt},  // not strictly horizontal
        {-200, 0, S::screensaver(), std::nullopt},
        {-200, 0, S::call(), std::nullopt},  // not in the order without a call
        {INT32_MIN, 0, S::home(), S::stocks()},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(S::swipeTarget(c.dx, c.dy, order, c.active), c.target)
            << c.dx << "," << c.dy << " from " << c.active.key();
}

}  // namespace
}  // namespace tarn
