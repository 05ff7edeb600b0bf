/*
 * Compares the path's current identity with the last one reported and turns a difference into a
 * detachment, an attachment or both. Polling is needed only while present_ is empty: check() stops
 * it once the path is found, and portLost() starts it again.
 */
#include "link/fixed_path_device_watcher.h"

#include <sys/stat.h>

namespace tarn {

FixedPathDeviceWatcher::FixedPathDeviceWatcher(Scheduler& scheduler, std::string path,
                                               Duration interval)
    : scheduler_(scheduler), path_(std::move(path)), interval_(interval) {}

void FixedPathDeviceWatcher::start() {
    if (started_) return;
    started_ = true;
    check();
}

void FixedPathDeviceWatcher::poll() {
    if (!poll_.active()) poll_ = scheduler_.every(interval_, [this] { check(); });
}

std::optional<FixedPathDeviceWatcher::Identity> FixedPathDeviceWatcher::probe() const {
    struct stat link {};
    struct stat target {};
    // lstat looks at the symlink itself and stat at its target, so a link recreated to the same
    // target can still differ, and a dangling one counts as absent.
    if (::lstat(path_.c_str(), &link) != 0 || ::stat(path_.c_str(), &target) != 0)
        return std::nullopt;
    return Identity{link.st_ino, target.st_dev, target.st_ino, target.st_rdev};
}

void FixedPathDeviceWatcher::portLost(uint64_t deviceID) {
    if (!present_ || deviceID != currentID_) return;
    // Cleared before the signal, so a nested portLost() for this id returns at once.
    present_.reset();
    detached(currentID_);
    poll();
}

void FixedPathDeviceWatcher::check() {
    std::optional<Identity> now = probe();
    if (now != present_) {
        if (present_) {
            present_.reset();
            detached(currentID_);
        }
        if (now) {
            present_ = now;
            currentID_ = ++lastID_;
            attached(Device{currentID_, path_});
        }
    }
    // Tested afresh, since an attach handler may have called portLost() meanwhile.
    if (present_)
        poll_.cancel();
    else
        poll();
}

}  // namespace tarn
