/*
 * Holds the backend's two update settings as fields and signals when one really changes; the
 * backend is started before it is read or observed.
 */
#include "app/app_updater.h"

#include "base/scheduler.h"

namespace tarn {

bool mayPerformUpdateCheck(UpdaterBackend::CheckKind) {
    return true;
}

AppUpdater::AppUpdater(Scheduler& scheduler, std::unique_ptr<UpdaterBackend> backend, bool start)
    : backend_(std::move(backend)) {
    backend_->start(start, mayPerformUpdateCheck);
    checksAutomatically_ = backend_->checksAutomatically();
    observation_ =
        backend_->observeCanCheck([this, &scheduler, life = guard_.lifetime()](bool value) {
            // The lifetime is tested when the posted task runs, since the updater may have ended
            // in between.
            scheduler.post([this, life, value] {
                if (life.alive()) storeCanCheck(value);
            });
        });
}

AppUpdater::~AppUpdater() {
    // Disconnecting comes first, then ending the guard silences reports already posted.
    observation_.disconnect();
    guard_.end();
}

void AppUpdater::storeCanCheck(bool value) {
    if (value == canCheckForUpdates_) return;
    canCheckForUpdates_ = value;
    onChange();
}

void AppUpdater::setChecksAutomatically(bool on) {
    backend_->setChecksAutomatically(on);
    if (on == checksAutomatically_) return;
    checksAutomatically_ = on;
    onChange();
}

void AppUpdater::checkForUpdates() {
    backend_->checkForUpdates();
}

}  // namespace tarn
