/*
 * Keeps the device in step with a Teams call and turns touches on the call controls into actions
 * on that call. A change of call state either enters or leaves the call page or, when the call
 * merely goes on, resends the controls and the lit home keys. A press enters through
 * beginCallHold, moves and the release through handleCallButton, and endCallHold aborts a touch;
 * all three share hold_, whose homeKey tells a touch on a home key from one on the call page.
 * Delayed work carries the lifetime of guard_ and does nothing once that has expired.
 */
#include "device/call_page_updates.h"

#include <algorithm>
#include <cmath>

#include "base/background_executor.h"
#include "base/telemetry.h"
#include "firmware/firmware_version.h"
#include "pages/home_grid.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using CallControl = ScreenBuilder::CallControl;
using HeldControl = ScreenBuilder::HeldControl;

constexpr Duration kPushToTalkDelay = 350ms;
constexpr Duration kCameraOnHold = 800ms;
constexpr Duration kLeaveHold = 1s;
constexpr Duration kHoldProgressStep = 80ms;
constexpr Duration kReactionsOpenFor = 6s;

std::string reactionName(TeamsReaction reaction) {
    switch (reaction) {
        case TeamsReaction::like:
            return "Like";
        case TeamsReaction::love:
            return "Love";
        case TeamsReaction::applause:
            return "Applause";
        case TeamsReaction::laugh:
            return "Laugh";
        case TeamsReaction::surprised:
            return "Surprised";
    }
    // Reached only by a value outside the enumeration; with no default case above, compilers can
    // warn when a new reaction lacks a name.
    return "Like";
}

// Lets a running hold check that the touch is still on the control it began with. Any value but
// cameraOn maps to leave, so a new kind of hold needs its own case here.
CallControl controlOf(HeldControl held) {
    return CallControl::of(held == HeldControl::cameraOn ? CallControl::Kind::camera
                                                         : CallControl::Kind::leave);
}

// 20 ms past the next whole second of call time, so the header shows it.
Duration untilNextCallSecond(std::optional<WallTime> since, WallTime now) {
    // At 12.3 s of call time this waits 1 - 0.3 + 0.02 = 0.72 s. Without a start time the elapsed
    // time is 0 and the wait 1.02 s.
    const double elapsed = std::chrono::duration<double>(now - since.value_or(now)).count();
    return secondsDuration(1 - (elapsed - std::trunc(elapsed)) + 0.02);
}

}  // namespace

// Reactions need both grid support and a firmware version that parses and is not below the
// minimum; an unreadable version counts as too old. Clearing reactionIconsSent makes the next
// sendReactionIcons send them again to the device that just said hello.
void CallPageUpdates::hello(const HelloPayload& hello) {
    const auto version = parseFirmwareVersion(hello.fw);
    fields_.callReactions =
        DevicePaging::abilitiesOf(hello).grids && version &&
        !firmwareVersionLess(*version, *parseFirmwareVersion(kReactionsMinimumFirmware));
    fields_.reactionIconsSent = false;
    onChange();
}

void CallPageUpdates::teamsCallChanged() {
    const TeamsCall::State& call = teams_.state;
    // The previous state is copied out while the new one is stored, so each change is compared
    // with the one before it, even when the device is not compatible and nothing is sent.
    const TeamsCall::State last = std::exchange(fields_.lastTeamsState, call);
    if (call.inCall == last.inCall) {
        // micMuted may be unknown: a change to unknown is not logged, while one from unknown to a
        // known value is.
        if (call.micMuted && last.micMuted != call.micMuted)
            log(*call.micMuted ? "Teams mic muted" : "Teams mic live");
        if (!state_.state.isCompatible()) return;
        screen_.redraw(DeviceScreen::call(), [this, &call] {
            link_.enqueue(
                {ScreenBuilder::callControls(call, link_.takeSequence(), fields_.callReactions)});
        });
        refreshTeamsKeys();
        return;
    }

    const std::string message = call.inCall ? "Teams call started" : "Teams call ended";
    log(message);
    if (auto client = Telemetry::runningClient()) {
        client->addBreadcrumb(TelemetryBreadcrumb{
            .level = TelemetryLevel::info, .category = "teams", .message = message});
    }
    if (call.inCall)
        callStarted();
    else
        callEnded();
}

