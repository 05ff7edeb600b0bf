// The custom screen on show while it shows: value changes and animation
// frames drawn as the differences from the layout the device holds, and the
// device's client of the data sources.
#include <cmath>

#include "device/device_manager.h"
#include "screens/custom_screen_renderer.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Changes that come within this time of the first one go out as a single set of patches.
constexpr Duration kCustomUpdateDelay = 50ms;
// Past the frame boundary, so the frame has surely changed.
constexpr Duration kAnimationSlack = 5ms;

double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

Template::Values DeviceManager::customValues(const std::string& screenID) const {
    const auto values = services_.screenData->renderValues(screenID);
    return Template::Values(values.begin(), values.end());
}

// Calls for a screen that is not on show are dropped. While a task is pending, further calls
// return at once and neither move nor repeat it. No change is lost by that, because the values are
// read when the task runs, not when it is armed.
void DeviceManager::scheduleCustomUpdate(const std::string& screenID) {
    const DeviceScreen& active = state_.activeScreen;
    if (!active.isCustom() || active.customID() != screenID) return;
    if (state_.customUpdateTask.active()) return;
    state_.customUpdateTask =
        services_.scheduler.after(kCustomUpdateDelay, [this, life = guard_.lifetime()] {
            if (life.expired()) return;
            // Emptied before the values are applied, so that a change from here on can arm a new
            // task.
            state_.customUpdateTask = TaskHandle();
            applyCustomValues();
        });
}

// Lays the screen out afresh with the current values and elapsed time, then queues only what
// differs from the stored layout. Without a stored layout there is nothing to compare with, so
// nothing is sent.
void DeviceManager::applyCustomValues() {
    if (!state_.state.isCompatible()) return;
    const DeviceScreen& active = state_.activeScreen;
    if (!active.isCustom()) return;
    const CustomScreen* screen = approvedCustomScreen(active.customID());
    if (!screen || !state_.customLayout) return;

    const double elapsed = secondsBetween(state_.customShownAt, services_.scheduler.wallNow());
    CustomScreenRenderer::Layout layout;
    CustomScreenRenderer::layout(*screen, customValues(screen->id), 0, layout, elapsed);
    auto ops = CustomScreenRenderer::diff(*state_.customLayout, layout);
    // The new layout becomes the base of the next comparison. It must be replaced whenever patches
    // are queued, or later differences would be taken from a picture the device no longer shows.
    state_.customLayout = std::move(layout);
    if (ops.empty()) return;
    enqueue(batchedPatchFrames(ops));
}

void DeviceManager::scheduleCustomAnimation() {
    // Dropping the pending frame first keeps a single chain of frames, however often this is
    // called.
    state_.customAnimationTask.cancel();
    if (!state_.state.isCompatible() || !state_.activeScreen.isCustom()) return;
    const CustomScreen* screen = approvedCustomScreen(state_.activeScreen.customID());
    if (!screen) return;
    const double elapsed = secondsBetween(state_.customShownAt, services_.scheduler.wallNow());
    const auto delay = screen->nextFrameDelay(elapsed);
    if (!delay) return;
    // Rounding down can lose almost a millisecond, which the slack more than makes up: a delay of
    // 0.0337 s becomes 33 ms, then 38 ms with the slack.
    const auto wait =
        std::chrono::floor<std::chrono::milliseconds>(secondsDuration(*delay)) + kAnimationSlack;
    state_.customAnimationTask =
        services_.scheduler.after(wait, [this, life = guard_.lifetime()] {
            if (life.expired()) return;
            // A frame is skipped while the queue is busy; the next one is still due.
            if (state_.queuedFrames.empty()) applyCustomValues();
            // The delay is worked out again from the time the screen was shown, so lateness does
            // not add up from frame to frame. The chain ends when one of the early returns above
            // is taken.
            scheduleCustomAnimation();
        });
}

void DeviceManager::syncDataSources() {
    using Client = ScreenDataSources::Client;
    ScreenDataSources& sources = *services_.screenData;
    const DeviceScreen& active = state_.activeScreen;
    const CustomScreen* screen = state_.state.isCompatible() && active.isCustom()
                                     ? approvedCustomScreen(active.customID())
                                     : nullptr;
    if (!screen) {
        sources.stop(Client::device);
        return;
    }
    // The client's entry has to be in place before reconcile() runs, as that call takes no screen
    // of its own.
    sources.clients.insert_or_assign(Client::device, *screen);
    sources.reconcile();
}

}  // namespace tarn
