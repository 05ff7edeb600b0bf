/*
 * Keeps the list of attached ports in step with the attach and detach signals, and picks the
 * backend. makeDeviceWatcher takes a path such as fixedDevicePath returns and then does without
 * USB discovery.
 */
#include "link/device_watcher.h"

#include "link/fixed_path_device_watcher.h"
#include "link/udev_device_watcher.h"

namespace tarn {

void DeviceWatcher::attached(Device device) {
    // Stored before the signal, so a handler already finds the port in devices().
    devices_[device.deviceID] = device;
    onAttach(device);
}

void DeviceWatcher::detached(uint64_t deviceID) {
    auto it = devices_.find(deviceID);
    if (it == devices_.end()) return;
    // Taken out of the map before the signal: handlers no longer see the port, and a nested call
    // with the same id returns above.
    Device device = std::move(it->second);
    devices_.erase(it);
    onDetach(device);
}

std::optional<std::string> fixedDevicePath(std::span<const std::string> arguments,
                                           const char* environmentValue) {
    constexpr std::string_view kFlag = "--device";
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        if (argument == kFlag && i + 1 < arguments.size())
            value = arguments[i + 1];
        else if (argument.starts_with(kFlag) && argument.size() > kFlag.size() &&
                 argument[kFlag.size()] == '=')
            value = argument.substr(kFlag.size() + 1);
        // An empty value, as from "--device=", doesn't end the search: later arguments and then
        // the environment still count.
        if (!value.empty()) return value;
    }
    if (environmentValue && *environmentValue) return std::string(environmentValue);
    return std::nullopt;
}

std::unique_ptr<DeviceWatcher> makeDeviceWatcher(Scheduler& scheduler,
                                                 DescriptorWatcher& descriptors,
                                                 const std::optional<std::string>& fixedPath) {
    if (fixedPath) return std::make_unique<FixedPathDeviceWatcher>(scheduler, *fixedPath);
    return std::make_unique<UdevDeviceWatcher>(descriptors);
}

}  // namespace tarn
