/*
 * Follows a Teams call by reading the labels of its controls and deriving the state from them. A
 * refresh runs backend work on an executor and hands the labels back to the main thread, where
 * they become the new state, while poll() feeds labels in directly. Actions go to the backend the
 * same way and are followed by a fresh read. The state also remembers things between readings: the
 * call's start, a raised hand and a mute just requested. Tests have to run both queues by hand
 * before they see a result.
 */
#include "media/teams_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_teams_accessibility.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Control = TeamsCall::Control;
using Labels = TeamsCall::Labels;

// A call on a hand-driven clock and executor, so nothing happens until a test lets it. Members are
// initialised in the order declared, so the backend, clock and executor have to stay above the
// call that receives them, and the call above the connection to its signal.
struct CallFixture {
    // Runs the backend work, then hands its results to the main thread.
    void settle() {
        while (executor.runAll() > 0) clock.runPending();
        clock.runPending();
    }
    WallTime t() const { return clock.wallNow(); }

    ManualScheduler clock;
    ManualExecutor executor;
    std::shared_ptr<FakeTeamsAccessibility> backend = std::make_shared<FakeTeamsAccessibility>();
    TeamsCall call{backend, clock, executor};
    int changes = 0;
    Connection counting = call.onChange.connect([this] { ++changes; });
};

// The expected state inside a call. What fill does not set stays unset, which means unknown and is
// not the same as false.
TeamsCall::State inCall(std::function<void(TeamsCall::State&)> fill = {}) {
    TeamsCall::State s;
    s.inCall = true;
    if (fill) fill(s);
    return s;
}

struct DeriveCase {
    const char* name;
    Labels labels;
    TeamsCall::State state;
};

// The leave button alone decides whether there is a call, even with empty text, and without it the
// other labels are ignored. A label names what pressing would do, so "Unmute" means muted and
// "Turn camera off" means the camera is on. "Unmute" also contains "mute", so a looser match would
// confuse them. A control that is there but matches no pattern gives false, while a missing one
// stays unset.
TEST(TeamsCall, DerivesTheStateFromTheLabels) {
    const DeriveCase cases[] = {
        {"leave alone", {{Control::leave, "Leave"}}, inCall()},
        {"no leave", {{Control::microphone, "Unmute"}}, {}},
        {"unmute any case",
         {{Control::leave, ""}, {Control::microphone, "UNMUTE mic (Ctrl+M)"}},
         inCall([](auto& s) { s.micMuted = true; })},
        {"mute", {{Control::leave, ""}, {Control::microphone, "Mute"}}, inCall([](auto& s) {
             s.micMuted = false;
         })},
        {"no pattern",
         {{Control::leave, ""},
          {Control::microphone, "Microphone"},
          {Control::camera, "Video"},
          {Control::hand, "Hand"}},
         inCall([](auto& s) { s.micMuted = s.cameraOn = s.handRaised = false; })},
        {"camera off",
         {{Control::leave, ""}, {Control::camera, "Turn cAmEra OFF"}},
         inCall([](auto& s) { s.cameraOn = true; })},
        {"camera on",
         {{Control::leave, ""}, {Control::camera, "Turn camera on"}},
         inCall([](auto& s) { s.cameraOn = false; })},
        {"lower", {{Control::leave, ""}, {Control::hand, "lower hand"}}, inCall([](auto& s) {
             s.handRaised = true;
         })},
        {"raise", {{Control::leave, ""}, {Control::hand, "Raise"}}, inCall([](auto& s) {
             s.handRaised = false;
         })},
        {"presence",
         {{Control::leave, ""}, {Control::presence, "Your profile, STATUS \t Busy  "}},
         inCall([](auto& s) { s.presence = "Busy"; })},
        {"presence blank",
         {{Control::leave, ""}, {Control::presence, "Profile, status   "}},
         inCall()},
        {"presence none", {{Control::leave, ""}, {Control::presence, "Profile"}}, inCall()},
        {"title",
         {{Control::leave, ""}, {Control::window, "  Standup | Microsoft Teams"}},
         inCall([](auto& s) { s.title = "Standup"; })},
    };
    for (const auto& c : cases) EXPECT_EQ(TeamsCall::deriveState(c.labels), c.state) << c.name;
}

// A title counts only if its last part is exactly "Microsoft Teams" and the part before that is
// not blank. Bars further left belong to the meeting's name, so "Team | Weekly" is kept whole.
TEST(TeamsCall, ReadsMeetingTitlesAndDurations) {
    const std::pair<const char*, std::optional<std::string>> titles[] = {
        {"Microsoft Teams", std::nullopt},
        {"Chat | Teams", std::nullopt},
        {"Standup | Microsoft Teams | x", std::nullopt},
        {"  Standup \t | Microsoft Teams", "Standup"},
        {"Team | Weekly | Microsoft Teams", "Team | Weekly"},
        {"  | Microsoft Teams", std::nullopt},
        {"A | | Microsoft Teams", std::nullopt},
    };
    for (const auto& [title, meeting] : titles)
        EXPECT_EQ(TeamsCall::meetingTitle(title), meeting) << title;

    // The time may stand anywhere in the text. Minutes take at most two digits, so "123:45" is
    // read from "23:45" and gives 1425 seconds, while seconds need exactly two, so "5:7" is
    // refused.
    const std::pair<const char*, std::optional<double>> durations[] = {
        {"12:05", 725.0},           {"1:02:03", 3723.0},   {"Call time 00:07", 7.0},
        {"123:45", 23 * 60 + 45.0}, {"5:7", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, seconds] : durations)
        EXPECT_EQ(TeamsCall::parseDuration(text), seconds) << text;
}

