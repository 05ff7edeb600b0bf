/*
 * Feeds both activation events and direct queries of the front application into one evaluation,
 * which holds the pause and own-app checks and does the switching. Pausing leaves the observer
 * connected; its events are simply ignored.
 */
#include "macros/profile_auto_switcher.h"

#include "base/unicode.h"

namespace tarn {

ProfileAutoSwitcher::ProfileAutoSwitcher(ProfileStore& profiles, Settings& defaults,
                                         std::optional<std::string> ownAppID,
                                         std::unique_ptr<AppActivationSource> source)
    : profiles_(profiles),
      defaults_(defaults),
      ownAppID_(std::move(ownAppID)),
      source_(std::move(source)),
      isPaused_(defaults.boolean(pausedKey).valueOr(false)) {}

void ProfileAutoSwitcher::start() {
    // A second call must not replace the connection.
    if (observer_) return;
    // The connection dies with the switcher, so activations stop with it.
    observer_ = source_->observeActivations([this](const std::optional<RunningApp>& app) {
        evaluate(app ? app->appID : std::nullopt, app ? app->name : std::nullopt);
    });
    // The application already in front may send no activation, so it is asked for directly.
    evaluateFrontmost();
}

void ProfileAutoSwitcher::setPaused(bool paused) {
    if (paused == isPaused_) return;
    // Updated before the signal and the catch-up: listeners see the new value, and evaluate would
    // return early if still paused.
    isPaused_ = paused;
    defaults_.set(pausedKey, paused);
    onPauseChange();
    if (!paused) evaluateFrontmost();
}

void ProfileAutoSwitcher::evaluateFrontmost() {
    // With no known front application, the current profile stays.
    if (auto app = source_->frontmostApplication()) evaluate(app->appID, app->name);
}

void ProfileAutoSwitcher::evaluate(const std::optional<std::string>& appID,
                                   const std::optional<std::string>& appName) {
    if (isPaused_) return;
    if (appID && ownAppID_ && unicode::equalsIgnoringCase(*appID, *ownAppID_)) return;
    const std::optional<UUID> target = profiles_.profileForApp(appID);
    // Moving between two apps of the same profile neither selects again nor signals.
    if (!target || *target == profiles_.activeID()) return;
    profiles_.select(*target);
    // Read after select, so this is the new profile's name.
    const std::string& name = profiles_.activeProfile().name;
    const std::string app = appName ? *appName : appID ? *appID : "an unnamed app";
    onSwitch("Profile \u201C" + (name.empty() ? std::string("Untitled") : name) + "\u201D for " +
             app);
}

}  // namespace tarn
