/*
 * Covers the status bar that stays in place while pages change, the page indicator, and the clock
 * that decides when a minute is new. DeviceChrome remembers whether its header was sent and
 * whether it is hidden; takeOps compares that state with the screen now shown and returns the full
 * header, a change of visibility, or nothing. clockOps relies on the same state, so it yields ops
 * only after takeOps has sent a header. DeviceClock likewise keeps the last minute text it
 * rendered.
 */
#include "pages/device_chrome.h"

#include <gtest/gtest.h>

#include "emulator/node_tree.h"
#include "pages/device_clock.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using namespace std::chrono;
using S = DeviceScreen;

TEST(DeviceChrome, BuildsTheStatusBarInTheChromeSlot) {
    const std::string usb = "\uF287";
    // Both nodes are removed before they are created, so one list serves an empty slot and a slot
    // that still holds the old header. The icon's right edge is 450 + 18 = 468, which leaves the
    // same 12 pixels on a 480 wide screen as the time has on the left.
    const auto ops = DeviceChrome::statusBarOps("9:41 AM", false);
    const std::vector<PatchOp> expected{
        PatchOp::remove(1),
        PatchOp::remove(2),
        PatchOp::create(1, "label", 0, 0),
        PatchOp::setProps(1,
                          {intProp("x", 12), intProp("y", 5), intProp("w", 100), intProp("h", 18),
                           colorProp("textColor", 0xF2F4F6), intProp("fontSize", 14)}),
        PatchOp::setText(1, "9:41 AM"),
        PatchOp::create(2, "label", 0, 1),
        PatchOp::setProps(2,
                          {intProp("x", 450), intProp("y", 5), intProp("w", 18), intProp("h", 18),
                           colorProp("textColor", 0xFFB020), intProp("fontSize", 14)}),
        PatchOp::setText(2, usb),
        PatchOp::setProps(1, {boolProp("hidden", false)}),
        PatchOp::setProps(2, {boolProp("hidden", false)}),
    };
    EXPECT_EQ(ops, expected);

    // The device accepts it on an empty slot and again over the old header.
    NodeTree slot;
    // Round 0 fills an empty slot, so removing a node that does not exist must be accepted. Round
    // 1 replaces the header with a hidden one, and the children must still be just 1 and 2.
    for (int round = 0; round < 2; ++round)
        for (const auto& op : DeviceChrome::statusBarOps("9:41 AM", round == 1))
            ASSERT_EQ(slot.apply(op), std::nullopt);
    EXPECT_EQ(slot.find(0)->children, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(slot.find(2)->props.at("hidden"), PropValue::boolean(true));
}

TEST(DeviceChrome, SendsTheHeaderOnceThenOnlyChangesOfItsHiddenState) {
    const auto full = [](bool hidden) { return DeviceChrome::statusBarOps("9:41 AM", hidden); };
    struct Step {
        const char* name;
        DeviceScreen shown;
        std::vector<PatchOp> ops;
    };
    const Step kSteps[] = {
        {"first after the hello", S::home(), full(false)},
        {"another page", S::stocks(), {}},
        {"screensaver starts", S::screensaver(), DeviceChrome::hiddenOps(true)},
        {"stays on the screensaver", S::screensaver(), {}},
        {"screensaver ends", S::custom("x"), DeviceChrome::hiddenOps(false)},
    };
    // One object runs through all the steps, so their order matters: each expected list depends on
    // what the steps before it have sent.
    DeviceChrome chrome{.isOn = true};
    for (const auto& step : kSteps)
        EXPECT_EQ(chrome.takeOps(step.shown, "9:41 AM"), step.ops) << step.name;
    EXPECT_TRUE(chrome.headerSent);

    DeviceChrome firstOnScreensaver{.isOn = true};
    // A header first sent on the screensaver goes out in full but hidden, so that leaving the
    // screensaver needs only the change of visibility.
    EXPECT_EQ(firstOnScreensaver.takeOps(S::screensaver(), "9:41 AM"), full(true));
    EXPECT_TRUE(firstOnScreensaver.headerHidden);

    DeviceChrome off;
    // While switched off, takeOps must leave the state untouched too. If it marked the header as
    // sent, switching on later would skip the full header.
    EXPECT_TRUE(off.takeOps(S::home(), "9:41 AM").empty());
    EXPECT_EQ(off, DeviceChrome{});
}

TEST(DeviceChrome, SendsTheMinuteOnlyToAHeaderOnTheDevice) {
    DeviceChrome chrome{.isOn = true};
    EXPECT_TRUE(chrome.clockOps("9:42 AM").empty());
    // Called for its effect on the state; the ops it returns are covered above.
    chrome.takeOps(S::home(), "9:41 AM");
    EXPECT_EQ(chrome.clockOps("9:42 AM"), std::vector<PatchOp>{PatchOp::setText(1, "9:42 AM")});
    EXPECT_TRUE(DeviceChrome{}.clockOps("9:42 AM").empty());
}

TEST(DeviceChrome, TellsThePageIndicator) {
    const std::vector<DeviceScreen> order{S::home(), S::stocks(), S::screensaver(), S::custom("a")};
    struct Case {
        DeviceScreen shown;
        PageIndicatorPayload expected;
    };
    // The expected values are the number of screens, the index of the shown one, whether the dots
    // are visible, and the number passed as the last argument. A screen missing from the order
    // gets index 0 and no dots, while the screensaver keeps its real index 2.
    const Case kCases[] = {
        {S::stocks(), {4, 1, true, 9}},
        {S::custom("a"), {4, 3, true, 9}},
        {S::custom("b"), {4, 0, false, 9}},    // not in the order
        {S::screensaver(), {4, 2, false, 9}},  // never visible
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DeviceChrome::pageIndicator(c.shown, order, 9), c.expected) << c.shown.key();

    // Count and index have to fit 16 bits. The count 70000 is held at 65535 rather than wrapping
    // to 4464, and the index 69999 becomes 0 rather than 4463.
    std::vector<DeviceScreen> huge(70000, S::home());
    huge.back() = S::custom("last");
    EXPECT_EQ(DeviceChrome::pageIndicator(S::custom("last"), huge, 1),
              (PageIndicatorPayload{65535, 0, true, 1}));
}

TEST(DeviceClock, ReportsEachNewMinuteOnce) {
    const DateLocale berlin{"", "Europe/Berlin"};
    const WallTime t0 = WallTime(seconds(1704225840));  // a whole minute
    DeviceClock clock;
    // The first call always reports, as nothing has been rendered yet. Later calls compare minute
    // texts, not elapsed time: 59 seconds is still 21:04, and 60 is 21:05. The date is part of the
    // text, so 21:05 on the next day counts as new.
    EXPECT_TRUE(clock.advance(t0 + seconds(5), berlin));
    EXPECT_EQ(clock.renderedMinute, "2024-01-02 21:04");
    EXPECT_FALSE(clock.advance(t0 + seconds(59), berlin));
    EXPECT_TRUE(clock.advance(t0 + seconds(60), berlin));
    EXPECT_FALSE(clock.advance(t0 + seconds(61), berlin));
    EXPECT_TRUE(clock.advance(t0 + hours(24) + seconds(61), berlin));  // same time, next day
    // A change of zone counts when it changes the text, and only then.
    EXPECT_TRUE(clock.advance(t0 + hours(24) + seconds(61), {"", "Europe/London"}));
    // Dublin and London show the same time in January, so the text stays the same although the
    // zone differs.
    EXPECT_FALSE(clock.advance(t0 + hours(24) + seconds(61), {"", "Europe/Dublin"}));
}

}  // namespace
}  // namespace tarn
