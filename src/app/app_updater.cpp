#include "app/app_updater.h"

#include "base/scheduler.h"

namespace tarn {

bool mayPerformUpdateCheck(UpdaterBackend::CheckKind) {
    return true;
}

AppUpdater::AppUpdater(Scheduler& scheduler, std::unique_ptr<UpdaterBackend> backend, bool start)
    : backend_(std::move(backend)), self_(std::make_shared<AppUpdater*>(this)) {
    backend_->start(start, mayPerformUpdateCheck);
    checksAutomatically_ = backend_->checksAutomatically();
    std::weak_ptr<AppUpdater*> weak = self_;
    observation_ = backend_->observeCanCheck([&scheduler, weak](bool value) {
        scheduler.post([weak, value] {
            if (auto self = weak.lock()) (*self)->storeCanCheck(value);
        });
    });
}

AppUpdater::~AppUpdater() {
    observation_.disconnect();
    self_.reset();
}

void AppUpdater::storeCanCheck(bool value) {
    if (value == canCheckForUpdates_) return;
    canCheckForUpdates_ = value;
    changed();
}

void AppUpdater::setChecksAutomatically(bool on) {
    backend_->setChecksAutomatically(on);
    if (on == checksAutomatically_) return;
    checksAutomatically_ = on;
    changed();
}

void AppUpdater::checkForUpdates() {
    backend_->checkForUpdates();
}

}  // namespace tarn
