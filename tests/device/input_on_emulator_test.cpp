// Touches from the emulated device reach the device manager over a
// pseudo-terminal, and the key presses they make come back as HID reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "emulator_link.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

// Sends touches from an emulated device behind a pseudo-terminal and checks what the device
// manager makes of them: HID reports, page turns and changed texts. Linking installs a small key
// profile, starts the emulator with a chosen firmware version, which decides whether the app or
// the device handles swipes, and waits for the first page. Tests then inject input on the
// emulator's side and wait, either for a number of reports or with settle, before they look at the
// manager. The emulator's own state is read through its call function.
class InputOnEmulatorTest : public ::testing::Test {
protected:
    // One grid: key 0 types Super+C, key 1 types "Hi".
    void link(const std::string& firmware) {
        // The profile is edited as a copy and applied before the emulator starts, so the first
        // page sent already carries these keys.
        MacroProfile profile = device.services.profiles.activeProfile();
        MacroGrid grid = MacroProfile::blankGrid();
        grid[0].label = "Copy";
        grid[0].action = MacroAction::keystroke({0x06, HIDModifiers::command()});
        grid[1].label = "Greet";
        grid[1].action = MacroAction::typeText("Hi");
        profile.grids = {grid, MacroProfile::blankGrid()};
        profile.currentGrid = 0;
        device.services.profiles.applyEdit(profile, "Edit");
        EmulatorOptions options;
        options.firmware = firmware;
        // Start returns an error text; an empty one means that it worked.
        ASSERT_EQ(device.start(dir.path(), options), "");
        // The first page goes out after the hello.
        ASSERT_TRUE(device.drain());
    }

    DeviceManager& manager() { return *device.manager; }
    void onDevice(const std::function<void(EmulatedDevice&)>& fn) {
        // The emulator's call hands back a result, so a dummy value is returned for functions that
        // have none.
        device.emulator->call([&](EmulatedDevice& d) {
            fn(d);
            return 0;
        });
    }
    void swipe(uint16_t x, uint16_t y, int dx, int dy) {
        // All three phases go out within one call. The end point is computed as an int and then
        // narrowed, so callers must keep it on the screen: 300 with -59 gives 241, but a negative
        // sum would wrap to a large coordinate.
        onDevice([&](EmulatedDevice& d) {
            d.sendTouch(x, y, TouchPhase::down);
            d.sendTouch(static_cast<uint16_t>(x + dx), static_cast<uint16_t>(y + dy),
                        TouchPhase::move);
            d.sendTouch(static_cast<uint16_t>(x + dx), static_cast<uint16_t>(y + dy),
                        TouchPhase::up);
        });
    }
    // Waits until the manager has taken every frame the device sent so far:
    // the device's next log line comes after them.
    void settle() {
        // The number makes each mark new, so a line left in the traffic by an earlier settle
        // cannot end this wait.
        const std::string mark = "mark " + std::to_string(++marks_);
        onDevice([&](EmulatedDevice& d) { d.sendLog(DeviceLogLevel::info, mark); });
        ASSERT_TRUE(device.pumpUntil([&] {
            for (const auto& entry : manager().diagnostics().traffic())
                if (entry.text.find(mark) != std::string::npos) return true;
            return false;
        }));
    }

    // Declared before the link, so the directory outlives the emulator started in it.
    TempDir dir;
    EmulatorLink device;
    int marks_ = 0;
};

TEST_F(InputOnEmulatorTest, ATapOnAShortcutKeyComesBackAsItsHidReport) {
    link("0.6.1");
    // Key 0 covers x 8 to 118 and y 36 to 113, so this point is well inside it.
    onDevice([](EmulatedDevice& d) { d.tap(60, 70); });
    ASSERT_TRUE(device.pumpUntil([&] { return device.hidReportCount() == 1; }));
    const auto report = device.emulator->call(
        [](EmulatedDevice& d) { return std::get<HidEmitPayload>(d.hidReports()[0].frame.p); });
    // 8 is the modifier bit for the left Super key and 0x06 the usage code of C.
    EXPECT_EQ(report, (HidEmitPayload{HidReport::keyboard, 8, {0x06}}));
}

