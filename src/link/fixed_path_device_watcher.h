#pragma once
// Watches one known path instead of USB: the device is attached while the path
// exists (a symlink counts only while its target exists) and detached when it
// goes away. The path is checked at start() and then every interval on the
// main thread, but only while nothing is attached: an attached port's line
// ends by itself when the device goes (its hang-up reaches portLost), so
// polling it would only wake the app. A path that is replaced between two
// checks (the emulated device restarted) is reported as a detach followed by
// a new attachment, and so is one whose line was lost: a replug between two
// checks may bring back the same identity (pseudo-terminal numbers and inodes
// are reused).
#include <sys/types.h>

#include <optional>
#include <string>

#include "link/device_watcher.h"

namespace tarn {

class FixedPathDeviceWatcher : public DeviceWatcher {
public:
    static constexpr Duration kDefaultInterval = std::chrono::milliseconds(500);

    FixedPathDeviceWatcher(Scheduler& scheduler, std::string path,
                           Duration interval = kDefaultInterval);

    void start() override;
    // Counts the path as gone now; the next check attaches it anew.
    void portLost(uint64_t deviceID) override;

private:
    struct Identity {
        ino_t link = 0;
        dev_t device = 0;
        ino_t node = 0;
        dev_t special = 0;
        bool operator==(const Identity&) const = default;
    };
    std::optional<Identity> probe() const;
    void check();
    void poll();

    Scheduler& scheduler_;
    std::string path_;
    Duration interval_;
    TaskHandle poll_;
    bool started_ = false;
    std::optional<Identity> present_;
    uint64_t currentID_ = 0;
    uint64_t lastID_ = 0;
};

}  // namespace tarn
