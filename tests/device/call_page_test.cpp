// The call page as the device manager follows a Teams call, in virtual time
// over a fake port: entering and leaving it, the call time in its header, the
// reaction icons and the Teams keys of the home grid.
#include "device/key_grid_pages.h"
#include "device_test_fixture.h"
#include "pages/home_grid.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using S = DeviceScreen;

// Follows the manager's call handling through the frames it writes to a fake port and the fields
// it keeps. A test edits the fake call with change(), which also notifies the manager, then takes
// the resulting frames with drain(). Because drain() empties the port, it is also called to throw
// away earlier frames before the step under test. Time moves only when a test advances the
// scheduler, so ticks can be checked to the millisecond. Several tests write the active screen
// directly to set up a situation without going through the navigator's show().
class CallPageTest : public DeviceManagerTest {
protected:
    void SetUp() override {
        port = &connect();
        services.scheduler.advance(1s);  // past the first tick
        drain();
    }

    FakeTeamsCall& teams() { return static_cast<FakeTeamsCall&>(manager().teamsCall()); }
    DeviceState& fields() { return manager().fields(); }
    ScreenNavigator::Fields& screens() { return manager().navigator().fields(); }

    // The edit comes first: the manager is told only that something changed, and the expected
    // frames are built from this same state.
    void change(const std::function<void(TeamsCallState&)>& edit) {
        edit(teams().state);
        manager().teamsCallChanged();
    }
    void startCall() {
        change([](TeamsCallState& s) {
            s.inCall = true;
            s.micMuted = true;
        });
    }
    void endCall() {
        // Back to a default state, so title, start time and mute state go along with inCall.
        change([](TeamsCallState& s) { s = {}; });
    }

    // Every frame written since the last call, each acknowledged at once.
    std::vector<Frame> drain() {
        const DeviceLink::Queue& queue = manager().link().queue();
        // The set is looked at again after each acknowledgement, so a frame sent in answer to one
        // is acknowledged too and is among those collected below.
        while (!queue.outstandingAcks.empty())
            manager().link().handleAck(*queue.outstandingAcks.begin());
        std::vector<Frame> out;
        for (Frame& f : port->written)
            if (f.messageType() != MessageType::ping) out.push_back(std::move(f));
        port->written.clear();
        return out;
    }
    static std::vector<uint32_t> assetIDs(const std::vector<Frame>& frames) {
        std::vector<uint32_t> ids;
        for (const Frame& f : frames)
            if (const auto* begin = std::get_if<AssetBeginPayload>(&f.p)) ids.push_back(begin->id);
        return ids;
    }

    // Not owned; set in SetUp() from the reference connect() returns.
    FakeFramePort* port = nullptr;
};

TEST_F(CallPageTest, TheCallPageComesAndGoesWithTheCall) {
    // One call from start to end: the screens before it, the one during it, an optional move, and
    // the screens after it.
    struct Flow {
        const char* name;
        S active;
        S lastInteractive;
        bool locked;
        S duringCall;
        // Where the device went during the call, and the last interactive screen then.
        std::optional<std::pair<S, S>> movedTo;
        S afterCall;
        S lastAfterCall;
    };
    // A call that ends while its page is up goes back to the last interactive screen, so the first
    // flow ends on stocks and not on the screensaver. If the user has moved on, the active screen
    // stays. In the last flow the remembered screen was the call page itself, so it becomes home
    // again and waking cannot lead to an ended call.
    const Flow flows[] = {
        {"over the idle screensaver",
         S::screensaver(),
         S::stocks(),
         false,
         S::call(),
         {},
         S::stocks(),
         S::stocks()},
        {"while locked",
         S::screensaver(),
         S::stocks(),
         true,
         S::screensaver(),
         {},
         S::screensaver(),
         S::stocks()},
        {"from a page",
         S::calculator(),
         S::calculator(),
         false,
         S::call(),
         {},
         S::calculator(),
         S::calculator()},
        {"swiped away",
         S::home(),
         S::home(),
         false,
         S::call(),
         {{S::stocks(), S::stocks()}},
         S::stocks(),
         S::stocks()},
        {"screensaver during the call",
         S::home(),
         S::home(),
         false,
         S::call(),
         {{S::screensaver(), S::call()}},
         S::screensaver(),
         S::home()},
    };
    for (const Flow& f : flows) {
        SCOPED_TRACE(f.name);
        manager().clearDiagnostics();
        // The flows share one manager, so each sets both screens and the lock anew. The empty
        // return screen checked at the end matters to the next flow as well.
        screens().activeScreen = f.active;
        screens().lastInteractiveScreen = f.lastInteractive;
        manager().screensaverControl().fields().screensaver.isScreenLocked = f.locked;
        startCall();
        EXPECT_EQ(screens().activeScreen, f.duringCall);
        EXPECT_FALSE(drain().empty());  // drawn again in each case
        if (f.movedTo) {
            screens().activeScreen = f.movedTo->first;
            screens().lastInteractiveScreen = f.movedTo->second;
        }
        endCall();
        EXPECT_EQ(screens().activeScreen, f.afterCall);
        EXPECT_EQ(screens().lastInteractiveScreen, f.lastAfterCall);
        EXPECT_FALSE(manager().calls().fields().callReturnScreen);
        EXPECT_FALSE(drain().empty());
        EXPECT_THAT(systemLines(), Contains("Teams call started"));
        EXPECT_THAT(systemLines(), Contains("Teams call ended"));
    }
}

