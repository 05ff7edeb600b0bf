// Call controls touched on the call page or on a Teams key of the home grid,
// the reactions tray, and the toast's dismissal.
#include <algorithm>

#include "device/device_manager.h"
#include "pages/home_grid.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using CallControl = ScreenBuilder::CallControl;
using HeldControl = ScreenBuilder::HeldControl;

// A press on a muted microphone held this long becomes push-to-talk; a shorter one is a tap.
constexpr Duration kPushToTalkDelay = 350ms;
constexpr Duration kCameraOnHold = 800ms;
constexpr Duration kLeaveHold = 1s;
// Progress is checked only at these steps, so a hold ends on the first step at or after its
// length: with punctual steps the 1 s leave hold completes on the 13th, at 1040 ms.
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
    // Reached only by a value outside the enumerators, since each case above returns.
    return "Like";
}

CallControl controlOf(HeldControl held) {
    return CallControl::of(held == HeldControl::cameraOn ? CallControl::Kind::camera
                                                         : CallControl::Kind::leave);
}

}  // namespace

void DeviceManager::beginCallHold(const CallControl& control) {
    // A new touch ends the previous one, but keeps the key this one is on.
    const std::optional<int> key = state_.callTouchKey;
    // Runs before the new touch is stored, because it clears callTouch and callTouchKey and mutes
    // a microphone that the previous press had opened.
    endCallHold();
    state_.callTouchKey = key;
    state_.heldKeyLit.reset();
    state_.callTouch = control;
    state_.screensaver.lastInteraction = services_.scheduler.wallNow();
    state_.onChange();

    TeamsCall& teams = *services_.teamsCall;
    switch (control.kind) {
        case CallControl::Kind::mic:
            // An unknown microphone state counts as not muted: the press then changes nothing, and
            // a release on the same control mutes.
            state_.unmutedOnPress = teams.state.micMuted == true;
            if (state_.unmutedOnPress) teams.setMute(false);
            // Released after 200 ms, a microphone this press opened stays open; released after 500
            // ms, pushToTalk is set and the release mutes it again. For a microphone that was
            // already live the timer runs out without effect.
            state_.callHoldTask = services_.scheduler.after(
                kPushToTalkDelay, [this, life = guard_.lifetime()] {
                    if (life.expired()) return;
                    if (state_.callTouch == CallControl::of(CallControl::Kind::mic) &&
                        state_.unmutedOnPress) {
                        state_.pushToTalk = true;
                        log(Direction::system, "Push to talk");
                    }
                });
            return;
        case CallControl::Kind::camera:
            // A live camera is turned off by a tap, on release.
            if (teams.state.cameraOn == true) return;
            startHold(HeldControl::cameraOn, kCameraOnHold, [this, &teams] {
                log(Direction::system, "Camera on");
                teams.perform(TeamsCall::Control::camera);
            });
            return;
        case CallControl::Kind::leave:
            startHold(HeldControl::leave, kLeaveHold, [this, &teams] {
                log(Direction::system, "Leaving the Teams call");
                teams.perform(TeamsCall::Control::leave);
            });
            return;
        case CallControl::Kind::hand:
        case CallControl::Kind::react:
        case CallControl::Kind::closeReactions:
        case CallControl::Kind::reaction:
            return;  // these act on release
    }
}

