// The "notify" command against the emulated device in virtual time: the
// toast as the page root's last child, replaced, dismissed by its timer or a
// tap, raised again over a new page, and the refusals.
#include <cmath>

#include "emulator_link_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using NotifyChannel::Reply;

// Node ids looked up in the device's tree. The toast hangs under the page root, and its text label
// is kToast + 2, here 9002.
constexpr uint32_t kPageRoot = 100;
constexpr uint32_t kToast = 9000;

class NotifyToastTest : public EmulatorLinkTest {
protected:
    // The callback writes to a local, so the answer has to come before this returns. A request
    // left unanswered turns into "(no reply)", which fails the comparison instead of reading an
    // empty optional.
    Reply ask(const NotifyChannel::Request& request) {
        std::optional<Reply> reply;
        manager().handleNotifyRequest(request, [&](Reply r) { reply = std::move(r); });
        services.scheduler.runPending();
        return reply.value_or(Reply{.ok = false, .message = "(no reply)"});
    }
    Reply notify(const std::string& text, double seconds) {
        return ask({"notify", text, seconds});
    }
    const NodeTree& page() const { return device->tree(PageSlot::current); }
    // The toast's first line, when the toast is the page root's last child.
    std::optional<std::string> toastOnTop() const {
        // Empty when the root is missing, has no children or ends in another node. A toast without
        // its label gives "" instead, so the two failures look different.
        const auto* root = page().find(kPageRoot);
        if (!root || root->children.empty() || root->children.back() != kToast) return {};
        const auto* label = page().find(kToast + 2);  // after the bell
        return label ? label->text : "";
    }
    size_t logged(std::string_view text) {
        size_t count = 0;
        for (const auto& line : systemLines()) count += line == text;
        return count;
    }
};

