// Call controls held on the call page and on Teams keys, and the toast's
// dismissal, through the device manager's touch handling in virtual time.
#include "device/key_grid_pages.h"
#include "device_test_fixture.h"
#include "pages/home_grid.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Control = ScreenBuilder::CallControl;
using Held = ScreenBuilder::HeldControl;
using Kind = Control::Kind;
using P = TouchPhase;

struct Point {
    int x = 0;
    int y = 0;
};

// Puts the device manager on the call page with a fake Teams call and a fake port. Tests send
// touches, move the virtual clock, then compare the presses that reached the fake with the patches
// written to the port.
class CallControlsTest : public DeviceManagerTest {
protected:
    // Every test starts in a call with a live microphone and the camera off. The start-up frames
    // are acknowledged and dropped last, so patch counts in the tests begin at zero.
    void SetUp() override {
        port = &connect();
        teams().state.inCall = true;
        teams().state.micMuted = false;
        teams().state.cameraOn = false;
        manager().navigator().fields().activeScreen = DeviceScreen::call();
        // The first tick sends the clock; the next minute is far away.
        services.scheduler.advance(1s);
        patches();
        port->written.clear();
    }

    // The cast is unchecked: it relies on the fixture having given the manager a FakeTeamsCall.
    FakeTeamsCall& teams() { return static_cast<FakeTeamsCall&>(manager().teamsCall()); }
    // The reactions pressed in Teams once the background work has run.
    std::vector<TeamsReaction> reactionsPressed() {
        services.executor.runAll();
        return static_cast<FakeTeamsAccessibility&>(*teams().backend()).reactions;
    }

    // A point of the call page on the control, or on none.
    Point pointOf(std::optional<Control> wanted) {
        const auto& calls = manager().calls();
        // Samples the 480 by 320 page every 4 pixels, row by row from the top left, and returns
        // the first match. A control that falls between the sample points would not be found. The
        // answer holds for the page state at the time of the call.
        for (int y = 2; y < 320; y += 4)
            for (int x = 2; x < 480; x += 4)
                if (calls.controlAt(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) == wanted)
                    return {x, y};
        ADD_FAILURE() << "no such point";
        return {};
    }

    void touch(Point at, P phase) {
        manager().handleTouch(
            TouchPayload{static_cast<uint16_t>(at.x), static_cast<uint16_t>(at.y), phase});
    }

    // The patch frames written so far, every one acknowledged at once.
    std::vector<PatchPayload> patches() {
        // A reference, so the loop sees the set shrink with each acknowledgement. Taking the first
        // entry anew each time avoids iterating over a set that is being changed.
        const DeviceLink::Queue& queue = manager().link().queue();
        while (!queue.outstandingAcks.empty())
            manager().link().handleAck(*queue.outstandingAcks.begin());
        // Frames stay in the port after being read, so the result covers everything since written
        // was last cleared, not just what is new since the previous call.
        std::vector<PatchPayload> out;
        for (const Frame& f : port->writtenOf(MessageType::patch))
            out.push_back(std::get<PatchPayload>(f.p));
        return out;
    }
    // Keeps only the payload, so comparisons ignore the rest of the frame.
    static PatchPayload progress(Held held, double fraction) {
        return std::get<PatchPayload>(ScreenBuilder::holdProgressFrame(held, 0, fraction).p);
    }

    // Not owned; points at the port that connect() returned in SetUp.
    FakeFramePort* port = nullptr;
};