TEST_F(InputOnEmulatorTest, TypedTextArrivesOneReportEvery40Milliseconds) {
    link("0.6.1");
    // Key 1 begins at x 126, one step of 118 to the right of key 0.
    onDevice([](EmulatedDevice& d) { d.tap(180, 70); });
    ASSERT_TRUE(device.pumpUntil([&] { return device.hidReportCount() == 2; }));
    const auto records = device.emulator->call([](EmulatedDevice& d) { return d.hidReports(); });
    // Capital H is usage 0x0B with left Shift, modifier 2; the small i that follows is 0x0C with
    // no modifier.
    EXPECT_EQ(std::get<HidEmitPayload>(records[0].frame.p),
              (HidEmitPayload{HidReport::keyboard, 2, {0x0B}}));
    EXPECT_EQ(std::get<HidEmitPayload>(records[1].frame.p),
              (HidEmitPayload{HidReport::keyboard, 0, {0x0C}}));
    const auto apart = records[1].at - records[0].at;
    const auto ms = std::chrono::duration_cast<std::chrono::microseconds>(apart).count() / 1000.0;
    // The reports cross a real pseudo-terminal, so 15 ms of drift is allowed on either side of the
    // 40.
    EXPECT_GE(apart, 25ms) << ms;
    EXPECT_LE(apart, 55ms) << ms;
}

TEST_F(InputOnEmulatorTest, ASixtyPixelSwipeTurnsThePageAndFiftyNineDoesNot) {
    link("0.2.0");  // the app runs the swipes
    ASSERT_FALSE(manager().fields().session.paging.isOn);
    swipe(300, 150, -59, 0);
    // Without this wait the check for an unchanged page could pass merely because the touches had
    // not arrived yet.
    settle();
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());
    swipe(300, 150, -60, 0);
    settle();
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    EXPECT_EQ(device.hidReportCount(), 0u);
}

TEST_F(InputOnEmulatorTest, TheDevicesOwnPageTurnIsAdoptedAndOnlyTheFreedSlotIsSentAgain) {
    link("0.6.1");
    ASSERT_TRUE(manager().fields().session.paging.isOn);
    ASSERT_EQ(manager().fields().session.paging.next, S::stocks());
    // A horizontal swipe is the device's: the app does not turn the page itself.
    swipe(300, 150, -100, 0);
    settle();
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());

    // Frames up to here belong to the first pages; only what comes after the turn is examined.
    const size_t before =
        device.emulator->call([](EmulatedDevice& d) { return d.received().size(); });
    onDevice([](EmulatedDevice& d) { d.sendPayload(PageTurnPayload{PageSlot::next, 1}); });
    settle();
    ASSERT_TRUE(device.drain());
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    // Everything moves up by one: home goes to the previous slot, stocks is on show, and the freed
    // next slot is filled with the calculator. The generation is taken over from the device's
    // message.
    EXPECT_EQ(manager().fields().session.paging.previous, S::home());
    EXPECT_EQ(manager().fields().session.paging.next, S::calculator());
    EXPECT_EQ(manager().fields().session.paging.generation, 1);

    // The page now on show and the emptied next slot; home, kept in the
    // previous slot, is not sent again.
    const auto patchedSlots = device.emulator->call([before](EmulatedDevice& d) {
        // A set, because one page may take several patches; each slot counts once, in the enum's
        // order.
        std::set<PageSlot> out;
        for (size_t i = before; i < d.received().size(); ++i)
            if (auto* patch = d.received()[i].frame.get<PagePatchPayload>())
                out.insert(patch->slot);
        return out;
    });
    EXPECT_THAT(patchedSlots, ::testing::ElementsAre(PageSlot::current, PageSlot::next));
    EXPECT_TRUE(
        device.emulator->call([](EmulatedDevice& d) { return d.sent(MessageType::rejected); })
            .empty());
}

TEST_F(InputOnEmulatorTest, CalculatorTapsUpdateItsLinesOnTheDevice) {
    link("0.6.1");
    manager().navigator().show(S::calculator());
    ASSERT_TRUE(device.drain());
    // Node 402 is the calculator's result line. Finding it proves that the page has arrived before
    // the keys are tapped.
    ASSERT_TRUE(device.emulator->call(
        [](EmulatedDevice& d) { return d.tree(PageSlot::current).find(402) != nullptr; }));

    // 7, +, 8, =.
    onDevice([](EmulatedDevice& d) {
        d.tap(140, 130);
        d.tap(420, 260);
        d.tap(240, 130);
        d.tap(330, 260);
    });
    // Two waits are needed: settle until the manager has taken the taps, then drain until the
    // device has acknowledged the patches they caused.
    settle();
    ASSERT_TRUE(device.drain());
    const auto texts = device.emulator->call([](EmulatedDevice& d) {
        const NodeTree& page = d.tree(PageSlot::current);
        // The pair holds copies of the strings, so nothing refers to the device's tree once the
        // call has ended.
        return std::pair(page.find(401)->text, page.find(402)->text);
    });
    EXPECT_EQ(texts.second, "15");
    EXPECT_EQ(texts.first, manager().keyPresses().calculator().expression);
    EXPECT_TRUE(
        device.emulator->call([](EmulatedDevice& d) { return d.sent(MessageType::rejected); })
            .empty());
}

}  // namespace
}  // namespace tarn
