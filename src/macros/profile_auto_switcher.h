#pragma once
// Makes the active macro profile follow the application in front: when
// another application comes to the front it selects the profile linked to it,
// else the fallback profile. Bringing this app's own windows to the front
// never switches. The user can pause it; the pause is kept in the settings
// under "profiles.autoSwitchPaused". Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "base/signal.h"
#include "macros/profile_store.h"
#include "platform/app_activation_source.h"

namespace tarn {

class ProfileAutoSwitcher {
public:
    static constexpr std::string_view pausedKey = "profiles.autoSwitchPaused";

    // Reads the pause; observes nothing until start().
    ProfileAutoSwitcher(ProfileStore& profiles, Settings& defaults,
                        std::optional<std::string> ownAppID,
                        std::unique_ptr<AppActivationSource> source);

    bool isPaused() const { return isPaused_; }
    // This app's identifier, whose activations never switch.
    const std::optional<std::string>& ownAppID() const { return ownAppID_; }
    // Whether the session tells which application is in front at all.
    bool canSeeFrontApp() const { return source_->isAvailable(); }
    // After isPaused changes.
    Signal<> onPauseChange;
    // Told after each switch, as in: Profile “Work” for Mail.
    Signal<const std::string&> onSwitch;

    // Starts following activations (once) and evaluates the front application.
    void start();
    // Resuming catches up with the application in front at once.
    void setPaused(bool paused);
    void evaluate(const std::optional<std::string>& appID,
                  const std::optional<std::string>& appName);
    void evaluateFrontmost();

private:
    ProfileStore& profiles_;
    Settings& defaults_;
    std::optional<std::string> ownAppID_;
    std::unique_ptr<AppActivationSource> source_;
    bool isPaused_;
    std::optional<Connection> observer_;
};

}  // namespace tarn