TEST_F(CallControlsTest, TheMicrophoneTapsAndPushToTalk) {
    struct Case {
        const char* name;
        bool muted;
        Duration held;
        bool releasedOnIt;
        P end;
        std::vector<std::string> presses;
        bool pushToTalk;
    };
    // A press on a muted microphone unmutes it, and what follows decides whether it is muted
    // again. Released after 200 ms it stays unmuted; after 500 ms the release mutes it, even away
    // from the button. A live microphone has no such hold: 500 ms is still a tap, and sliding off
    // cancels it.
    const Case cases[] = {
        {"muted tap stays unmuted", true, 200ms, true, P::up, {"unmute"}, false},
        {"muted hold is push-to-talk", true, 500ms, true, P::up, {"unmute", "mute"}, true},
        {"push-to-talk ends anywhere", true, 500ms, false, P::up, {"unmute", "mute"}, true},
        {"cancelled press mutes again", true, 200ms, true, P::cancel, {"unmute", "mute"}, false},
        {"live tap mutes", false, 500ms, true, P::up, {"mute"}, false},
        {"live press slid off", false, 200ms, false, P::up, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so the presses, the log and the mute state are set afresh;
        // otherwise a "Push to talk" line from an earlier row would be counted again.
        teams().presses.clear();
        manager().clearDiagnostics();
        teams().state.micMuted = c.muted;
        const Point mic = pointOf(Control::of(Kind::mic));
        touch(mic, P::down);
        services.scheduler.advance(c.held);
        const Point off = pointOf(std::nullopt);
        // The slide is reported as a move before the finger lifts, as the controls would see it
        // from a real drag.
        if (!c.releasedOnIt) touch(off, P::move);
        touch(c.releasedOnIt ? mic : off, c.end);
        EXPECT_EQ(teams().presses, c.presses);
        EXPECT_EQ(std::ranges::count(systemLines(), "Push to talk"), c.pushToTalk ? 1 : 0);
        // However the press ended, no part of the hold may survive, or the next touch would start
        // from stale state.
        EXPECT_FALSE(manager().calls().hold().control);
        EXPECT_FALSE(manager().calls().hold().pushToTalk);
        EXPECT_FALSE(manager().calls().hold().unmutedOnPress);
        // Nothing runs late.
        services.scheduler.advance(1s);
        EXPECT_EQ(teams().presses, c.presses);
    }
}

TEST_F(CallControlsTest, TurningTheCameraOnTakesAHeldPressShownEvery80Ms) {
    const Point camera = pointOf(Control::of(Kind::camera));
    touch(camera, P::down);
    // The empty progress is sent on touch-down itself, before any time has passed.
    EXPECT_THAT(patches(), ElementsAre(progress(Held::cameraOn, 0)));
    services.scheduler.advance(790ms);
    EXPECT_THAT(teams().presses, IsEmpty());
    services.scheduler.advance(10ms);
    const auto shown = patches();
    // One frame at touch-down and one every 80 ms up to 800 ms: 1 + 10 = 11. At 790 ms the camera
    // was still untouched, so the action comes with the last step.
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown.back(), progress(Held::cameraOn, 1));
    EXPECT_THAT(teams().presses, ElementsAre("camera"));
    EXPECT_THAT(systemLines(), ::testing::Contains("Camera on"));
    // The hold is cleared on completion, while the finger is still down, which leaves the later
    // release nothing to act on.
    EXPECT_FALSE(manager().calls().hold().control);
    EXPECT_FALSE(manager().calls().hold().held);
    // The release of a completed hold does nothing more.
    touch(camera, P::up);
    services.scheduler.advance(1s);
    EXPECT_THAT(teams().presses, ElementsAre("camera"));
    EXPECT_EQ(patches().size(), 11u);
}

TEST_F(CallControlsTest, AHoldReleasedOrLeftEarlyOnlyResetsItsProgress) {
    // Released at 0.5 s on the camera.
    const Point camera = pointOf(Control::of(Kind::camera));
    touch(camera, P::down);
    services.scheduler.advance(500ms);
    touch(camera, P::up);
    EXPECT_EQ(patches().back(), progress(Held::cameraOn, 0));

    // The finger leaves the leave button at 0.9 s.
    const Point leave = pointOf(Control::of(Kind::leave));
    touch(leave, P::down);
    services.scheduler.advance(900ms);
    touch(pointOf(std::nullopt), P::move);
    // Taken after the reset frame, so the equal count further down shows that progress stopped
    // once the finger left.
    const size_t sent = patches().size();
    EXPECT_EQ(patches().back(), progress(Held::leave, 0));
    // Together with the 900 ms before it, this is well past the time leave needs, so a timer still
    // running would have pressed it.
    services.scheduler.advance(1s);
    touch(pointOf(std::nullopt), P::up);
    EXPECT_EQ(patches().size(), sent);
    EXPECT_THAT(teams().presses, IsEmpty());
    EXPECT_FALSE(manager().calls().hold().held);

    // Held on to the end, leave acts.
    touch(leave, P::down);
    // The earlier 900 ms do not count towards this press; it has to run its full length again.
    services.scheduler.advance(1100ms);
    EXPECT_EQ(patches().back(), progress(Held::leave, 1));
    EXPECT_THAT(teams().presses, ElementsAre("leave"));
    EXPECT_THAT(systemLines(), ::testing::Contains("Leaving the Teams call"));
}

