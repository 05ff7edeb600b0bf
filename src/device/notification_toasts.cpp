/*
 * Keeps at most one toast and mirrors it to the panel by patches. The stored toast says what
 * should be up, while the session's page root says whether the panel's page has one, so each is
 * checked before drawing or removing. Showing stores the toast, draws it and starts a timer that
 * ends in the same dismissal that other callers use.
 */
#include "device/notification_toasts.h"

#include <cmath>

#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using Direction = LogEntry::Direction;
using Reply = NotifyChannel::Reply;

}  // namespace

NotifyChannel::Reply NotificationToasts::show(const std::string& text, double seconds) {
    // Written so that NaN fails too.
    if (!(seconds >= 1 && seconds <= 600)) return Reply::failure("--seconds needs a number from 1 to 600");
    if (!state_.state.isConnected()) return Reply::failure("Tarn is not connected to the device");
    auto toast = NotificationToast::make(text);
    if (!toast) return Reply::failure("nothing in that text can be drawn by the device's font");
    // A locked computer still gets an ok reply, but the toast is dropped, not kept for later. Bad
    // input has already been refused by this point.
    if (screensaver_.lockedWithScreensaver()) {
        link_.log(Direction::system, "Notification not shown: the computer is locked");
        return {.ok = true};
    }
    fields_.toast = *toast;
    onChange();
    put(*toast);

    std::string shown;
    for (const std::string& line : toast->lines) shown += (shown.empty() ? "" : " ") + line;
    // std::lround rounds halves away from zero.
    link_.log(Direction::system,
              "Notification for " + std::to_string(std::lround(seconds)) + " s: " + shown);

    // The timer keeps the fraction that the log line rounds: 2.5 s is logged as 3 s.
    fields_.task = scheduler_.after(
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)),
        [this, life = guard_.lifetime()] {
            if (life.alive()) dismiss();
        });
    return {.ok = true};
}

void NotificationToasts::put(const NotificationToast& toast) {
    if (!state_.serialPort || !state_.session.deviceHoldsScreen) return;
    const PageRootChildren& root = state_.session.pageRoot;
    link_.enqueue({Frame{link_.takeSequence(),
                         PatchPayload{toast.patches(root.toastIndex(), root.hasToast)}}});
}

void NotificationToasts::putOnTop() {
    if (fields_.toast) put(*fields_.toast);
}

ToastTouchFilter::Outcome NotificationToasts::filterTouch(const TouchPayload& touch) {
    // The filter is called either way; without a toast on the page it gets an empty frame.
    std::optional<ToastFrame> frame;
    if (state_.session.pageRoot.hasToast && fields_.toast) frame = ToastFrame::of(*fields_.toast);
    return fields_.touches.handle(touch.phase, touch.x, touch.y, frame);
}

void NotificationToasts::dismiss() {
    fields_.task.cancel();
    // A repeated dismissal stops here, with no signal and no frame.
    if (!fields_.toast) return;
    fields_.toast.reset();
    onChange();
    // A toast stored while the device held no page was not drawn, so there may be nothing to
    // remove.
    if (state_.session.pageRoot.hasToast && state_.serialPort)
        link_.enqueue(
            {Frame{link_.takeSequence(), PatchPayload{{PatchOp::remove(NodeId::toastRoot)}}}});
}

// Only the local state is cleared: no removal is sent, and onChange is not emitted.
void NotificationToasts::linkDown() {
    fields_.task.cancel();
    fields_.toast.reset();
    fields_.touches.isTracking = false;
}

}  // namespace tarn
