#pragma once
// The Microsoft Teams call as the app reads it: a main-thread model that polls
// Teams through a TeamsAccessibility backend, turns the labels of the call
// controls into a State, and presses controls on request. Backend calls run on
// the background executor; their results come back to the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/scheduler.h"
#include "base/signal.h"
#include "pages/teams_call_state.h"

namespace tarn {

class BackgroundExecutor;
class BackgroundQueue;
class TeamsAccessibility;

class TeamsCall {
public:
    using State = TeamsCallState;
    // The raw value of each is the web identifier Teams gives its element.
    enum class Control { microphone, camera, hand, leave, presence, duration, window, react };
    static constexpr Control kControls[] = {
        Control::microphone, Control::camera,   Control::hand,   Control::leave,
        Control::presence,   Control::duration, Control::window, Control::react};
    using Labels = std::map<Control, std::string>;

    static std::string_view rawValue(Control control);
    static std::optional<Control> control(std::string_view rawValue);

    // now is the wall clock the call start is reckoned in; the scheduler's by default.
    TeamsCall(std::shared_ptr<TeamsAccessibility> backend, Scheduler& scheduler,
              BackgroundExecutor& executor, std::function<WallTime()> now = {});
    virtual ~TeamsCall();
    TeamsCall(const TeamsCall&) = delete;
    TeamsCall& operator=(const TeamsCall&) = delete;

    // Called on the main thread after state changed, after isTrusted changed.
    Signal<> onChange;
    Signal<> onTrustChange;
    // For views: after state or isTrusted changed.
    Signal<> onAnyChange;
    State state;
    // Whether this app may read Teams, as last read; false until then.
    bool isTrusted = false;
    // A raised hand stays reported raised until the call ends or this is cleared.
    bool handLatched = false;

    // Its users also call it directly (reactions), off the main thread.
    const std::shared_ptr<TeamsAccessibility>& backend() const { return backend_; }

    // Refreshes now, then a quarter of a second after each refresh during a
    // call and 2 s after one outside a call. A second call does nothing.
    virtual void startPolling();
    // Only in a call whose mute state is known and differs: shows the new
    // state at once, holds it for 0.6 s against reads that still show the
    // old one, and presses the microphone control (which toggles).
    virtual void setMute(bool muted);
    // Only in a call: presses the control, then refreshes. Returns at once.
    virtual void perform(Control control);

    // Asks the backend with the desktop's own prompt, at once on this thread,
    // and keeps the answer in isTrusted.
    bool requestTrust();

    // One read of the backend, folded in with poll() on the main thread.
    void refresh(std::function<void()> then = {});
    // Folds one read of the control labels into state.
    void poll(const Labels& labels);

    static State deriveState(const Labels& labels);
    // "Name | Microsoft Teams" -> "Name"; none for any other window title.
    static std::optional<std::string> meetingTitle(std::string_view windowTitle);
    // The first [h:]m:ss in the text, in seconds.
    static std::optional<double> parseDuration(std::string_view text);

private:
    struct Reading;
    static Reading read(TeamsAccessibility& backend);
    void pass();
    void setTrusted(bool trusted);

    std::shared_ptr<TeamsAccessibility> backend_;
    Scheduler& scheduler_;
    std::function<WallTime()> now_;
    std::unique_ptr<BackgroundQueue> tasks_;
    bool polling_ = false;
    TaskHandle loop_;
    std::optional<std::pair<bool, WallTime>> expectedMute_;
    std::optional<std::string> lastTimerText_;
};

// What TeamsCall reads and presses in Teams. Every operation may be called
// from any thread and may block while Teams answers.
class TeamsAccessibility {
public:
    virtual ~TeamsAccessibility() = default;
    // This app may read other apps (with requestTrust, the desktop may ask the user).
    virtual bool processIsTrusted() = 0;
    virtual bool requestTrust() = 0;
    virtual bool teamsIsRunning() = 0;
    // Something records from the default audio input.
    virtual bool microphoneInUse() = 0;
    // The leave button was found by an earlier search.
    virtual bool hasCallControls() = 0;
    // The label of each control found; empty when Teams is not running.
    virtual TeamsCall::Labels readControls() = 0;
    // True when the press was delivered.
    virtual bool press(TeamsCall::Control control) = 0;
    // Opens the reactions menu and presses the reaction; true when delivered.
    virtual bool react(TeamsReaction reaction) = 0;
};

std::string_view rawValue(TeamsReaction reaction);

}  // namespace tarn
