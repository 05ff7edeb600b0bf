#pragma once
// The updater of a Linux install: new versions come from the system's package
// manager, so a check can always start and a user check only tells the user
// so, through `inform` (the app shows it as a dialog). It never checks on its
// own, so it offers no automatic checks: the package manager's own updater
// does that. Main thread.
#include <functional>
#include <string>

#include "platform/updater_backend.h"

namespace tarn {

class PackageManagerUpdater : public UpdaterBackend {
public:
    PackageManagerUpdater(std::string appName, std::function<void(const std::string& text)> inform);

    // The sentence a user check shows.
    std::string userCheckText() const;

    void start(bool runNow, MayCheck mayCheck) override;
    bool offersAutomaticChecks() const override { return false; }
    bool checksAutomatically() const override { return false; }
    void setChecksAutomatically(bool) override {}
    Connection observeCanCheck(std::function<void(bool)> report) override;
    void checkForUpdates() override;

private:
    std::string appName_;
    std::function<void(const std::string&)> inform_;
    MayCheck mayCheck_;
};

}  // namespace tarn
