#pragma once
// The notification toast over the page on show: put on as the page root's
// last child (so it is drawn on top, and again on every whole page), taken
// off after its time, by a tap, when the computer locks, or with the link.
// Its state is the toast fields of DeviceState. Main thread only.
#include <string>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "cli/notify_channel.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"

namespace tarn {

class NotificationToasts final : public DeviceFeature {
public:
    NotificationToasts(DeviceState& state, Scheduler& scheduler, DeviceLink& link)
        : state_(state), scheduler_(scheduler), link_(link) {}
    NotificationToasts(const NotificationToasts&) = delete;
    NotificationToasts& operator=(const NotificationToasts&) = delete;

    // The "notify" command: a toast for 1 to 600 s over the page on show.
    NotifyChannel::Reply show(const std::string& text, double seconds);
    // Puts the toast on the page; nothing without a port or while the device
    // holds no page of ours (the next whole page brings it).
    void put(const NotificationToast& toast);
    // Stops the dismiss timer, forgets the toast and removes it from the panel.
    void dismiss();

    void linkDown() override;

private:
    DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    LifetimeGuard guard_;
};

}  // namespace tarn
