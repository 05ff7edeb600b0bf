#pragma once
// The updater of a Linux install: new versions come from the system's package
// manager, so a check can always start and a user check only tells the user
// so, through `inform` (the app shows it as a dialog). The automatic-check
// flag is kept in the settings under its own key, off until set. Main thread.
#include <functional>
#include <string>

#include "platform/updater_backend.h"

namespace tarn {

class Settings;

class PackageManagerUpdater : public UpdaterBackend {
public:
    static constexpr std::string_view checksAutomaticallyKey = "updates.checksAutomatically";

    PackageManagerUpdater(Settings& settings, std::string appName,
                          std::function<void(const std::string& text)> inform);

    // The sentence a user check shows.
    std::string userCheckText() const;

    void start(bool runNow, MayCheck mayCheck) override;
    bool checksAutomatically() const override;
    void setChecksAutomatically(bool on) override;
    Connection observeCanCheck(std::function<void(bool)> report) override;
    void checkForUpdates() override;

private:
    Settings& settings_;
    std::string appName_;
    std::function<void(const std::string&)> inform_;
    MayCheck mayCheck_;
};

}  // namespace tarn
