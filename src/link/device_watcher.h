#pragma once
// Finds the device on USB and tells its owner the serial path of each matching
// port when it is attached and again when it goes away. Everything runs on the
// main thread. Ports present before start() are reported by start() itself; a
// port is detached at most once and only if it was reported; destroying the
// watcher reports nothing.
//
// Backends: UdevDeviceWatcher (real USB discovery) and FixedPathDeviceWatcher
// (one known path, for the emulated device). Tests of the owner use a fake.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/scheduler.h"
#include "base/signal.h"

namespace tarn {

class DescriptorWatcher;

class DeviceWatcher {
public:
    struct Device {
        // Identifies one attachment: a port unplugged and plugged in again gets
        // a new id.
        uint64_t deviceID = 0;
        std::string path;
        bool operator==(const Device&) const = default;
    };

    DeviceWatcher() = default;
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;
    virtual ~DeviceWatcher() = default;

    Signal<const Device&> onAttach;
    Signal<const Device&> onDetach;

    // Begins watching; does nothing when already started.
    virtual void start() = 0;

    // The owner lost the line of this attachment by itself (it hung up, a
    // write stalled, the device stopped answering): a port that is still
    // there is reported again, as a new attachment. Other ids are ignored.
    virtual void portLost(uint64_t deviceID) = 0;

    // The ports reported and not yet detached, by id.
    const std::map<uint64_t, Device>& devices() const { return devices_; }

protected:
    // Records the port (replacing one with the same id) and reports it.
    void attached(Device device);
    // Reports the port once if it was reported before; otherwise nothing.
    void detached(uint64_t deviceID);

private:
    std::map<uint64_t, Device> devices_;
};

// The path to watch instead of USB discovery: "--device PATH" or
// "--device=PATH" among the arguments, else the TARN_DEVICE environment value.
// Empty paths count as not given.
std::optional<std::string> fixedDevicePath(std::span<const std::string> arguments,
                                           const char* environmentValue);

// The fixed-path watcher when a path is given, else the USB one.
std::unique_ptr<DeviceWatcher> makeDeviceWatcher(Scheduler& scheduler,
                                                 DescriptorWatcher& descriptors,
                                                 const std::optional<std::string>& fixedPath);

}  // namespace tarn