TEST_F(CallPageTest, WithoutTheDeviceTheCallEndOnlyResetsTheTouchTrayAndTimer) {
    startCall();
    ASSERT_EQ(screens().activeScreen, S::call());
    // The microphone held open by a touch, the tray open.
    manager().beginCallHold(ScreenBuilder::CallControl::of(ScreenBuilder::CallControl::Kind::mic));
    manager().setReactionsOpen(true);
    // Written straight into the state, so no disconnect handling runs first and the resets checked
    // below come from the end of the call.
    fields().state.value = ConnectionState::Disconnected{};
    endCall();
    EXPECT_FALSE(manager().calls().hold().control);
    EXPECT_FALSE(manager().calls().fields().reactionsOpen);
    EXPECT_FALSE(manager().calls().fields().callTimerTask.active());
    // With no device to draw on, the page and its return screen stay as they were.
    EXPECT_EQ(screens().activeScreen, S::call());
    EXPECT_EQ(manager().calls().fields().callReturnScreen, S::home());
    services.scheduler.advance(2s);
    // The call began muted, so the hold pressed unmute, and its end pressed mute to put that back.
    // The 2 s before this give any leftover timer the chance to fire.
    EXPECT_THAT(teams().presses, ElementsAre("unmute", "mute"));
    EXPECT_THAT(systemLines(), ::testing::Not(Contains("Push to talk")));
}

TEST_F(CallPageTest, ChangesDuringTheCallPatchTheControlsAndLogTheMicrophone) {
    startCall();
    drain();
    change([](TeamsCallState& s) { s.micMuted = false; });
    EXPECT_THAT(systemLines(), Contains("Teams mic live"));
    const auto frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].p, ScreenBuilder::callControls(teams().state, 0, false).p);

    // The same mute state again is not logged; an unknown one neither.
    manager().clearDiagnostics();
    change([](TeamsCallState& s) { s.cameraOn = true; });
    change([](TeamsCallState& s) { s.micMuted.reset(); });
    // Compared with the last known state, which is still live: the unknown one in between neither
    // logs nor replaces it, so this logs one line.
    change([](TeamsCallState& s) { s.micMuted = true; });
    EXPECT_THAT(systemLines(), ElementsAre("Teams mic muted"));
    // Each of the three changes still sends a frame, logged or not.
    EXPECT_EQ(drain().size(), 3u);
}

TEST_F(CallPageTest, TheCallTimeTicks20MsPastEachWholeSecondWhileThePageIsShown) {
    const WallTime now = services.scheduler.wallNow();
    change([&](TeamsCallState& s) {
        s.inCall = true;
        s.title = "Standup";
        s.since = now - 12300ms;
    });
    ASSERT_EQ(screens().activeScreen, S::call());
    drain();
    // The call is 12.3 s old, so the next whole second is 700 ms away and the tick comes at 720
    // ms, with the call at 13.02 s. At 719 ms nothing may have gone out.
    services.scheduler.advance(719ms);
    EXPECT_THAT(drain(), IsEmpty());
    services.scheduler.advance(1ms);
    const auto header = [&](const char* time) {
        return Frame::Payload{PatchPayload{{PatchOp::setText(
            NodeId::callTitle, ScreenBuilder::callTitleLine(teams().state, time))}}};
    };
    auto frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].p, header("00:13"));
    // From 13.02 s the next tick is at 14.02 s, a full 1000 ms on.
    services.scheduler.advance(999ms);
    EXPECT_THAT(drain(), IsEmpty());
    services.scheduler.advance(1ms);
    frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].p, header("00:14"));

    // Another page on show ends it.
    screens().activeScreen = S::home();
    // The pending tick finds another page on show, sends nothing and does not set itself again.
    services.scheduler.advance(3s);
    EXPECT_THAT(drain(), IsEmpty());
    EXPECT_FALSE(manager().calls().fields().callTimerTask.active());
}