// The start is the current time minus the time shown. When a text is first seen, or has stood
// unchanged, half a second more is taken off, because it can be anywhere within its second. An
// unchanged text moves the start only if the result is more than 2 s away.
TEST(TeamsCall, TheCallStartFollowsTheTimerText) {
    CallFixture f;
    const WallTime t = f.t();
    f.call.poll({{Control::leave, ""}, {Control::duration, "00:10"}});
    EXPECT_EQ(f.call.state.since, t - 10500ms);  // the text may be up to a second old

    f.clock.advance(100ms);
    f.call.poll({{Control::leave, ""}, {Control::duration, "00:11"}});
    EXPECT_EQ(f.call.state.since, t - 10900ms);  // changed, 0.4 s from the start

    f.clock.advance(1s);  // unchanged: candidate t - 10.4 s is within 2 s
    f.call.poll({{Control::leave, ""}, {Control::duration, "00:11"}});
    EXPECT_EQ(f.call.state.since, t - 10900ms);
    f.clock.advance(2100ms);  // unchanged but 2.6 s away
    f.call.poll({{Control::leave, ""}, {Control::duration, "00:11"}});
    EXPECT_EQ(f.call.state.since, t + 3200ms - 11500ms);

    // A changed text takes its own start, without the half-second allowance.
    f.call.poll({{Control::leave, ""}, {Control::duration, "00:11 "}});
    EXPECT_EQ(f.call.state.since, t + 3200ms - 11000ms);
    f.clock.advance(5s);
    f.call.poll({{Control::leave, ""}});
    EXPECT_EQ(f.call.state.since, t + 3200ms - 11000ms);  // no text: the start stays
    // Without a leave button the call is over, and the remembered start goes with everything else.
    f.call.poll({});
    EXPECT_EQ(f.call.state, TeamsCall::State());
}

// The requested state is shown at once, before the button has been pressed. Labels that still say
// the opposite are overruled until 600 ms after the request, so a slow window does not make the
// switch jump back.
TEST(TeamsCall, SetMuteShowsTheNewStateForSixTenthsOfASecond) {
    CallFixture f;
    const Labels unmuted{{Control::leave, ""}, {Control::microphone, "Mute"}};
    f.call.poll(unmuted);
    f.changes = 0;
    f.call.setMute(true);
    EXPECT_EQ(f.call.state.micMuted, true);
    EXPECT_EQ(f.changes, 1);
    EXPECT_THAT(f.backend->presses, IsEmpty());  // off the main thread
    f.settle();
    EXPECT_THAT(f.backend->presses, ElementsAre(Control::microphone));
    EXPECT_EQ(f.backend->reads, 1);  // the press is followed by a refresh

    f.clock.advance(599ms);
    f.call.poll(unmuted);
    EXPECT_EQ(f.call.state.micMuted, true);
    f.clock.advance(1ms);
    // The hold ends at exactly 600 ms. From here the label decides again, and "Mute" means the
    // microphone is on.
    f.call.poll(unmuted);
    EXPECT_EQ(f.call.state.micMuted, false);
}

// Pressing is a toggle, so a mute already in place would be undone by one more press. With an
// unknown state the effect could not be predicted either. In these cases nothing is pressed, shown
// or announced.
TEST(TeamsCall, SetMuteAndPerformNeedACallWithAKnownDifferentState) {
    const std::pair<const char*, Labels> cases[] = {
        {"outside a call", {{Control::microphone, "Mute"}}},
        {"no microphone", {{Control::leave, ""}}},
        {"already muted", {{Control::leave, ""}, {Control::microphone, "Unmute"}}},
    };
    for (const auto& [name, labels] : cases) {
        CallFixture f;
        f.call.poll(labels);
        const auto before = f.call.state;
        f.changes = 0;
        f.call.setMute(true);
        f.settle();
        EXPECT_EQ(f.call.state, before) << name;
        EXPECT_EQ(f.changes, 0) << name;
        EXPECT_THAT(f.backend->presses, IsEmpty()) << name;
    }
    // No labels were ever polled, so there is no call: perform neither presses nor triggers the
    // read that would follow a press.
    CallFixture f;
    f.call.perform(Control::leave);
    f.settle();
    EXPECT_THAT(f.backend->presses, IsEmpty());
    EXPECT_EQ(f.backend->reads, 0);
}

