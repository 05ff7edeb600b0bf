#pragma once
// The software updater the app sits on: what AppUpdater needs of it and
// nothing more. start() stands for creating the updater (told whether to run
// it now and asked, before each check, whether the check may run); the
// automatic-check flag is read and set here; the flag whether a user check
// can start is reported at once and at every change, possibly from another
// thread; checkForUpdates() starts a user check with the updater's own dialogs.
// An updater that never checks on its own offers no automatic checks.
#include <functional>

#include "base/signal.h"

namespace tarn {

class UpdaterBackend {
public:
    enum class CheckKind { userInitiated, scheduled, background };
    // Asked before a check runs; false skips it.
    using MayCheck = std::function<bool(CheckKind)>;

    virtual ~UpdaterBackend() = default;

    virtual void start(bool runNow, MayCheck mayCheck) = 0;
    virtual bool offersAutomaticChecks() const = 0;
    virtual bool checksAutomatically() const = 0;
    virtual void setChecksAutomatically(bool on) = 0;
    // The report comes first with the current value; any thread.
    [[nodiscard]] virtual Connection observeCanCheck(std::function<void(bool)> report) = 0;
    virtual void checkForUpdates() = 0;
};

}  // namespace tarn
