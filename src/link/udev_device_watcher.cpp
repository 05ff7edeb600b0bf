/*
 * Turns udev's enumeration and monitor events for ttys into attached and detached reports, with
 * one id for each sysfs path. Ports found at start and later additions both go through added,
 * which filters by the USB ancestor's ids; removals go by idBySysPath_ alone. Nothing is reported
 * until start has set up udev_ and monitor_, which stay null when that fails. portLost gives a
 * path a new id, so that a port still present counts as a new device.
 */
#include "link/udev_device_watcher.h"

#include <libudev.h>
#include <sys/stat.h>

#include <charconv>
#include <cstring>

#include "link/message_type.h"
#include "platform/descriptor_watcher.h"

namespace tarn {
namespace {

std::optional<uint16_t> parseHex16(std::string_view text) {
    uint16_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole text must be the number: "303a" gives 0x303A, but "0x303a" stops at the x and
    // "1303a" overflows 16 bits, so both give nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// udev returns null for an attribute that is absent, and a string_view must not be built from
// null.
std::string_view orEmpty(const char* text) {
    return text ? std::string_view(text) : "";
}

}  // namespace

UdevDeviceWatcher::UdevDeviceWatcher(DescriptorWatcher& descriptors) : descriptors_(descriptors) {}

UdevDeviceWatcher::~UdevDeviceWatcher() {
    // The watch goes first: its callback reads monitor_, and the descriptor it watches belongs to
    // the monitor.
    watch_.cancel();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

bool UdevDeviceWatcher::isTarnIdentity(std::string_view idVendor, std::string_view idProduct) {
    return parseHex16(idVendor) == TarnUSB::vendorID && parseHex16(idProduct) == TarnUSB::productID;
}

void UdevDeviceWatcher::start() {
    if (udev_) return;
    udev* context = udev_new();
    if (!context) return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        // The members are set only after every step succeeded, so after a failure udev_ is still
        // null and start can be called again.
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return;
    }
    udev_ = context;
    monitor_ = monitor;

    // The monitor receives before the enumeration, so a port plugged in
    // meanwhile is not missed (it may be reported twice, under one id).
    if (udev_enumerate* enumerate = udev_enumerate_new(udev_)) {
        udev_enumerate_add_match_subsystem(enumerate, "tty");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!device) continue;
            added(device);
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
    }
    // Events that came during the enumeration wait in the monitor's socket until this watch drains
    // them.
    watch_ = descriptors_.watchReadable(udev_monitor_get_fd(monitor_), [this] { drainMonitor(); });
}

void UdevDeviceWatcher::drainMonitor() {
    // The monitor's socket is non-blocking: receive until nothing is pending.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        std::string_view action = orEmpty(udev_device_get_action(device));
        if (action == "add")
            added(device);
        else if (action == "remove")
            removed(device);
        // The received device is owned here; action points into it, so the release comes last.
        udev_device_unref(device);
    }
}

void UdevDeviceWatcher::added(udev_device* device) {
    const char* node = udev_device_get_devnode(device);
    const char* sysPath = udev_device_get_syspath(device);
    if (!node || !sysPath) return;
    // The parent belongs to device and is not released separately.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!usb) return;
    if (!isTarnIdentity(orEmpty(udev_device_get_sysattr_value(usb, "idVendor")),
                        orEmpty(udev_device_get_sysattr_value(usb, "idProduct"))))
        return;
    // A path already known keeps its id: the first port gets 1, and a second report of it carries
    // 1 again.
    auto [it, inserted] = idBySysPath_.try_emplace(sysPath, 0);
    if (inserted) it->second = ++lastID_;
    attached(Device{it->second, node});
}

void UdevDeviceWatcher::portLost(uint64_t deviceID) {
    for (auto& [sysPath, id] : idBySysPath_) {
        if (id != deviceID) continue;
        auto device = devices().find(id);
        if (device == devices().end()) return;
        // A copy, so that the path stays usable after detached, whatever happens to the entry.
        const Device lost = device->second;
        detached(id);
        // An unplug also removes the node; its removal event follows.
        struct stat node {};
        if (::stat(lost.path.c_str(), &node) != 0) return;
        // id refers to the map's value, so the path's later removal detaches the new id.
        id = ++lastID_;
        attached(Device{id, lost.path});
        return;
    }
}

void UdevDeviceWatcher::removed(udev_device* device) {
    const char* sysPath = udev_device_get_syspath(device);
    if (!sysPath) return;
    auto it = idBySysPath_.find(sysPath);
    if (it == idBySysPath_.end()) return;
    uint64_t id = it->second;
    // Erased so that the same path, plugged in again, gets a fresh id.
    idBySysPath_.erase(it);
    detached(id);
}

}  // namespace tarn
