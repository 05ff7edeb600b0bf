/*
 * Answers a user's check with a fixed sentence instead of looking for a version. start() only
 * stores the gate that checkForUpdates() consults before informing.
 */
#include "platform/linux/package_manager_updater.h"

namespace tarn {

PackageManagerUpdater::PackageManagerUpdater(std::string appName,
                                             std::function<void(const std::string&)> inform)
    : appName_(std::move(appName)), inform_(std::move(inform)) {}

std::string PackageManagerUpdater::userCheckText() const {
    return "New versions of " + appName_ +
           " come from your system's package manager. Use its software updater to check for "
           "updates.";
}

void PackageManagerUpdater::start(bool, MayCheck mayCheck) {
    // Nothing runs on a schedule here: the package manager does that.
    mayCheck_ = std::move(mayCheck);
}

// The answer never changes, so it is reported once, during this call, and the returned connection
// is empty.
Connection PackageManagerUpdater::observeCanCheck(std::function<void(bool)> report) {
    report(true);
    return {};
}

void PackageManagerUpdater::checkForUpdates() {
    // Without a stored gate the check goes ahead.
    if (mayCheck_ && !mayCheck_(CheckKind::userInitiated)) return;
    if (inform_) inform_(userCheckText());
}

}  // namespace tarn