TEST_F(CallControlsTest, ALiveCameraIsTurnedOffByATapWithoutAHold) {
    teams().state.cameraOn = true;
    const Point camera = pointOf(Control::of(Kind::camera));
    touch(camera, P::down);
    // Longer than the 800 ms that turning the camera on takes, to show that no hold is running: no
    // progress is sent and the press waits for the release.
    services.scheduler.advance(1s);
    EXPECT_THAT(teams().presses, IsEmpty());
    touch(camera, P::up);
    EXPECT_THAT(teams().presses, ElementsAre("camera"));
    EXPECT_THAT(patches(), IsEmpty());
}

TEST_F(CallControlsTest, TheHandFlipsItsLatchOnRelease) {
    const Point hand = pointOf(Control::of(Kind::hand));
    touch(hand, P::down);
    EXPECT_THAT(teams().presses, IsEmpty());
    touch(hand, P::up);
    EXPECT_TRUE(teams().handLatched);
    EXPECT_THAT(teams().presses, ElementsAre("hand"));
}

TEST_F(CallControlsTest, AReactionIsSentOnlyWhenReleasedOnItselfDuringTheCall) {
    manager().calls().fields().callReactions = true;
    const Point react = pointOf(Control::of(Kind::react));
    touch(react, P::down);
    touch(react, P::up);
    // The steps below look for reactions on the page, so they make sense only with the tray open.
    ASSERT_TRUE(manager().calls().fields().reactionsOpen);
    EXPECT_EQ(patches().back().ops,
              std::vector{PatchOp::setProps(NodeId::callTray, {boolProp(PropKey::hidden, false)})});

    // Released on another reaction: nothing, the tray stays open.
    touch(pointOf(Control::reaction(TeamsReaction::love)), P::down);
    touch(pointOf(Control::reaction(TeamsReaction::laugh)), P::up);
    EXPECT_THAT(reactionsPressed(), IsEmpty());
    EXPECT_TRUE(manager().calls().fields().reactionsOpen);

    const Point love = pointOf(Control::reaction(TeamsReaction::love));
    touch(love, P::down);
    touch(love, P::up);
    // Pressed off the main thread, after the log line.
    EXPECT_EQ(services.executor.pendingCount(), 1u);
    EXPECT_THAT(systemLines(), ::testing::Contains("Sent Love to the Teams call"));
    EXPECT_THAT(reactionsPressed(), ElementsAre(TeamsReaction::love));
    EXPECT_FALSE(manager().calls().fields().reactionsOpen);
    EXPECT_EQ(patches().back().ops,
              std::vector{PatchOp::setProps(NodeId::callTray, {boolProp(PropKey::hidden, true)})});

    // Outside a call: logged and closed, nothing sent.
    touch(react, P::down);
    touch(react, P::up);
    touch(love, P::down);
    // The call ends between touch and release, so it is the state at release that counts.
    teams().state.inCall = false;
    touch(love, P::up);
    EXPECT_THAT(reactionsPressed(), ElementsAre(TeamsReaction::love));
    // The log is not cleared in this test: one line is from the reaction sent earlier, the second
    // from this one.
    EXPECT_EQ(std::ranges::count(systemLines(), "Sent Love to the Teams call"), 2);
    EXPECT_FALSE(manager().calls().fields().reactionsOpen);
}

