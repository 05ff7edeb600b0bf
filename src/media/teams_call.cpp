/*
 * Polls Teams in a loop: read() gathers labels in the background, refresh() brings them back to
 * the main thread, and poll() merges them into state. deriveState() looks at one set of labels
 * only; poll() adds what must outlast a single read, namely the call's start, a mute change still
 * awaited and the raised hand. Presses go through the same queue and end in a refresh of their
 * own, so their effect shows without waiting for the next pass.
 */
#include "media/teams_call.h"

#include <cmath>
#include <regex>

#include "base/background_executor.h"
#include "base/unicode.h"

namespace tarn {

namespace {

using namespace std::chrono_literals;

constexpr Duration kInCallInterval = 250ms;
constexpr Duration kIdleInterval = 2s;
constexpr Duration kMuteHold = 600ms;

WallTime minusSeconds(WallTime t, double seconds) {
    return t -
           std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
}

double secondsBetween(WallTime a, WallTime b) {
    return std::fabs(std::chrono::duration<double>(a - b).count());
}

}  // namespace

std::string_view TeamsCall::rawValue(Control control) {
    switch (control) {
        case Control::microphone:
            return "microphone-button";
        case Control::camera:
            return "video-button";
        case Control::hand:
            return "raisehands-button";
        case Control::leave:
            return "hangup-button";
        case Control::presence:
            return "idna-me-control-avatar-trigger";
        case Control::duration:
            return "call-duration-custom";
        case Control::window:
            return "window-title";
        case Control::react:
            return "reaction-menu-button";
    }
    return {};
}

std::optional<TeamsCall::Control> TeamsCall::control(std::string_view raw) {
    // A control missing from kControls would never be found here, even if rawValue() knows it.
    for (Control c : kControls)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

std::string_view rawValue(TeamsReaction reaction) {
    switch (reaction) {
        case TeamsReaction::like:
            return "like-button";
        case TeamsReaction::love:
            return "heart-button";
        case TeamsReaction::applause:
            return "applause-button";
        case TeamsReaction::laugh:
            return "laugh-button";
        case TeamsReaction::surprised:
            return "surprised-button";
    }
    return {};
}

struct TeamsCall::Reading {
    bool trusted = false;
    std::optional<Labels> labels;
};

TeamsCall::TeamsCall(std::shared_ptr<TeamsAccessibility> backend, Scheduler& scheduler,
                     BackgroundExecutor& executor, std::function<WallTime()> now)
    : backend_(std::move(backend)),
      scheduler_(scheduler),
      now_(now ? std::move(now) : [&scheduler] { return scheduler.wallNow(); }),
      tasks_(std::make_unique<BackgroundQueue>(executor, scheduler,
                                               BackgroundQueue::Order::concurrent)) {}

// The queue goes first: it waits for a running read and drops undelivered results.
TeamsCall::~TeamsCall() {
    // Completions capture this. Left to member order, loop_, expectedMute_ and lastTimerText_
    // would be destroyed before the queue that can still run them.
    tasks_.reset();
}

void TeamsCall::startPolling() {
    if (polling_) return;
    polling_ = true;
    pass();
}

void TeamsCall::pass() {
    refresh([this] {
        // The next pass is scheduled only after this one's result is in state, so the read that
        // first finds a call already selects the short interval.
        loop_ =
            scheduler_.after(state.inCall ? kInCallInterval : kIdleInterval, [this] { pass(); });
    });
}

// Outside a call the tree is read only while the microphone is in use or
// the leave button is already known: the cheap questions come first.
TeamsCall::Reading TeamsCall::read(TeamsAccessibility& backend) {
    if (!backend.processIsTrusted()) return {false, std::nullopt};
    if (!backend.teamsIsRunning()) return {true, std::nullopt};
    if (!backend.microphoneInUse() && !backend.hasCallControls()) return {true, std::nullopt};
    return {true, backend.readControls()};
}

void TeamsCall::refresh(std::function<void()> then) {
    // The task holds its own share of the backend and calls a static function, so it touches
    // nothing of this object off the main thread.
    tasks_->run([backend = backend_] { return read(*backend); },
                [this, then = std::move(then)](Reading reading) {
                    setTrusted(reading.trusted);
                    // A read that brought no labels counts as an empty set, so lost trust or a
                    // closed Teams ends the call in state.
                    poll(reading.labels.value_or(Labels{}));
                    if (then) then();
                });
}

bool TeamsCall::requestTrust() {
    setTrusted(backend_->requestTrust());
    return isTrusted;
}

void TeamsCall::setTrusted(bool trusted) {
    if (trusted == isTrusted) return;
    isTrusted = trusted;
    onTrustChange();
    onAnyChange();
}

void TeamsCall::poll(const Labels& labels) {
    State next = deriveState(labels);
    const WallTime now = now_();
    if (next.inCall) {
        next.since = state.inCall ? state.since : std::optional(now);
        if (auto timer = labels.find(Control::duration); timer != labels.end()) {
            const std::string& text = timer->second;
            if (auto seconds = parseDuration(text)) {
                const bool changed = lastTimerText_ && *lastTimerText_ != text;
                // An unchanged text may be up to a second old: assume half of it.
                const WallTime candidate = minusSeconds(now, *seconds + (changed ? 0 : 0.5));
                const double d = secondsBetween(candidate, next.since.value_or(candidate));
                // A text that just changed was read close to its tick, so 0.25 s of drift is
                // enough to correct the start; an unchanged one needs 2 s. First read "1:05" at
                // 10:00:00.0 gives 9:58:54.5 (65 s plus the half); "1:06" read at 10:00:00.9 gives
                // 9:58:54.9, which is 0.4 s off and replaces it.
                if (!lastTimerText_ || (changed && d >= 0.25) || d >= 2) next.since = candidate;
            }
            lastTimerText_ = text;
        } else {
            // Forgotten so that a timer that comes back is taken as a first reading, without
            // comparing it to an old text.
            lastTimerText_.reset();
        }
        if (expectedMute_) {
            auto [muted, deadline] = *expectedMute_;
            // The hold ends as soon as a read agrees, else at the deadline. Until then it also
            // covers a read without a microphone label.
            if (next.micMuted == muted || now >= deadline)
                expectedMute_.reset();
            else
                next.micMuted = muted;
        }
    } else {
        handLatched = false;
        lastTimerText_.reset();
    }
    // A read can set the latch but not clear it, so a label showing the hand down still reports it
    // raised. Without a hand label handRaised stays none.
    if (next.handRaised) {
        if (*next.handRaised) handLatched = true;
        next.handRaised = handLatched;
    }
    if (next != state) {
        state = std::move(next);
        onChange();
        onAnyChange();
    }
}

void TeamsCall::setMute(bool muted) {
    // The press toggles, so pressing when the state already matches, or is unknown, could switch
    // the microphone the wrong way.
    if (!state.inCall || !state.micMuted || *state.micMuted == muted) return;
    expectedMute_ = {muted, now_() + kMuteHold};
    state.micMuted = muted;
    onChange();
    onAnyChange();
    perform(Control::microphone);
}

void TeamsCall::perform(Control control) {
    if (!state.inCall) return;
    tasks_->run([backend = backend_, control] { backend->press(control); }, [this] { refresh(); });
}

TeamsCall::State TeamsCall::deriveState(const Labels& labels) {
    State out;
    if (!labels.contains(Control::leave)) return out;
    out.inCall = true;
    auto text = [&](Control c) -> const std::string* {
        auto it = labels.find(c);
        return it == labels.end() ? nullptr : &it->second;
    };
    // Button labels name what a press would do, not the present state: "Unmute mic" means muted,
    // "Turn camera off" means the camera is on, "Lower your hand" means it is raised.
    if (auto* mic = text(Control::microphone))
        out.micMuted = unicode::lowerCase(*mic).starts_with("unmute");
    if (auto* camera = text(Control::camera))
        out.cameraOn = unicode::lowerCase(*camera).find("camera off") != std::string::npos;
    if (auto* hand = text(Control::hand))
        out.handRaised = unicode::lowerCase(*hand).starts_with("lower");
    if (auto* window = text(Control::window)) out.title = meetingTitle(*window);
    if (auto* presence = text(Control::presence)) {
        const auto at = unicode::asciiLowerCase(*presence).find("status ");
        if (at != std::string::npos) {
            // The offset was found in the lowered copy but cuts the original, which works because
            // ASCII lowering keeps byte positions. "Profile, status Available" gives "Available";
            // 7 is the length of "status ".
            std::string_view rest =
                unicode::trimSpacesAndTabs(std::string_view(*presence).substr(at + 7));
            if (!rest.empty()) out.presence = std::string(rest);
        }
    }
    return out;
}

std::optional<std::string> TeamsCall::meetingTitle(std::string_view windowTitle) {
    constexpr std::string_view kSeparator = " | ";
    // Split from the left, as overlapping separators (" | | ") must be read.
    auto last = std::string_view::npos;
    // The last separator counts, so "Standup | Sales | Microsoft Teams" gives "Standup | Sales".
    // In "A | | Microsoft Teams" the only match is the first one, the rest reads "| Microsoft
    // Teams", and the result is none.
    for (auto at = windowTitle.find(kSeparator); at != std::string_view::npos;
         at = windowTitle.find(kSeparator, at + kSeparator.size()))
        last = at;
    if (last == std::string_view::npos) return std::nullopt;
    if (windowTitle.substr(last + kSeparator.size()) != "Microsoft Teams") return std::nullopt;
    std::string_view name = unicode::trimSpacesAndTabs(windowTitle.substr(0, last));
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<double> TeamsCall::parseDuration(std::string_view text) {
    static const std::regex pattern(R"(([0-9]{1,2}:)?([0-9]{1,2}):([0-9]{2}))");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
    auto number = [&](int group) { return std::stoi(match[group].str()); };
    // The hours group is optional: "1:02:03" gives 3723 and "12:34" gives 754. The pattern admits
    // one or two digits a group, so stoi cannot overflow.
    const int hours = match[1].matched ? number(1) : 0;
    return hours * 3600.0 + number(2) * 60.0 + number(3);
}

}  // namespace tarn
