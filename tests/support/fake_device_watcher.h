#pragma once
// A device watcher driven by the test: plug() and unplug() report as a real
// backend would (unplug of an unknown id reports nothing).
#include <vector>

#include "link/device_watcher.h"

namespace tarn {

class FakeDeviceWatcher : public DeviceWatcher {
public:
    void start() override { ++startCount; }
    // Only recorded: the test plugs the port in again when it wants.
    void portLost(uint64_t deviceID) override { lostPorts.push_back(deviceID); }

    uint64_t plug(std::string path) {
        uint64_t id = ++lastID_;
        attached(Device{id, std::move(path)});
        return id;
    }
    void unplug(uint64_t deviceID) { detached(deviceID); }

    int startCount = 0;
    std::vector<uint64_t> lostPorts;

private:
    uint64_t lastID_ = 0;
};

}  // namespace tarn
