#pragma once
// The notification toast over the page on show: put on as the page root's
// last child (so it is drawn on top, and again on every whole page), taken
// off after its time, by a tap, when the computer locks, or with the link.
// It keeps the toast, its timer and the touches that began on it. Main thread
// only.
#include <string>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "cli/notify_channel.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/screensaver_watch.h"

namespace tarn {

class NotificationToasts final : public DeviceFeature {
public:
    // The toast over the page, its dismiss timer, and the touch that began on it.
    struct Fields {
        std::optional<NotificationToast> toast;
        TaskHandle task;
        ToastTouchFilter touches;
    };

    NotificationToasts(const DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                       const ScreensaverWatch& screensaver)
        : state_(state), scheduler_(scheduler), link_(link), screensaver_(screensaver) {}
    NotificationToasts(const NotificationToasts&) = delete;
    NotificationToasts& operator=(const NotificationToasts&) = delete;

    // Emitted when a toast goes up or away.
    Signal<> onChange;
    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

    // The "notify" command: a toast for 1 to 600 s over the page on show.
    NotifyChannel::Reply show(const std::string& text, double seconds);
    // Puts the toast on the page; nothing without a port or while the device
    // holds no page of ours (the next whole page brings it).
    void put(const NotificationToast& toast);
    // The toast up, put on the page again (a whole page was just sent).
    void putOnTop();
    // What a touch does to the toast on the panel: a tap dismisses it.
    ToastTouchFilter::Outcome filterTouch(const TouchPayload& touch);
    // Stops the dismiss timer, forgets the toast and removes it from the panel.
    void dismiss();

    void linkDown() override;

private:
    const DeviceState& state_;
    Fields fields_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    const ScreensaverWatch& screensaver_;
    LifetimeGuard guard_;
};

}  // namespace tarn