TEST_F(CallControlsTest, TheTrayClosesBy6sAfterItsLastOpening) {
    manager().calls().fields().callReactions = true;
    manager().setReactionsOpen(true);
    // Opened at 0 s and again at 4 s. At 9 s the tray is still open, though the first opening's 6
    // s ran out at 6 s; it closes at 10 s, 6 s after the second.
    services.scheduler.advance(4s);
    manager().setReactionsOpen(true);
    services.scheduler.advance(5s);
    EXPECT_TRUE(manager().calls().fields().reactionsOpen);
    services.scheduler.advance(1s);
    EXPECT_FALSE(manager().calls().fields().reactionsOpen);
}

TEST_F(CallControlsTest, AHeldTeamsKeyIsLitWhileTheHoldRunsThenAsTheCallSays) {
    MacroProfile profile = services.profiles.activeProfile();
    ASSERT_FALSE(profile.grids.empty());
    ASSERT_GT(profile.grids[0].size(), 5u);
    profile.grids[0][5].action = MacroAction::teams(TeamsControl::leave);
    profile.grids[0][5].label = "Leave";
    services.profiles.applyEdit(profile, "Edit");
    manager().navigator().fields().activeScreen = DeviceScreen::home();
    // Past the redraw of home that the edit brings.
    services.scheduler.advance(400ms);
    // Acknowledges and drops the redraw, so the exact list of patches checked below holds only
    // what the key press causes.
    patches();
    port->written.clear();
    // Read back after the edit, so the expected frames are built from the key as the profile store
    // now holds it.
    const MacroButton button = services.profiles.activeProfile().grids[0][5];
    auto highlight = [&](bool lit) {
        MacroButton shown = button;
        shown.isActive = lit;
        return std::get<PatchPayload>(
            ScreenBuilder::keyHighlightFrame(5, KeyGridPages::homeKey(shown), lit, 0).p);
    };

    // Key 5 is at column 1, row 1.
    const Point key{150, 150};
    touch(key, P::down);
    EXPECT_EQ(manager().calls().hold().homeKey, 5);
    services.scheduler.advance(1100ms);
    // ElementsAre fixes the number and order of the frames. The last is unlit: once the hold is
    // over, the key again follows the call's state.
    EXPECT_THAT(patches(), ElementsAre(highlight(false), highlight(true), highlight(false)));
    EXPECT_THAT(teams().presses, ElementsAre("leave"));
    // Its release fires nothing more.
    touch(key, P::up);
    EXPECT_EQ(patches().size(), 3u);
    EXPECT_THAT(teams().presses, ElementsAre("leave"));
}

TEST_F(CallControlsTest, DismissingTheToastStopsItsTimerAndRemovesIt) {
    auto& fields = manager().fields();
    int timerRuns = 0;
    // The toast, the page's record of it and its timer are set by hand, so all three have to be
    // undone by dismissToast() alone.
    manager().toasts().fields().toast = NotificationToast::make("Build finished");
    fields.session.pageRoot.hasToast = true;
    fields.session.pageRoot.count = 3;
    manager().toasts().fields().task = services.scheduler.after(5s, [&] { ++timerRuns; });
    manager().dismissToast();
    EXPECT_FALSE(manager().toasts().fields().toast);
    EXPECT_THAT(patches(), ElementsAre(PatchPayload{{PatchOp::remove(NodeId::toastRoot)}}));
    EXPECT_FALSE(fields.session.pageRoot.hasToast);
    // The toast was one of the three children counted on the page root, so removing its node must
    // lower the count as well.
    EXPECT_EQ(fields.session.pageRoot.count, 2);
    services.scheduler.advance(10s);
    EXPECT_EQ(timerRuns, 0);

    // No toast: the timer still stops, nothing is sent.
    manager().toasts().fields().task = services.scheduler.after(5s, [&] { ++timerRuns; });
    manager().dismissToast();
    services.scheduler.advance(10s);
    EXPECT_EQ(timerRuns, 0);
    // Still the one removal from the first dismissal, as the written frames were not cleared in
    // between.
    EXPECT_EQ(patches().size(), 1u);
}

}  // namespace
}  // namespace tarn
