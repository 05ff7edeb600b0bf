#include "macros/screen_lock_observer.h"

namespace tarn {

ScreenLockObserver::ScreenLockObserver(std::unique_ptr<ScreenLockSource> source)
    : source_(std::move(source)) {}

void ScreenLockObserver::start() {
    if (!tokens_.empty()) return;
    // The connections die with the observer, so events stop with it.
    tokens_.push_back(source_->observeLock([this] { onChange(true); }));
    tokens_.push_back(source_->observeUnlock([this] { onChange(false); }));
}

bool ScreenLockObserver::isScreenLocked() const {
    return source_->screenLocked().value_or(false);
}

}  // namespace tarn
