/*
 * Exercises the rules of DevicePaging as plain values and static functions, with no link or device
 * running. The turn table copies a starting state, applies one turn reported by the device, then
 * compares both the returned outcome and the complete state left behind. The remaining tests feed
 * fixed inputs to the static rules for neighbours, vertical drags and firmware abilities, most of
 * them at the edges where the answer changes.
 */
#include "device/device_paging.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using S = DeviceScreen;
using Paging = DevicePaging;

// The device holds stocks and custom "x" as neighbours, grids 1 and 3 above
// and below, at generation 4.
DevicePaging holding() {
    DevicePaging paging;
    paging.isOn = true;
    paging.generation = 4;
    paging.previous = S::custom("x");
    paging.next = S::stocks();
    paging.holdsGrids = true;
    // Both grid slots have three forms in these tests: a number is a known grid, -1 is a grid
    // whose number is unknown, and empty is no grid held.
    paging.up = 1;
    paging.down = 3;
    return paging;
}

TEST(DevicePaging, FollowsTheDevicesTurns) {
    struct Case {
        const char* name;
        DevicePaging before;
        PageTurnPayload turn;
        // The screen being left. After a sideways turn it becomes the neighbour on the opposite
        // side.
        DeviceScreen active;
        Paging::TurnOutcome outcome;
        DevicePaging after;
    };
    // Each change is made to a fresh holding(), so an expected state names just the fields that
    // differ. The others must come through the turn untouched.
    auto with = [](auto change) {
        DevicePaging p = holding();
        change(p);
        return p;
    };
    // Lies between the held grids 1 and 3. Turning down from 2 lands on 3 and leaves 2 as the new
    // up, with previous and next kept, since the screen is still home.
    const int grid = 2;  // the active profile's current grid
    const Case kCases[] = {
        {"current, same generation",
         holding(),
         {PageSlot::current, 4},
         S::home(),
         Paging::Ignore{},
         holding()},
        {"current, new generation",
         holding(),
         {PageSlot::current, 5},
         S::home(),
         Paging::Resync{},
         with([](Paging& p) { p.generation = 5, p.up = -1, p.down = -1; })},
        {"current, new generation, no grids",
         with([](Paging& p) { p.holdsGrids = false; }),
         {PageSlot::current, 5},
         S::home(),
         Paging::Resync{},
         with([](Paging& p) { p.holdsGrids = false, p.generation = 5; })},
        {"chrome", holding(), {PageSlot::chrome, 9}, S::home(), Paging::Ignore{}, holding()},
        {"next, nothing held",
         with([](Paging& p) { p.next.reset(); }),
         {PageSlot::next, 5},
         S::home(),
         Paging::Resync{},
         with([](Paging& p) { p.next.reset(), p.generation = 5; })},
        {"next",
         holding(),
         {PageSlot::next, 5},
         S::home(),
         Paging::Moved{S::stocks(), PageSlot::previous, PageSlot::next},
         with([](Paging& p) {
             // Home, just left, becomes previous. What lies beyond stocks is not held yet, so next
             // empties, and both grids go because they were held for home.
             p.generation = 5, p.previous = S::home(), p.next.reset(), p.up.reset(), p.down.reset();
         })},
        {"previous",
         holding(),
         {PageSlot::previous, 6},
         S::calculator(),
         Paging::Moved{S::custom("x"), PageSlot::next, PageSlot::previous},
         with([](Paging& p) {
             // The generation is taken from the turn, not counted up: it goes from 4 straight to
             // 6.
             p.generation = 6, p.next = S::calculator(), p.previous.reset(), p.up.reset(),
             p.down.reset();
         })},
        {"down",
         holding(),
         {PageSlot::down, 5},
         S::home(),
         Paging::MovedGrid{3, PageSlot::up, PageSlot::down},
         with([](Paging& p) { p.generation = 5, p.up = 2, p.down.reset(); })},
        {"up",
         holding(),
         {PageSlot::up, 5},
         S::home(),
         Paging::MovedGrid{1, PageSlot::down, PageSlot::up},
         with([](Paging& p) { p.generation = 5, p.down = 2, p.up.reset(); })},
        {"down, not on home",
         holding(),
         {PageSlot::down, 5},
         S::stocks(),
         Paging::Resync{},
         with([](Paging& p) { p.generation = 5, p.up = -1, p.down = -1; })},
        {"down, grid unknown",
         with([](Paging& p) { p.down = -1; }),
         {PageSlot::down, 5},
         S::home(),
         Paging::Resync{},
         with([](Paging& p) { p.generation = 5, p.up = -1, p.down = -1; })},
        {"up, nothing held",
         with([](Paging& p) { p.up.reset(); }),
         {PageSlot::up, 5},
         S::home(),
         Paging::Resync{},
         with([](Paging& p) { p.generation = 5, p.up = -1, p.down = -1; })},
        {"up, nothing held, no grids",
         with([](Paging& p) { p.holdsGrids = false, p.up.reset(), p.down.reset(); }),
         {PageSlot::up, 5},
         S::home(),
         Paging::Resync{},
         with([](Paging& p) {
             // Without grids held, a resync leaves up and down empty; the cases that hold grids
             // get -1 in both instead.
             p.holdsGrids = false, p.up.reset(), p.down.reset(), p.generation = 5;
         })},
    };
    for (const auto& c : kCases) {
        // applyTurn changes the object it is called on, so it works on a copy of the constant
        // case.
        DevicePaging paging = c.before;
        EXPECT_EQ(paging.applyTurn(c.turn, c.active, grid), c.outcome) << c.name;
        // Comparing the whole state also proves that an ignored turn, such as chrome at generation
        // 9, does not even move the generation.
        EXPECT_EQ(paging, c.after) << c.name;
    }
}

