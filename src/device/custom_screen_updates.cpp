/*
 * Keeps a custom screen on the device current by sending differences instead of whole pages. After
 * a page has gone out whole, drawn records its layout and starts the animation clock. Value
 * changes and animation frames then meet in applyValues, which lays the screen out again, patches
 * what differs and makes the result the new base. Without a recorded layout applyValues sends
 * nothing, so a whole page has to come first.
 */
#include "device/custom_screen_updates.h"

#include <cmath>

#include "pages/screen_builder.h"
#include "screens/custom_screen_renderer.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr Duration kCustomUpdateDelay = 50ms;
// Past the frame boundary, so the frame has surely changed.
constexpr Duration kAnimationSlack = 5ms;

double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// Approval is looked up again at each call, so a screen that loses it stops being patched at the
// next update.
const CustomScreen* CustomScreenUpdates::approvedScreen(const std::string& id) const {
    const CustomScreen* screen = screens_.screen(id);
    if (!screen || !screens_.isApproved(*screen)) return nullptr;
    return screen;
}

std::vector<Frame> CustomScreenUpdates::pageFrames(const CustomScreen& screen,
                                                   const std::string& clockText,
                                                   const PageIndicator& indicator) {
    return batchedPatchFrames(
        CustomScreenRenderer::pageOps(screen, values(screen.id), indicator, clockText));
}

std::vector<Frame> CustomScreenUpdates::batchedPatchFrames(const std::vector<PatchOp>& ops) {
    std::vector<Frame> frames;
    for (auto& batch : ScreenBuilder::patchBatches(ops))
        frames.push_back(Frame{link_.takeSequence(), PatchPayload{std::move(batch)}});
    return frames;
}

void CustomScreenUpdates::drawn(const CustomScreen& screen, WallTime now) {
    CustomScreenRenderer::Layout layout;
    // Laid out at 0 s, since the animation clock starts at now; the first difference is taken
    // against this state.
    CustomScreenRenderer::layout(screen, values(screen.id), 0, layout, 0);
    fields_.layout = std::move(layout);
    fields_.shownAt = now;
}

Template::Values CustomScreenUpdates::values(const std::string& screenID) const {
    const auto values = sources_.renderValues(screenID);
    return Template::Values(values.begin(), values.end());
}

void CustomScreenUpdates::scheduleUpdate(const std::string& screenID) {
    const DeviceScreen& active = navigator_.fields().activeScreen;
    if (!active.isCustom() || active.customID() != screenID) return;
    // The first change sets the time: changes at 0, 20 and 40 ms are drawn together at 50 ms, with
    // the values of that moment.
    if (fields_.updateTask.active()) return;
    fields_.updateTask = scheduler_.after(kCustomUpdateDelay, [this, life = guard_.lifetime()] {
        if (life.expired()) return;
        fields_.updateTask = TaskHandle();
        applyValues();
    });
}

void CustomScreenUpdates::applyValues() {
    if (!state_.state.isCompatible()) return;
    const DeviceScreen& active = navigator_.fields().activeScreen;
    if (!active.isCustom()) return;
    const CustomScreen* screen = approvedScreen(active.customID());
    if (!screen || !fields_.layout) return;

    const double elapsed = secondsBetween(fields_.shownAt, scheduler_.wallNow());
    CustomScreenRenderer::Layout layout;
    CustomScreenRenderer::layout(*screen, values(screen->id), 0, layout, elapsed);
    auto ops = CustomScreenRenderer::diff(*fields_.layout, layout);
    // The new layout becomes the base before the frames are queued, so the next difference builds
    // on them.
    fields_.layout = std::move(layout);
    if (ops.empty()) return;
    link_.enqueue(batchedPatchFrames(ops));
}

void CustomScreenUpdates::scheduleAnimation() {
    fields_.animationTask.cancel();
    if (!state_.state.isCompatible() || !navigator_.fields().activeScreen.isCustom()) return;
    const CustomScreen* screen = approvedScreen(navigator_.fields().activeScreen.customID());
    if (!screen) return;
    const double elapsed = secondsBetween(fields_.shownAt, scheduler_.wallNow());
    const auto delay = screen->nextFrameDelay(elapsed);
    if (!delay) return;
    // A delay of 33.4 ms is floored to 33 ms and waits 38 ms: the slack makes up for the fraction
    // cut off.
    const auto wait =
        std::chrono::floor<std::chrono::milliseconds>(secondsDuration(*delay)) + kAnimationSlack;
    fields_.animationTask = scheduler_.after(wait, [this, life = guard_.lifetime()] {
        if (life.expired()) return;
        // A frame is skipped while the queue is busy; the next one is still due.
        if (link_.queuedFrameCount() == 0) applyValues();
        // Runs after a skipped frame too; elapsed time counts from shownAt, so the animation
        // catches up instead of slowing down.
        scheduleAnimation();
    });
}

void CustomScreenUpdates::syncDataSources() {
    using Client = ScreenDataSources::Client;
    ScreenDataSources& sources = sources_;
    const DeviceScreen& active = navigator_.fields().activeScreen;
    const CustomScreen* screen = state_.state.isCompatible() && active.isCustom()
                                     ? approvedScreen(active.customID())
                                     : nullptr;
    if (!screen) {
        sources.stop(Client::device);
        return;
    }
    sources.clients.insert_or_assign(Client::device, *screen);
    sources.reconcile();
}

// A pending value update is not cancelled: unless a new page has been drawn by then, it finds no
// compatible device or no layout and sends nothing.
void CustomScreenUpdates::linkDown() {
    fields_.layout.reset();
    fields_.animationTask.cancel();
    syncDataSources();
}

}  // namespace tarn
