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
    if (state_.screensaver.startsWhenScreenLocks && state_.screensaver.isScreenLocked) {
        link_.log(Direction::system, "Notification not shown: the computer is locked");
        return {.ok = true};
    }
    state_.toast = *toast;
    state_.onChange();
    put(*toast);

    std::string shown;
    for (const std::string& line : toast->lines) shown += (shown.empty() ? "" : " ") + line;
    // std::lround rounds halves away from zero.
    link_.log(Direction::system,
              "Notification for " + std::to_string(std::lround(seconds)) + " s: " + shown);

    state_.toastTask = scheduler_.after(
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)),
        [this, life = guard_.lifetime()] {
            if (life.alive()) dismiss();
        });
    return {.ok = true};
}

void NotificationToasts::put(const NotificationToast& toast) {
    if (!state_.serialPort || !state_.deviceHoldsScreen) return;
    const PageRootChildren& root = state_.pageRoot;
    link_.enqueue({Frame{link_.takeSequence(),
                         PatchPayload{toast.patches(root.toastIndex(), root.hasToast)}}});
}

void NotificationToasts::dismiss() {
    state_.toastTask.cancel();
    if (!state_.toast) return;
    state_.toast.reset();
    state_.onChange();
    if (state_.pageRoot.hasToast && state_.serialPort)
        link_.enqueue(
            {Frame{link_.takeSequence(), PatchPayload{{PatchOp::remove(NodeId::toastRoot)}}}});
}

void NotificationToasts::linkDown() {
    state_.toastTask.cancel();
    state_.toast.reset();
    state_.toastTouches.isTracking = false;
}

}  // namespace tarn