void CallPageUpdates::callStarted() {
    if (!state_.state.isCompatible()) return;
    // The screensaver that hides a locked computer keeps the device.
    if (screensaver_.lockedWithScreensaver()) {
        screen_.refreshScreen();
        return;
    }
    // Kept until callEnded, which goes back there. The early returns above leave it unset, and
    // callEnded then falls back to the home screen.
    fields_.callReturnScreen = navigator_.enterCall();
    screensaver_.noteInteraction(scheduler_.wallNow());
    screen_.refreshScreen();
}

void CallPageUpdates::callEnded() {
    // The hold, the tray and the timer are wound down before the compatibility check, so they stop
    // even when the device can't be drawn to. Ending the hold also mutes a microphone that the
    // touch had opened.
    endCallHold();
    fields_.reactionsCloseTask.cancel();
    fields_.reactionsOpen = false;
    fields_.callTimerTask.cancel();
    onChange();
    if (!state_.state.isCompatible()) return;

    navigator_.leaveCall(fields_.callReturnScreen.value_or(DeviceScreen::home()));
    fields_.callReturnScreen.reset();
    screen_.refreshScreen();
}

std::vector<std::vector<PatchOp>> CallPageUpdates::page(const std::string& clockText,
                                                        const PageIndicator& indicator,
                                                        WallTime now, bool held) {
    const TeamsCall::State& call = teams_.state;
    const std::string time = ScreenBuilder::callTimerText(call.since, now);
    // A page that is not held is taken as what the device now shows: its time is what the call
    // timer compares with, and an open tray counts as closed. A held one leaves both as they are.
    if (!held) {
        fields_.callTimeShown = time;
        if (std::exchange(fields_.reactionsOpen, false)) onChange();
    }
    return ScreenBuilder::callPage(call, time, clockText, indicator, 0, fields_.callReactions,
                                   false);
}

void CallPageUpdates::sendReactionIcons() {
    if (!fields_.callReactions || fields_.reactionIconsSent) return;
    // Marked first: an emoji that cannot be drawn is not tried again until the next link.
    fields_.reactionIconsSent = true;
    images_.sendReactionIcons();
}

void CallPageUpdates::startCallTimer() {
    fields_.callTimerTask.cancel();
    scheduleCallTime();
}

// One shot that schedules itself again. The chain ends by itself once another screen is active or
// the device is no longer compatible, so startCallTimer has to be called again when the call page
// returns.
void CallPageUpdates::scheduleCallTime() {
    const Duration delay = untilNextCallSecond(teams_.state.since, scheduler_.wallNow());
    fields_.callTimerTask = scheduler_.after(delay, [this, life = guard_.lifetime()] {
        if (life.expired()) return;
        if (navigator_.fields().activeScreen != DeviceScreen::call() ||
            !state_.state.isCompatible())
            return;
        const TeamsCall::State& call = teams_.state;
        const std::string time = ScreenBuilder::callTimerText(call.since, scheduler_.wallNow());
        // A timer may fire a little early, still in the second the page
        // shows: that second is not sent twice, the next one follows.
        if (time != fields_.callTimeShown) {
            fields_.callTimeShown = time;
            link_.enqueue(
                {Frame{link_.takeSequence(),
                       PatchPayload{{PatchOp::setText(
                           NodeId::callTitle, ScreenBuilder::callTitleLine(call, time))}}}});
        }
        // Each wait is worked out afresh from the start of the call, so late firings do not add
        // up. Fired early at 12.99 s, the next wait is 0.03 s and ends at 13.02 s.
        scheduleCallTime();
    });
}