// Repeats a progress step until the hold has lasted its length, then runs the action once. The
// caller must have set callTouch to the matching control, or the first step cancels the hold at
// once.
void DeviceManager::startHold(HeldControl held, Duration length, std::function<void()> action) {
    const MonoTime start = services_.scheduler.now();
    auto step = [this, life = guard_.lifetime(), held, length, start,
                 action = std::move(action)] {
        if (life.expired()) return;
        // The touch has ended or moved to another control since the last step, so this hold must
        // not reach its action.
        if (state_.callTouch != controlOf(held)) {
            state_.callHoldTask.cancel();
            return;
        }
        // Measured from the start rather than by counting steps, so late steps do not make the
        // hold longer.
        const std::chrono::duration<double> elapsed = services_.scheduler.now() - start;
        const double fraction = std::min(1.0, elapsed / std::chrono::duration<double>(length));
        showHoldProgress(held, fraction);
        if (fraction < 1) return;
        // The hold is fully cleared before the action runs, so a call change that the action sets
        // off finds no hold left to end.
        state_.callHoldTask.cancel();
        state_.callTouch.reset();
        state_.heldControl.reset();
        state_.onChange();
        action();
    };
    state_.callHoldTask = services_.scheduler.every(kHoldProgressStep, step);
    // The task and the held control are both in place before the first step, which may already
    // cancel or complete the hold.
    state_.heldControl = held;
    // The first progress shows at once, the rest one step apart.
    step();
}

// Draws a hold where its touch began: without a callTouchKey as progress on the call page, with
// one as the light of that home key. If that page is no longer on show, nothing is sent. A
// fraction of 0 takes the progress back.
void DeviceManager::showHoldProgress(HeldControl held, double fraction) {
    if (!state_.state.isCompatible()) return;
    if (!state_.callTouchKey) {
        if (state_.activeScreen == DeviceScreen::call())
            enqueue({ScreenBuilder::holdProgressFrame(held, takeSequence(), fraction)});
        return;
    }
    if (state_.activeScreen != DeviceScreen::home()) return;
    const MacroProfile& profile = services_.profiles.activeProfile();
    if (profile.grids.empty()) return;
    const MacroGrid& grid = profile.grids[std::min(profile.currentGrid, profile.grids.size() - 1)];
    const int index = *state_.callTouchKey;
    // The index was taken when the touch began; the active profile or grid may have changed since,
    // so both the range and the key's Teams action are checked again.
    if (index < 0 || static_cast<size_t>(index) >= grid.size()) return;
    const MacroButton& button = grid[static_cast<size_t>(index)];
    const TeamsControl* control = button.action.teamsControl();
    if (!control) return;

    // Lit while the hold runs, then as the call says.
    const bool holding = fraction > 0 && fraction < 1;
    // At exactly 0 or 1 the key shows the call's own state, which is how a cancelled or completed
    // hold restores it.
    const bool lit = holding || KeyGridPages::teamsKeyLit(*control, services_.teamsCall->state);
    // An empty heldKeyLit equals neither value, so the first step always sends; later ones send
    // only on a change. A leave hold of many steps thus sends at most three highlight frames: the
    // call's state, lit, and the call's state again.
    if (state_.heldKeyLit == lit) return;
    state_.heldKeyLit = lit;
    MacroButton shown = button;
    shown.isActive = lit;
    enqueue({ScreenBuilder::keyHighlightFrame(index, KeyGridPages::homeKey(shown), lit,
                                              takeSequence())});
}

// Drops the touch in progress without carrying out its action. It may be called with no touch
// active; then it sends nothing and announces no change.
void DeviceManager::endCallHold() {
    const std::optional<HeldControl> held = state_.heldControl;
    state_.heldControl.reset();
    // A microphone opened by this press is muted again even before push-to-talk began, so an
    // interrupted press does not leave it live.
    if (state_.pushToTalk || state_.unmutedOnPress) services_.teamsCall->setMute(true);
    state_.pushToTalk = false;
    state_.unmutedOnPress = false;
    const bool wasTouching = state_.callTouch.has_value();
    state_.callTouch.reset();
    state_.callHoldTask.cancel();
    // Must come before callTouchKey and heldKeyLit are cleared: the first tells whether to draw on
    // the call page or on a home key, the second whether the key's light has to change.
    if (held) showHoldProgress(*held, 0);
    state_.callTouchKey.reset();
    state_.heldKeyLit.reset();
    if (wasTouching) state_.onChange();
}

