// The call page during a Teams call: following the call's changes, entering
// and leaving the page, the call time in its header, its reaction icons, and
// the lit state of the Teams keys on home.
#include <cmath>

#include "base/background_executor.h"
#include "base/telemetry.h"
#include "device/device_manager.h"
#include "pages/home_grid.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// 20 ms past the next whole second of call time, so the header shows it.
Duration untilNextCallSecond(std::optional<WallTime> since, WallTime now) {
    // Without a start time the elapsed time counts as 0 and the wait is 1.02 s. For a call 12.30 s
    // old the fraction is 0.30, so the wait is 1 - 0.30 + 0.02 = 0.72 s and ends at 13.02 s.
    const double elapsed = std::chrono::duration<double>(now - since.value_or(now)).count();
    return secondsDuration(1 - (elapsed - std::trunc(elapsed)) + 0.02);
}

}  // namespace

void DeviceManager::teamsCallChanged() {
    const TeamsCall::State& call = services_.teamsCall->state;
    // The new state replaces the last one before any early return below, so the next change is
    // compared with this one even when no device is connected.
    const TeamsCall::State last = std::exchange(state_.lastTeamsState, call);
    if (call.inCall == last.inCall) {
        // A microphone state that has just become unknown is not logged, since there is no value
        // to name.
        if (call.micMuted && last.micMuted != call.micMuted)
            log(Direction::system, *call.micMuted ? "Teams mic muted" : "Teams mic live");
        if (!state_.state.isCompatible()) return;
        if (state_.activeScreen != DeviceScreen::call())
            refreshHeldPage(DeviceScreen::call());
        else
            enqueue({ScreenBuilder::callControls(call, takeSequence(), state_.callReactions)});
        // Runs whichever page is on show, because a Teams key on home may change its light with
        // the same call state.
        refreshTeamsKeys();
        return;
    }

    const std::string message = call.inCall ? "Teams call started" : "Teams call ended";
    log(Direction::system, message);
    if (auto client = Telemetry::runningClient()) {
        client->addBreadcrumb(TelemetryBreadcrumb{
            .level = TelemetryLevel::info, .category = "teams", .message = message});
    }
    if (call.inCall)
        callStarted();
    else
        callEnded();
}

void DeviceManager::callStarted() {
    if (!state_.state.isCompatible()) return;
    ScreensaverState& screensaver = state_.screensaver;
    // The screensaver that hides a locked computer keeps the device.
    if (screensaver.startsWhenScreenLocks && screensaver.isScreenLocked) {
        refreshScreen();
        return;
    }
    // The screensaver is no page to come back to, so the page used before it is kept: with stocks
    // as the last interactive screen, a call that starts over the screensaver ends on stocks. This
    // has to be read before the next line overwrites lastInteractiveScreen with the call page.
    state_.callReturnScreen = state_.activeScreen == DeviceScreen::screensaver()
                                  ? state_.lastInteractiveScreen
                                  : state_.activeScreen;
    state_.lastInteractiveScreen = DeviceScreen::call();
    screensaver.lastInteraction = services_.scheduler.wallNow();
    state_.activeScreen = DeviceScreen::call();
    refreshScreen();
}

void DeviceManager::callEnded() {
    // The hold, the tray and the timer are ended before the connection check, so none of them
    // outlives the call when the device is gone.
    endCallHold();
    state_.reactionsCloseTask.cancel();
    state_.reactionsOpen = false;
    state_.callTimerTask.cancel();
    state_.onChange();
    if (!state_.state.isCompatible()) return;

    const DeviceScreen back = state_.callReturnScreen.value_or(DeviceScreen::home());
    if (state_.activeScreen == DeviceScreen::call()) {
        state_.activeScreen = back;
        state_.lastInteractiveScreen = back;
    } else if (state_.lastInteractiveScreen == DeviceScreen::call()) {
        // Another page, such as the screensaver, is on show and stays. Only the page remembered
        // behind it changes, so that nothing leads back to a call that has ended.
        state_.lastInteractiveScreen = back;
    }
    state_.callReturnScreen.reset();
    refreshScreen();
}

void DeviceManager::startCallTimer() {
    // Each run of the timer schedules the next, so the old chain is stopped first and only one
    // sends times.
    state_.callTimerTask.cancel();
    scheduleCallTime();
}

void DeviceManager::scheduleCallTime() {
    // The wait is worked out afresh from the call's start on each round, so late timers do not add
    // up to a drift.
    const Duration delay =
        untilNextCallSecond(services_.teamsCall->state.since, services_.scheduler.wallNow());
    state_.callTimerTask =
        services_.scheduler.after(delay, [this, life = guard_.lifetime()] {
            if (life.expired()) return;
            // Returning here without scheduling again ends the chain; once the call page is back,
            // startCallTimer has to begin a new one.
            if (state_.activeScreen != DeviceScreen::call() || !state_.state.isCompatible()) return;
            const TeamsCall::State& call = services_.teamsCall->state;
            const std::string time =
                ScreenBuilder::callTimerText(call.since, services_.scheduler.wallNow());
            // A timer may fire a little early, still in the second the page
            // shows: that second is not sent twice, the next one follows.
            if (time != state_.callTimeShown) {
                state_.callTimeShown = time;
                enqueue({Frame{takeSequence(),
                               PatchPayload{{PatchOp::setText(
                                   NodeId::callTitle, ScreenBuilder::callTitleLine(call, time))}}}});
            }
            scheduleCallTime();
        });
}

void DeviceManager::sendReactionIcons() {
    pageImages_.sendReactionIcons();
}

void DeviceManager::refreshTeamsKeys() {
    const MacroProfile& profile = services_.profiles.activeProfile();
    // Also keeps size() - 1 below from wrapping around when there are no grids.
    if (profile.grids.empty()) return;
    const MacroGrid& grid = profile.grids[std::min(profile.currentGrid, profile.grids.size() - 1)];
    struct Lit {
        int index;
        MacroButton button;
    };
    // The keys are gathered before anything is sent, so a grid without Teams keys costs no
    // traffic, not even a refresh of the held home page.
    std::vector<Lit> keys;
    for (size_t i = 0; i < grid.size() && i < static_cast<size_t>(ScreenBuilder::homeKeyCount);
         ++i) {
        const TeamsControl* control = grid[i].action.teamsControl();
        if (!control) continue;
        MacroButton shown = grid[i];
        // The light is set on a copy; the button in the stored profile stays as it is.
        shown.isActive = teamsKeyLit(*control);
        keys.push_back({static_cast<int>(i), std::move(shown)});
    }
    if (keys.empty()) return;
    if (state_.activeScreen != DeviceScreen::home()) {
        refreshHeldPage(DeviceScreen::home());
        return;
    }
    std::vector<Frame> frames;
    for (const Lit& key : keys) {
        frames.push_back(ScreenBuilder::keyHighlightFrame(
            key.index, KeyGridPages::homeKey(key.button), key.button.isActive, takeSequence()));
    }
    enqueue(std::move(frames));
}

bool DeviceManager::teamsKeyLit(TeamsControl control) const {
    return KeyGridPages::teamsKeyLit(control, services_.teamsCall->state);
}

void DeviceManager::sendReaction(TeamsReaction reaction) {
    // The job captures the backend and the reaction but not the manager, so it touches none of the
    // manager's main-thread state when it runs on a worker.
    auto press = [backend = services_.teamsCall->backend(), reaction] { backend->react(reaction); };
    if (services_.executor)
        services_.executor->run(std::move(press));
    else
        press();
}

}  // namespace tarn