TEST(DevicePaging, FindsNeighboursWithoutWrapping) {
    // The ends have one neighbour each instead of wrapping round, and a screen absent from the
    // order, like the calculator, has none.
    const std::vector<DeviceScreen> order{S::home(), S::stocks(), S::custom("x")};
    using Pair = std::pair<std::optional<DeviceScreen>, std::optional<DeviceScreen>>;
    EXPECT_EQ(Paging::neighbours(S::home(), order), (Pair{std::nullopt, S::stocks()}));
    EXPECT_EQ(Paging::neighbours(S::stocks(), order), (Pair{S::home(), S::custom("x")}));
    EXPECT_EQ(Paging::neighbours(S::custom("x"), order), (Pair{S::stocks(), std::nullopt}));
    EXPECT_EQ(Paging::neighbours(S::calculator(), order), Pair{});
    // The screensaver gets no neighbours even when it is listed between two screens.
    const std::vector<DeviceScreen> withSaver{S::home(), S::screensaver(), S::stocks()};
    EXPECT_EQ(Paging::neighbours(S::screensaver(), withSaver), Pair{});
}

TEST(DevicePaging, TurnsGridsOnVerticalDrags) {
    struct Case {
        int dx, dy;
        // 1 for a negative dy, -1 for a positive one, empty when the drag turns nothing.
        std::optional<int> step;
    };
    // A drag needs at least 60 vertically, and more vertically than horizontally: 69 against 70
    // turns, 70 against 70 does not. INT32_MIN is there because its absolute value does not fit in
    // an int.
    const Case kCases[] = {
        {0, -60, 1},           {69, 70, -1},           {70, 70, std::nullopt},
        {0, 59, std::nullopt}, {0, -59, std::nullopt}, {-10, 200, -1},
        {0, INT32_MIN, 1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Paging::gridSwipe(c.dx, c.dy), c.step) << c.dx << "," << c.dy;
}

TEST(DevicePaging, TurnsOnWhatTheFirmwareCanDo) {
    struct Case {
        const char* fw;
        uint16_t pv;
        Paging::Abilities abilities;
    };
    // The flags come on one after another: the first at 0.3.0, the second at 0.5, the third at
    // 0.6.0. Parts compare as numbers, so 0.10.0 is above 0.6.0; a leading v and a missing third
    // part are accepted. Protocol 2 switches all three off, whatever the firmware.
    const Case kCases[] = {
        {"0.2.9", 1, {false, false, false}}, {"0.3.0", 1, {true, false, false}},
        {"0.4.9", 1, {true, false, false}},  {"0.5", 1, {true, true, false}},
        {"0.5.0", 1, {true, true, false}},   {"v0.6.0", 1, {true, true, true}},
        {"0.10.0", 1, {true, true, true}},   {"0.6.1", 2, {false, false, false}},
        {"dev", 1, {false, false, false}},   {"", 1, {false, false, false}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Paging::abilitiesOf(HelloPayload{c.fw, c.pv, 480, 320, 0}), c.abilities) << c.fw;
}

}  // namespace
}  // namespace tarn