void CallPageUpdates::refreshTeamsKeys() {
    const MacroProfile& profile = profiles_.activeProfile();
    if (profile.grids.empty()) return;
    // The empty check above keeps size() - 1 from wrapping round. A currentGrid past the end falls
    // back to the last grid: 5 with three grids gives index 2.
    const MacroGrid& grid = profile.grids[std::min(profile.currentGrid, profile.grids.size() - 1)];
    struct Lit {
        int index;
        MacroButton button;
    };
    std::vector<Lit> keys;
    for (size_t i = 0; i < grid.size() && i < static_cast<size_t>(ScreenBuilder::homeKeyCount);
         ++i) {
        const TeamsControl* control = grid[i].action.teamsControl();
        if (!control) continue;
        // A copy, so the lit state goes to the device without changing the user's profile.
        MacroButton shown = grid[i];
        shown.isActive = teamsKeyLit(*control);
        keys.push_back({static_cast<int>(i), std::move(shown)});
    }
    if (keys.empty()) return;
    // The callback holds keys by reference, so it may only run before this method returns. Each
    // frame takes its own sequence number, in the order the frames are queued.
    screen_.redraw(DeviceScreen::home(), [this, &keys] {
        std::vector<Frame> frames;
        for (const Lit& key : keys) {
            frames.push_back(
                ScreenBuilder::keyHighlightFrame(key.index, KeyGridPages::homeKey(key.button),
                                                 key.button.isActive, link_.takeSequence()));
        }
        link_.enqueue(std::move(frames));
    });
}

bool CallPageUpdates::teamsKeyLit(TeamsControl control) const {
    return KeyGridPages::teamsKeyLit(control, teams_.state);
}

void CallPageUpdates::sendReaction(TeamsReaction reaction) {
    // Captures the backend and the reaction but not this object, as an executor may run the press
    // later. Without an executor it runs here, and the caller waits for it.
    auto press = [backend = teams_.backend(), reaction] { backend->react(reaction); };
    if (executor_)
        executor_->run(std::move(press));
    else
        press();
}

void CallPageUpdates::beginCallHold(const CallControl& control) {
    // A new touch ends the previous one, but keeps the key this one is on.
    const std::optional<int> key = hold_.homeKey;
    endCallHold();
    hold_.homeKey = key;
    hold_.keyLit.reset();
    // Has to be set before startHold, whose first step runs at once and gives up when the control
    // is not the one it holds for.
    hold_.control = control;
    screensaver_.noteInteraction(scheduler_.wallNow());
    onHoldChange();

    switch (control.kind) {
        case CallControl::Kind::mic:
            // An unknown state counts as not muted. A muted microphone opens at the press itself,
            // not after the delay, so the first words are not lost. Let go after 200 ms it stays
            // open as a tap; let go after 500 ms it was push-to-talk and is muted again.
            hold_.unmutedOnPress = teams_.state.micMuted == true;
            if (hold_.unmutedOnPress) teams_.setMute(false);
            hold_.task = scheduler_.after(kPushToTalkDelay, [this, life = guard_.lifetime()] {
                if (life.expired()) return;
                if (hold_.control == CallControl::of(CallControl::Kind::mic) &&
                    hold_.unmutedOnPress) {
                    hold_.pushToTalk = true;
                    log("Push to talk");
                }
            });
            return;
        case CallControl::Kind::camera:
            // A live camera is turned off by a tap, on release.
            if (teams_.state.cameraOn == true) return;
            // Also taken when the camera state is unknown, so only a camera known to be live is
            // left to the tap.
            startHold(HeldControl::cameraOn, kCameraOnHold, [this] {
                log("Camera on");
                teams_.perform(TeamsCall::Control::camera);
            });
            return;
        case CallControl::Kind::leave:
            startHold(HeldControl::leave, kLeaveHold, [this] {
                log("Leaving the Teams call");
                teams_.perform(TeamsCall::Control::leave);
            });
            return;
        case CallControl::Kind::hand:
        case CallControl::Kind::react:
        case CallControl::Kind::closeReactions:
        case CallControl::Kind::reaction:
            return;  // these act on release
    }
}