TEST_F(CallPageTest, ATimerThatFiresEarlySendsNoSecondTwice) {
    const WallTime now = services.scheduler.wallNow();
    change([&](TeamsCallState& s) {
        s.inCall = true;
        s.since = now - 12300ms;
    });
    drain();  // the page shows 00:12
    // The timer due 20 ms into the next second fires 50 ms early, as a
    // coarse one may: still 00:12, nothing is sent; 00:13 follows on time.
    services.scheduler.shiftWallClock(-50ms);
    // By the wall clock the call is now 12.3 + 0.72 − 0.05 = 12.97 s old. The 50 ms still lacking
    // to 13.02 s are what the timer must wait again.
    services.scheduler.advance(720ms);
    EXPECT_THAT(drain(), IsEmpty());
    services.scheduler.advance(50ms);
    const auto frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].p,
              (Frame::Payload{PatchPayload{{PatchOp::setText(
                  NodeId::callTitle, ScreenBuilder::callTitleLine(teams().state, "00:13"))}}}));
}

TEST_F(CallPageTest, ReactionIconsGoOncePerLinkAndAnUndrawableOneIsLeftOut) {
    manager().calls().fields().callReactions = true;
    services.bitmaps->undrawable = {"\u2764\uFE0F"};
    startCall();
    // 97 is missing and the others keep their ids. The icons still count as sent, so the one left
    // out is not tried again in this link.
    EXPECT_THAT(assetIDs(drain()), ElementsAre(96u, 98u, 99u, 100u));
    EXPECT_TRUE(manager().calls().fields().reactionIconsSent);
    manager().refreshScreen();
    EXPECT_THAT(assetIDs(drain()), IsEmpty());

    // After the next hello they go again, from the images already drawn.
    services.bitmaps->undrawable.clear();
    services.bitmaps->drawn.clear();
    // Stands in for the new hello.
    manager().calls().fields().reactionIconsSent = false;
    manager().refreshScreen();
    EXPECT_THAT(assetIDs(drain()), ElementsAre(96u, 97u, 98u, 99u, 100u));
    // One drawing for five icons sent: the other four were kept from before, while the failed one
    // was not remembered as failed.
    EXPECT_THAT(services.bitmaps->drawn, ElementsAre("\u2764\uFE0F"));

    // None without reactions.
    manager().calls().fields().callReactions = false;
    // Cleared as well, so that the missing icons are due to reactions being off and not to their
    // having been sent already.
    manager().calls().fields().reactionIconsSent = false;
    manager().refreshScreen();
    EXPECT_THAT(assetIDs(drain()), IsEmpty());
}

TEST_F(CallPageTest, TeamsKeysOnHomeShowTheCall) {
    MacroProfile profile = services.profiles.activeProfile();
    ASSERT_FALSE(profile.grids.empty());
    // The loop below replaces the first four keys of the first grid.
    ASSERT_GE(profile.grids[0].size(), 4u);
    const TeamsControl controls[] = {TeamsControl::mute, TeamsControl::camera, TeamsControl::hand,
                                     TeamsControl::leave};
    for (int i = 0; i < 4; ++i)
        profile.grids[0][static_cast<size_t>(i)].action = MacroAction::teams(controls[i]);
    services.profiles.applyEdit(profile, "Edit");
    services.scheduler.advance(400ms);
    startCall();
    // The call has brought up its own page; the keys are looked at on home.
    screens().activeScreen = S::home();
    drain();

    change([](TeamsCallState& s) {
        s.micMuted = false;
        s.cameraOn = true;
    });
    std::vector<std::pair<int, bool>> lit;
    for (const Frame& f : drain()) {
        const auto* patch = std::get_if<PatchPayload>(&f.p);
        if (!patch) continue;
        for (int i = 0; i < 4; ++i) {
            const MacroButton& button =
                services.profiles.activeProfile().grids[0][static_cast<size_t>(i)];
            // A patch does not say which key it lights, so it is compared with the frame expected
            // for each of the four keys, on and off: eight candidates. A patch that matches none
            // is passed over.
            for (bool on : {false, true}) {
                MacroButton shown = button;
                // Set before homeKey(), so the key is built in the same state as the highlight
                // asked for.
                shown.isActive = on;
                if (ScreenBuilder::keyHighlightFrame(i, KeyGridPages::homeKey(shown), on, 0).p ==
                    f.p)
                    lit.emplace_back(i, on);
            }
        }
    }
    // The controls patch is for a page not on show: only the keys go.
    EXPECT_THAT(lit, ElementsAre(std::pair{0, true}, std::pair{1, true}, std::pair{2, false},
                                 std::pair{3, false}));
    // The mute key is lit while the microphone is live, not while it is muted.
    EXPECT_TRUE(manager().teamsKeyLit(TeamsControl::mute));
    EXPECT_FALSE(manager().teamsKeyLit(TeamsControl::hand));
}

}  // namespace
}  // namespace tarn