TEST_F(NotifyToastTest, RefusesBadSecondsUndrawableTextAndNoDevice) {
    const std::string seconds = "--seconds needs a number from 1 to 600";
    // One second is a valid time, so the missing device is the sole reason left to refuse.
    EXPECT_EQ(notify("hi", 1), (Reply{.ok = false, .message = "Tarn is not connected to the device"}));
    link();
    struct Case {
        std::string text;
        double seconds;
        Reply reply;
    };
    // 0.5 and 601 lie just outside the range, 1 and 600 are its accepted ends. NaN needs its own
    // case: it compares false with both limits, so a check for "below 1 or above 600" would let it
    // through.
    const Case cases[] = {
        {"hi", 0.5, {.ok = false, .message = seconds}},
        {"hi", 601, {.ok = false, .message = seconds}},
        {"hi", std::nan(""), {.ok = false, .message = seconds}},
        {"hi", -INFINITY, {.ok = false, .message = seconds}},
        {"\u6f22\u5b57", 5,
         {.ok = false, .message = "nothing in that text can be drawn by the device's font"}},
        {"hi", 1, {.ok = true}},
        {"hi", 600, {.ok = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(notify(c.text, c.seconds), c.reply) << c.seconds;
}

TEST_F(NotifyToastTest, ShowsOnTopIsReplacedAndGoesAfterItsSeconds) {
    link();
    services.scheduler.runPending();
    ASSERT_TRUE(page().contains(kPageRoot));
    // The double space comes out as one, both in the toast and in the log.
    EXPECT_EQ(notify("Build  finished", 5), Reply{.ok = true});
    EXPECT_EQ(toastOnTop(), "Build finished");
    EXPECT_EQ(logged("Notification for 5 s: Build finished"), 1u);

    services.scheduler.advance(2s);
    EXPECT_EQ(notify("Deploy done", 5), Reply{.ok = true});
    EXPECT_EQ(toastOnTop(), "Deploy done");
    const auto& children = page().find(kPageRoot)->children;
    // The replacement takes over the same node id, so the root must list it once and not twice.
    EXPECT_EQ(std::count(children.begin(), children.end(), kToast), 1);

    // The first timer, cancelled, does not end the second toast.
    services.scheduler.advance(4900ms);
    // This is 6.9 s after the first toast, 1.9 s past its deadline, and 4.9 s into the second.
    EXPECT_EQ(toastOnTop(), "Deploy done");
    services.scheduler.advance(200ms);
    EXPECT_FALSE(page().contains(kToast));
    EXPECT_FALSE(manager().toasts().fields().toast);
}

TEST_F(NotifyToastTest, LogsTheSecondsRoundedHalfAwayFromZero) {
    link();
    // 2.5 tells the rounding rules apart: half to even would give 2. The four shown values differ,
    // so each line is expected exactly once.
    for (auto [seconds, shown] : {std::pair{2.5, "3"}, {1.49, "1"}, {599.5, "600"}, {3.5, "4"}}) {
        notify("x", seconds);
        EXPECT_EQ(logged(std::string("Notification for ") + shown + " s: x"), 1u) << seconds;
    }
}

TEST_F(NotifyToastTest, ANewPageRaisesItAgainAndATapDismissesIt) {
    link();
    services.scheduler.runPending();
    notify("Lunch", 60);
    ASSERT_EQ(toastOnTop(), "Lunch");

    // The new page brings a new tree, so the toast has to be added to it again; node 603 tells
    // which page is drawn.
    EXPECT_EQ(ask({"screen.show", "stocks", 0}), Reply{.ok = true});
    ASSERT_EQ(page().find(603)->text, "Markets");
    EXPECT_EQ(toastOnTop(), "Lunch");

    // A touch outside the toast reaches the page; one on it ends the toast.
    device->tap(240, 300);
    services.scheduler.runPending();
    EXPECT_EQ(toastOnTop(), "Lunch");
    device->tap(100, 50);
    services.scheduler.runPending();
    EXPECT_FALSE(page().contains(kToast));
    EXPECT_FALSE(manager().toasts().fields().toast);
    // The tap that ended the toast must not have changed the page beneath it.
    EXPECT_EQ(page().find(603)->text, "Markets");
}

TEST_F(NotifyToastTest, ADeviceThatRestartsShowsNoToastToTouch) {
    link();
    services.scheduler.runPending();
    notify("Lunch", 60);
    ASSERT_EQ(toastOnTop(), "Lunch");

    // Restarted on the open line into firmware of another protocol, which is
    // sent no page: a touch where the toast was finds no toast there.
    device->reboot();
    device->sendPayload(HelloPayload{"0.7.0", TarnUSB::protocolVersion + 1, 480, 320, 4 << 20});
    services.scheduler.runPending();
    ASSERT_FALSE(manager().fields().state.isCompatible());
    device->tap(100, 50);
    services.scheduler.runPending();
    // The manager still holds the toast although the device draws none, so the tap must not count
    // as dismissing it.
    EXPECT_TRUE(manager().toasts().fields().toast);
}

TEST_F(NotifyToastTest, LockedItShowsNothingAndALostLineForgetsIt) {
    link();
    services.scheduler.runPending();
    notify("Old", 60);
    auto& screensaver = manager().screensaverControl().fields().screensaver;
    screensaver.startsWhenScreenLocks = true;
    screensaver.isScreenLocked = true;
    // A locked computer is no error to the caller: the reply is ok, the log tells that nothing was
    // shown, and the older toast stays.
    EXPECT_EQ(notify("New", 60), Reply{.ok = true});
    EXPECT_EQ(logged("Notification not shown: the computer is locked"), 1u);
    EXPECT_EQ(toastOnTop(), "Old");
    // Unlocked before the line is lost, so the lock cannot explain the missing toast after the new
    // link.
    screensaver.isScreenLocked = false;

    // Losing the device drops both the toast and the touch being tracked for it, so neither
    // carries over to the next link.
    services.watcher->unplug(deviceID);
    services.scheduler.runPending();
    EXPECT_FALSE(manager().toasts().fields().toast);
    EXPECT_FALSE(manager().toasts().fields().touches.isTracking);
    deviceID = services.watcher->plug("/dev/ttyACM3");
    services.scheduler.advance(1s);
    EXPECT_TRUE(page().contains(kPageRoot));
    EXPECT_FALSE(page().contains(kToast));
}

}  // namespace
}  // namespace tarn