// Runs action once the touch has lasted for length, showing progress on the way. Progress comes
// from the monotonic clock, not from counting steps, so late steps do not stretch the hold. It can
// only finish on a step: 800 ms ends on the step at 800 ms, but 1 s on the one at 1040 ms.
void CallPageUpdates::startHold(HeldControl held, Duration length, std::function<void()> action) {
    const MonoTime start = scheduler_.now();
    auto step = [this, life = guard_.lifetime(), held, length, start, action = std::move(action)] {
        if (life.expired()) return;
        // An empty control differs too, so a release stops the hold as well as a touch on
        // something else.
        if (hold_.control != controlOf(held)) {
            hold_.task.cancel();
            return;
        }
        const std::chrono::duration<double> elapsed = scheduler_.now() - start;
        const double fraction = std::min(1.0, elapsed / std::chrono::duration<double>(length));
        showHoldProgress(held, fraction);
        if (fraction < 1) return;
        // The hold is cleared before the action runs. Should the action end the call at once,
        // callEnded then finds no hold left to undo.
        hold_.task.cancel();
        hold_.control.reset();
        hold_.held.reset();
        onHoldChange();
        action();
    };
    hold_.task = scheduler_.every(kHoldProgressStep, step);
    // Tells handleCallButton that a hold is running. It is set before the first step, since the
    // step that completes the hold clears it.
    hold_.held = held;
    // The first progress shows at once, the rest one step apart.
    step();
}

// On the call page each step sends its progress. A home key can only be lit or not, so there the
// fraction merely decides between the two. Fraction 0 puts either display back.
void CallPageUpdates::showHoldProgress(HeldControl held, double fraction) {
    if (!state_.state.isCompatible()) return;
    if (!hold_.homeKey) {
        if (navigator_.fields().activeScreen == DeviceScreen::call())
            link_.enqueue({ScreenBuilder::holdProgressFrame(held, link_.takeSequence(), fraction)});
        return;
    }
    if (navigator_.fields().activeScreen != DeviceScreen::home()) return;
    const MacroProfile& profile = profiles_.activeProfile();
    if (profile.grids.empty()) return;
    const MacroGrid& grid = profile.grids[std::min(profile.currentGrid, profile.grids.size() - 1)];
    const int index = *hold_.homeKey;
    // The index dates from the press, and the active profile or grid may have changed under the
    // finger, so both the range and the key's action are checked again at each step.
    if (index < 0 || static_cast<size_t>(index) >= grid.size()) return;
    const MacroButton& button = grid[static_cast<size_t>(index)];
    const TeamsControl* control = button.action.teamsControl();
    if (!control) return;

    // Lit while the hold runs, then as the call says.
    const bool holding = fraction > 0 && fraction < 1;
    const bool lit = holding || KeyGridPages::teamsKeyLit(*control, teams_.state);
    // Steps come every 80 ms but the key rarely changes, so a highlight is sent only when it
    // differs from the last. An unset keyLit differs from both values, so the first one goes out.
    if (hold_.keyLit == lit) return;
    hold_.keyLit = lit;
    MacroButton shown = button;
    shown.isActive = lit;
    link_.enqueue({ScreenBuilder::keyHighlightFrame(index, KeyGridPages::homeKey(shown), lit,
                                                    link_.takeSequence())});
}

// Aborts a touch, unlike a release: a microphone opened by the press is muted again even if it was
// held too briefly for push-to-talk. With no touch in progress it does not report a change.
void CallPageUpdates::endCallHold() {
    const std::optional<HeldControl> held = hold_.held;
    hold_.held.reset();
    if (hold_.pushToTalk || hold_.unmutedOnPress) teams_.setMute(true);
    hold_.pushToTalk = false;
    hold_.unmutedOnPress = false;
    const bool wasTouching = hold_.control.has_value();
    hold_.control.reset();
    hold_.task.cancel();
    // Must come before homeKey is reset, as homeKey decides whether the call page or a home key is
    // put back.
    if (held) showHoldProgress(*held, 0);
    hold_.homeKey.reset();
    hold_.keyLit.reset();
    if (wasTouching) onHoldChange();
}