// Once seen raised, the hand is remembered apart from the state. A later "Raise hand" label does
// not lower it. If the control is missing the state is unknown, but the memory stays and is
// cleared only by the end of the call.
TEST(TeamsCall, ARaisedHandStaysRaisedUntilTheCallEnds) {
    CallFixture f;
    f.call.poll({{Control::leave, ""}, {Control::hand, "Lower hand"}});
    f.call.poll({{Control::leave, ""}, {Control::hand, "Raise hand"}});
    EXPECT_EQ(f.call.state.handRaised, true);
    EXPECT_TRUE(f.call.handLatched);
    f.call.poll({{Control::leave, ""}});
    EXPECT_EQ(f.call.state.handRaised, std::nullopt);
    f.call.poll({});
    EXPECT_FALSE(f.call.handLatched);
    f.call.poll({{Control::leave, ""}, {Control::hand, "Raise hand"}});
    EXPECT_EQ(f.call.state.handRaised, false);
}

// What the backend reports and whether the labels should then be read: it takes trust, a running
// app and at least one of microphone and call controls.
struct ShortCut {
    bool trusted, running, microphone, callControls;
    bool reads;
};

TEST(TeamsCall, ReadsTheTreeOnlyWhenACallIsLikely) {
    const ShortCut cases[] = {
        {false, true, true, true, false},  {true, false, true, true, false},
        {true, true, false, false, false}, {true, true, true, false, true},
        {true, true, false, true, true},
    };
    for (const auto& c : cases) {
        CallFixture f;
        f.backend->trusted = c.trusted;
        f.backend->running = c.running;
        f.backend->microphone = c.microphone;
        f.backend->callControls = c.callControls;
        // The labels would start a call in each row, so a state outside a call proves that they
        // were not read.
        f.backend->labels = {{Control::leave, ""}};
        int trustChanges = 0;
        Connection trusting = f.call.onTrustChange.connect([&] { ++trustChanges; });
        f.call.refresh();
        f.settle();
        EXPECT_EQ(f.backend->reads, c.reads ? 1 : 0);
        EXPECT_EQ(f.call.state.inCall, c.reads);
        // Trust is updated even when the app is not running, so it is looked at before the other
        // conditions. It starts as false, so only a trusted backend announces a change.
        EXPECT_EQ(f.call.isTrusted, c.trusted);
        EXPECT_EQ(trustChanges, c.trusted ? 1 : 0);
    }
}

// Each request reaches the backend, but listeners hear of it only when the answer differs from the
// one held. onAnyChange covers both trust and call state, so it fires once for each here.
TEST(TeamsCall, RequestTrustKeepsTheAnswerAndTellsOnlyOfAChange) {
    CallFixture f;
    int changes = 0, trustChanges = 0;
    Connection following = f.call.onAnyChange.connect([&] { ++changes; });
    Connection trusting = f.call.onTrustChange.connect([&] { ++trustChanges; });
    f.backend->trusted = false;
    EXPECT_FALSE(f.call.requestTrust());
    EXPECT_EQ(changes, 0);
    f.backend->trusted = true;
    EXPECT_TRUE(f.call.requestTrust());
    EXPECT_TRUE(f.call.requestTrust());
    EXPECT_TRUE(f.call.isTrusted);
    EXPECT_EQ(f.backend->trustRequests, 3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(trustChanges, 1);
    f.backend->labels = {{Control::leave, ""}};
    f.call.refresh();
    f.settle();
    EXPECT_EQ(changes, 2);  // the call started
}

TEST(TeamsCall, PollsEveryTwoSecondsAndFourTimesASecondInACall) {
    CallFixture f;
    f.call.startPolling();
    // A second start must not add a second timer, or the counts below would double.
    f.call.startPolling();
    f.settle();
    EXPECT_EQ(f.backend->reads, 1);  // at once
    f.clock.advance(1999ms);
    f.settle();
    EXPECT_EQ(f.backend->reads, 1);
    f.backend->labels = {{Control::leave, ""}};
    f.clock.advance(1ms);
    f.settle();
    EXPECT_EQ(f.backend->reads, 2);
    EXPECT_TRUE(f.call.state.inCall);
    // The reading that found the call also shortened the wait to 250 ms, so one second brings four
    // more reads, from 2 to 6.
    for (int i = 0; i < 4; ++i) {
        f.clock.advance(250ms);
        f.settle();
    }
    EXPECT_EQ(f.backend->reads, 6);
    f.backend->labels = {};
    f.clock.advance(250ms);
    f.settle();
    // The seventh read found no call, so the long wait is back and 1999 ms pass without another.
    f.clock.advance(1999ms);
    f.settle();
    EXPECT_EQ(f.backend->reads, 7);
    EXPECT_FALSE(f.call.state.inCall);
}

TEST(TeamsCall, IdentifiersOfReactionsAndControls) {
    EXPECT_EQ(rawValue(TeamsReaction::love), "heart-button");
    EXPECT_EQ(TeamsCall::control("hangup-button"), Control::leave);
    // The whole identifier has to match. A mere beginning of it is no control.
    EXPECT_EQ(TeamsCall::control("hangup"), std::nullopt);
}

}  // namespace
}  // namespace tarn
