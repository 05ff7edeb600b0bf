#pragma once
// The app's updates as the menus and the settings see them, over the
// system's updater. canCheckForUpdates is false until the updater's first
// report, which like every later one reaches the field through the
// scheduler's post, so a report from another thread lands on the main thread.
// checksAutomatically is read once; setting it hands the value to the updater
// before the field changes. In a test run the updater is not started.
// Main thread only.
#include <memory>

#include "base/lifetime.h"
#include "base/signal.h"
#include "platform/updater_backend.h"

namespace tarn {

class Scheduler;

class AppUpdater {
public:
    AppUpdater(Scheduler& scheduler, std::unique_ptr<UpdaterBackend> backend, bool start);
    ~AppUpdater();
    AppUpdater(const AppUpdater&) = delete;
    AppUpdater& operator=(const AppUpdater&) = delete;

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    bool offersAutomaticChecks() const { return backend_->offersAutomaticChecks(); }
    bool checksAutomatically() const { return checksAutomatically_; }
    void setChecksAutomatically(bool on);
    // A user check, with the updater's own dialogs.
    void checkForUpdates();

    // After a real change of either field.
    Signal<> onChange;

private:
    void storeCanCheck(bool value);

    std::unique_ptr<UpdaterBackend> backend_;
    bool canCheckForUpdates_ = false;
    bool checksAutomatically_ = false;
    // Reports that arrive after the updater is gone find this empty.
    LifetimeGuard guard_;
    Connection observation_;
};

// Every check may run.
bool mayPerformUpdateCheck(UpdaterBackend::CheckKind kind);

}  // namespace tarn
