/*
 * Carries a found key through to its effect. A grid key is looked up in the active profile and its
 * action is handed to a switch on the action's kind, which writes a HID report, calls the action
 * runner, works the Teams call or changes the page. Failures, whether known at once or later, end
 * in one reporting method. Typed text sits in a queue that a timer drains, and callbacks that can
 * run later check first that this object still lives. Key lights and calculator lines are page
 * drawing, so they go through the link's queue and not straight out.
 */
#include "device/key_presses.h"

#include "base/telemetry.h"
#include "base/unicode.h"
#include "macros/hid_key_names.h"
#include "pages/calculator_state.h"

namespace tarn {
namespace {

using Direction = LogEntry::Direction;

}  // namespace

HidEmitPayload KeyPresses::keyReport(const KeyChord& chord) {
    return HidEmitPayload{HidReport::keyboard, chord.modifiers.rawValue, {chord.usage}};
}

HidEmitPayload KeyPresses::mediaReport(MediaKey key) {
    return HidEmitPayload{HidReport::consumer, 0, {usage(key)}};
}

void KeyPresses::fireMacroButton(int index) {
    const MacroProfile& profile = profiles_.activeProfile();
    if (profile.grids.empty() || index < 0) return;
    // A stored grid number past the end falls back to the last grid: with 2 grids, 5 reads grid 1.
    // The check for no grids has to come first, since size() - 1 would wrap.
    const MacroGrid& grid = profile.grids[std::min(profile.currentGrid, profile.grids.size() - 1)];
    // A negative index was turned away above, so the cast cannot wrap.
    if (static_cast<size_t>(index) >= grid.size()) return;
    // A copy: firing may change the profile (a page jump, a latch).
    const MacroButton button = grid[static_cast<size_t>(index)];
    if (button.action.kind() == MacroAction::Kind::unassigned) return;

    fireKey(button.action, button.label);
    // A Teams key's light follows the call, so it has no latch to flip.
    if (button.action.kind() == MacroAction::Kind::teams) return;
    // The latch flips even when home is not on show; only the highlight frame is left out then. No
    // value back means there is no light to redraw.
    const auto lit = profiles_.toggleLatch(static_cast<size_t>(index));
    if (!lit || navigator_.fields().activeScreen != DeviceScreen::home()) return;
    // The button copied before firing still has its old light, so the new state is passed
    // separately.
    link_.enqueue({ScreenBuilder::keyHighlightFrame(
        index, KeyGridPages::homeKey(grids_.shownButton(button)), *lit, link_.takeSequence())});
}

void KeyPresses::fireKey(const MacroAction& action, const std::string& label) {
    const std::string kind(rawValue(action.kind()));
    link_.log(Direction::system, "Fired " + label + ": " + action.summary());
    // Telemetry is told only the kind of key; the label and the action's summary go to the link's
    // log alone.
    if (auto client = Telemetry::runningClient()) {
        client->addBreadcrumb(TelemetryBreadcrumb{.level = TelemetryLevel::info,
                                                  .category = "macro",
                                                  .message = "Fired a " + kind + " key"});
    }
    Telemetry::metric("macro.fired", {{"kind", kind}});

    // A result may come after this object is gone, hence the lifetime check. The label and kind
    // are captured by value because the caller's references need not last that long.
    Lifetime life = guard_.lifetime();
    auto reportLater = [this, life, label,
                        kind = action.kind()](std::optional<std::string> failure) {
        if (life.alive()) reportMacroFailure(failure, label, kind);
    };
    // The cases dereference the action's value unchecked, so an action must carry the value that
    // its kind names.
    switch (action.kind()) {
        case MacroAction::Kind::keystroke:
            link_.send(Frame{link_.takeSequence(), keyReport(*action.keyChord())});
            break;
        case MacroAction::Kind::media:
            sendMediaKey(*action.mediaKey());
            break;
        case MacroAction::Kind::openApp:
            // Opening an app returns its failure directly, while the runner's other calls here are
            // given a callback.
            reportMacroFailure(runner_.openApp(*action.app()), label, action.kind());
            break;
        case MacroAction::Kind::openURL:
            runner_.openURL(*action.url(), reportLater);
            break;
        case MacroAction::Kind::runShortcut:
            runner_.runShortcuts({"run", *action.shortcutName()},
                                 [reportLater](DesktopActionRunner::ProcessOutput result) {
                                     reportLater(std::move(result.failure));
                                 });
            break;
        case MacroAction::Kind::typeText:
            typeText(*action.text());
            break;
        case MacroAction::Kind::screenshot:
            runner_.screenshot(*action.screenshotOptions(), std::nullopt, reportLater);
            break;
        case MacroAction::Kind::showScreen:
            showScreenNamed(*action.screenName(), label);
            break;
        case MacroAction::Kind::teams:
            pressTeams(*action.teamsControl(), label);
            break;
        case MacroAction::Kind::unassigned:
            break;
    }
}

void KeyPresses::sendMediaKey(MediaKey key) {
    link_.send(Frame{link_.takeSequence(), mediaReport(key)});
}

void KeyPresses::showScreenNamed(const std::string& name, const std::string& label) {
    // The first page whose key matches, ignoring case, is shown; a name that matches none falls
    // through to the failure.
    for (const DeviceScreen& screen : navigator_.screenChoices()) {
        if (unicode::equalsIgnoringCase(screen.key(), name)) {
            navigator_.show(screen);
            return;
        }
    }
    reportMacroFailure("there is no page named \"" + name + "\"", label,
                       MacroAction::Kind::showScreen);
}

void KeyPresses::pressTeams(TeamsControl control, const std::string& label) {
    const TeamsCall::State& call = teams_.state;
    std::optional<std::string> failure;
    if (!call.inCall) {
        failure = "there is no Teams call";
    } else {
        switch (control) {
            case TeamsControl::mute:
                // When the mute state is known, the opposite state is asked for by value: muted
                // leads to setMute(false). When it is unknown there is nothing to invert, so the
                // microphone control is worked instead.
                if (call.micMuted)
                    teams_.setMute(!*call.micMuted);
                else
                    teams_.perform(TeamsCall::Control::microphone);
                break;
            case TeamsControl::camera:
                // Turning the camera on takes a hold, so that a stray tap cannot.
                if (call.cameraOn == true)
                    teams_.perform(TeamsCall::Control::camera);
                else
                    failure = "the camera turns on only with a hold on Tarn";
                break;
            case TeamsControl::hand:
                // The latch flips with each press made during a call, before the control is
                // performed and whatever comes of it.
                teams_.handLatched = !teams_.handLatched;
                teams_.perform(TeamsCall::Control::hand);
                break;
            case TeamsControl::leave:
                failure = "leaving takes a hold on Tarn";
                break;
        }
    }
    reportMacroFailure(failure, label, MacroAction::Kind::teams);
}

void KeyPresses::reportMacroFailure(const std::optional<std::string>& message,
                                    const std::string& label, MacroAction::Kind kind) {
    // Callers pass their result on unconditionally; no message means the action did not fail.
    if (!message) return;
    link_.log(Direction::system, label + " failed: " + *message);
    Telemetry::log(TelemetryLevel::warning, "macro", "Macro action failed",
                   {{"kind", rawValue(kind)}});
}

void KeyPresses::typeText(const std::string& text) {
    // Split by grapheme, so a letter with a combining accent is looked up as one character and
    // takes one pause.
    const auto characters = unicode::graphemes(text);
    typing_.emplace_back(characters.begin(), characters.end());
    // A text fired while another is typed waits for it.
    if (!typingTask_.active()) typeNextCharacter();
}

// Finished and empty texts are dropped from the front first, so a waiting text follows at the
// normal pace: "ab" and then "c" type at about 0, 40 and 80 ms. With nothing left no timer is set,
// and the next text fired starts the typing again.
void KeyPresses::typeNextCharacter() {
    while (!typing_.empty() && typing_.front().empty()) typing_.pop_front();
    if (typing_.empty()) return;
    // Moved out before the pop, which destroys the element.
    const std::string character = std::move(typing_.front().front());
    typing_.front().pop_front();
    // A character a keyboard cannot type leaves its pause all the same.
    if (auto chord = HIDKeyNames::chord(character))
        link_.send(Frame{link_.takeSequence(), keyReport(*chord)});
    // The wait is set after the last character too, so a text fired just then still keeps the gap.
    typingTask_ = scheduler_.after(typingInterval, [this, life = guard_.lifetime()] {
        if (life.alive()) typeNextCharacter();
    });
}

void KeyPresses::calculatorTap(uint16_t x, uint16_t y) {
    if (auto index = CalculatorState::keyIndexAt(x, y))
        pressCalculatorKey(CalculatorState::keys[static_cast<size_t>(*index)]);
}

void KeyPresses::pressCalculatorKey(std::string_view label) {
    if (navigator_.fields().activeScreen != DeviceScreen::calculator()) return;
    calculator_.press(label);
    onCalculatorChange();
    // Only the calculator's lines are patched, not the whole page, and they are built after the
    // press so that they show its result. Listeners have already been told by then.
    link_.enqueue({Frame{link_.takeSequence(),
                         PatchPayload{ScreenBuilder::calculatorLinesOps(calculator_)}}});
    link_.log(Direction::system, "Calculator key: " + std::string(label));
}

}  // namespace tarn
