#pragma once
// USB discovery through udev: every tty whose USB device is the Tarn device
// (vendor 0x303A, product 0x4005). Present ports are enumerated at start();
// later additions and removals arrive through a udev monitor whose descriptor
// is watched on the main loop. When udev or its monitor cannot be set up, the
// watcher stays silent and reports nothing.
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/scheduler.h"
#include "link/device_watcher.h"

struct udev;
struct udev_device;
struct udev_monitor;

namespace tarn {

class DescriptorWatcher;

class UdevDeviceWatcher : public DeviceWatcher {
public:
    explicit UdevDeviceWatcher(DescriptorWatcher& descriptors);
    ~UdevDeviceWatcher() override;

    void start() override;
    // Reports the port again under a new id while its device node exists.
    void portLost(uint64_t deviceID) override;

    // Whether the sysfs idVendor and idProduct texts (hexadecimal) name the
    // Tarn device.
    static bool isTarnIdentity(std::string_view idVendor, std::string_view idProduct);

private:
    void added(udev_device* device);
    void removed(udev_device* device);
    void drainMonitor();

    DescriptorWatcher& descriptors_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    TaskHandle watch_;
    // The id given to each reported port, by its sysfs path.
    std::unordered_map<std::string, uint64_t> idBySysPath_;
    uint64_t lastID_ = 0;
};

}  // namespace tarn