// Handles the moves and the release of a touch that beginCallHold started. Whether the finger is
// still on its control is found by position: among the call page's controls, which depend on the
// open tray, or among the keys of the active profile.
void DeviceManager::handleCallButton(const CallControl& control, const TouchPayload& touch) {
    bool onSame = false;
    if (!state_.callTouchKey) {
        const auto at = ScreenBuilder::callControlAt(touch.x, touch.y, state_.callReactions,
                                                     state_.reactionsOpen);
        onSame = at && *at == control;
    } else {
        const auto index = services_.profiles.activeProfile().keyIndex(touch.x, touch.y);
        onSame = index && static_cast<int>(*index) == *state_.callTouchKey;
    }

    switch (touch.phase) {
        // Only the camera and leave holds set heldControl, so sliding off the microphone does not
        // end push-to-talk; that waits for the release.
        case TouchPhase::move:
            // Leaving the control cancels a hold in progress.
            if (state_.heldControl && !onSame) endCallHold();
            return;
        case TouchPhase::up:
            break;
        case TouchPhase::down:
        case TouchPhase::cancel:
            return;
    }

    TeamsCall& teams = *services_.teamsCall;
    // Copied before the shared fields are cleared, since the cases below still need them.
    // unmutedOnPress is left alone here because the microphone case reads it.
    const bool pushToTalk = state_.pushToTalk;
    const std::optional<HeldControl> held = state_.heldControl;
    state_.heldControl.reset();
    state_.callTouch.reset();
    state_.callHoldTask.cancel();
    state_.pushToTalk = false;
    state_.onChange();

    switch (control.kind) {
        case CallControl::Kind::mic:
            // A muted microphone unmuted by the press stays open after a tap;
            // a live one is muted by a tap; push-to-talk mutes wherever it ends.
            if (pushToTalk || (!state_.unmutedOnPress && onSame)) teams.setMute(true);
            state_.unmutedOnPress = false;
            break;
        // A control still held at release means the hold fell short of 800 ms, so its progress is
        // taken back and the camera is left as it was.
        case CallControl::Kind::camera:
            if (held)
                showHoldProgress(*held, 0);
            else if (onSame && teams.state.cameraOn == true)
                teams.perform(TeamsCall::Control::camera);
            break;
        case CallControl::Kind::hand:
            if (onSame && teams.state.inCall) {
                // Flipped as the request is made, without waiting for the call to report the
                // raised hand.
                teams.handLatched = !teams.handLatched;
                teams.perform(TeamsCall::Control::hand);
            }
            break;
        // Leaving happens only through a completed hold; a release before that just resets the
        // progress.
        case CallControl::Kind::leave:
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
                log(Direction::system,
                    "Sent " + reactionName(control.reactionKind) + " to the Teams call");
                if (teams.state.inCall) sendReaction(control.reactionKind);
                setReactionsOpen(false);
            }
            break;
    }
    // Cleared last, because showHoldProgress above needs the key to find what to redraw.
    state_.callTouchKey.reset();
    state_.heldKeyLit.reset();
}

void DeviceManager::setReactionsOpen(bool open) {
    // Cancelled on every path, so a timer from an earlier opening cannot close the tray too soon:
    // opened at 0 s and again at 4 s, it closes at 10 s.
    state_.reactionsCloseTask.cancel();
    if (!open && !state_.reactionsOpen) return;
    // Opening an open tray starts its time again.
    state_.reactionsOpen = open;
    state_.onChange();
    // The state changes even when the call page is not on show; only the patch to the device is
    // left out.
    if (state_.state.isCompatible() && state_.activeScreen == DeviceScreen::call()) {
        enqueue(
            {Frame{takeSequence(), PatchPayload{{PatchOp::setProps(
                                       NodeId::callTray, {boolProp(PropKey::hidden, !open)})}}}});
    }
    if (open) {
        state_.reactionsCloseTask = services_.scheduler.after(
            kReactionsOpenFor, [this, life = guard_.lifetime()] {
                if (life.alive()) setReactionsOpen(false);
            });
    }
}

}  // namespace tarn
