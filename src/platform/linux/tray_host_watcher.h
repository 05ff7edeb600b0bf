#pragma once
// Whether the desktop has a tray to show an icon in, and a call whenever that
// may have changed: an X11 system tray (the owner of _NET_SYSTEM_TRAY_S<n>,
// which announces itself with a MANAGER message to the root window) or a
// StatusNotifierItem host (org.kde.StatusNotifierWatcher on the session bus
// with a host registered). The bus is asked without blocking, so a host that
// is already there at the start is reported through the call too. Without a
// display only the bus is watched, and without a bus only the display.
// Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/scheduler.h"
#include "platform/descriptor_watcher.h"

struct xcb_connection_t;

namespace tarn {

class TrayHostWatcher {
public:
    TrayHostWatcher(DescriptorWatcher& watcher, std::optional<std::string> display,
                    std::function<void()> onChange);
    ~TrayHostWatcher();
    TrayHostWatcher(const TrayHostWatcher&) = delete;
    TrayHostWatcher& operator=(const TrayHostWatcher&) = delete;

    bool hostPresent();

private:
    class BusWatch;
    void readEvents();
    bool x11TrayPresent();

    std::function<void()> onChange_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t managerAtom_ = 0;
    uint32_t selectionAtom_ = 0;
    TaskHandle watch_;
    std::unique_ptr<BusWatch> bus_;
};

}  // namespace tarn