void CallPageUpdates::handleCallButton(const CallControl& control, const TouchPayload& touch) {
    bool onSame = false;
    // A touch that began on a home key is matched by key index, any other by the call control
    // under the finger.
    if (!hold_.homeKey) {
        const auto at = controlAt(touch.x, touch.y);
        onSame = at && *at == control;
    } else {
        const auto index = profiles_.activeProfile().keyIndex(touch.x, touch.y);
        onSame = index && static_cast<int>(*index) == *hold_.homeKey;
    }

    switch (touch.phase) {
        // Only camera and leave holds set held, so sliding off the microphone does not abort it;
        // push-to-talk stays open until the release.
        case TouchPhase::move:
            // Leaving the control cancels a hold in progress.
            if (hold_.held && !onSame) endCallHold();
            return;
        case TouchPhase::up:
            break;
        case TouchPhase::down:
        case TouchPhase::cancel:
            return;
    }

    // Copied out before the state is cleared, so onHoldChange already sees the touch as over while
    // the switch below can still tell how it went. unmutedOnPress and homeKey stay set, as the
    // switch needs them.
    const bool pushToTalk = hold_.pushToTalk;
    const std::optional<HeldControl> held = hold_.held;
    hold_.held.reset();
    hold_.control.reset();
    hold_.task.cancel();
    hold_.pushToTalk = false;
    onHoldChange();

    switch (control.kind) {
        case CallControl::Kind::mic:
            // A muted microphone unmuted by the press stays open after a tap;
            // a live one is muted by a tap; push-to-talk mutes wherever it ends.
            if (pushToTalk || (!hold_.unmutedOnPress && onSame)) teams_.setMute(true);
            hold_.unmutedOnPress = false;
            break;
        case CallControl::Kind::camera:
            // Still set at the release means that the hold was let go before its 800 ms were up:
            // the progress goes back and the camera stays as it was.
            if (held)
                showHoldProgress(*held, 0);
            else if (onSame && teams_.state.cameraOn == true)
                teams_.perform(TeamsCall::Control::camera);
            break;
        case CallControl::Kind::hand:
            if (onSame && teams_.state.inCall) {
                teams_.handLatched = !teams_.handLatched;
                teams_.perform(TeamsCall::Control::hand);
            }
            break;
        case CallControl::Kind::leave:
            // A tap never leaves the call: leaving happens in the hold's own action, while the
            // finger is still down. A release before that only resets the progress.
            if (held) showHoldProgress(*held, 0);
            break;
        case CallControl::Kind::react:
            if (onSame) setReactionsOpen(true);
            break;
        case CallControl::Kind::closeReactions:
            if (onSame) setReactionsOpen(false);
            break;
        case CallControl::Kind::reaction:
            if (onSame) {
                log("Sent " + reactionName(control.reactionKind) + " to the Teams call");
                // The call may have ended between press and release; then no reaction is sent, but
                // the tray still closes.
                if (teams_.state.inCall) sendReaction(control.reactionKind);
                setReactionsOpen(false);
            }
            break;
    }
    hold_.homeKey.reset();
    hold_.keyLit.reset();
}

std::optional<CallControl> CallPageUpdates::controlAt(uint16_t x, uint16_t y) const {
    // The same spot can mean different controls with the tray open or closed, so reactionsOpen has
    // to match what the device shows.
    return ScreenBuilder::callControlAt(x, y, fields_.callReactions, fields_.reactionsOpen);
}

void CallPageUpdates::setReactionsOpen(bool open) {
    fields_.reactionsCloseTask.cancel();
    // Also ends the timer of a tray that page has already marked closed without cancelling it:
    // nothing is sent twice.
    if (!open && !fields_.reactionsOpen) return;
    // Opening an open tray starts its time again.
    fields_.reactionsOpen = open;
    onChange();
    // The tray state above changes regardless; only the frame depends on the call page being the
    // one shown.
    if (state_.state.isCompatible() && navigator_.fields().activeScreen == DeviceScreen::call()) {
        link_.enqueue({Frame{link_.takeSequence(),
                             PatchPayload{{PatchOp::setProps(
                                 NodeId::callTray, {boolProp(PropKey::hidden, !open)})}}}});
    }
    if (open) {
        fields_.reactionsCloseTask =
            scheduler_.after(kReactionsOpenFor, [this, life = guard_.lifetime()] {
                if (life.alive()) setReactionsOpen(false);
            });
    }
}

}  // namespace tarn
