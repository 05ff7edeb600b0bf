// The device manager's sense of time: the one-second tick (the in-call stamp,
// the screensaver's time-out and photos, the clock minute, the playback
// position) and the 900-second stock pass.
#include "device/device_manager.h"
#include "pages/clock_pages.h"
#include "pages/screen_builder.h"
#include "pages/stocks_page.h"

namespace tarn {

void DeviceManager::tick(WallTime now) {
    if (services_.teamsCall->state.inCall) screensaver_.noteInteraction(now);
    const ScreensaverState& screensaver = screensaver_.fields().screensaver;

    // A device of another protocol version gets no page, so no clock either.
    const bool connected = state_.state.isCompatible();
    if (navigator_.fields().activeScreen != DeviceScreen::screensaver() && connected &&
        screensaver.isEnabled) {
        const std::chrono::duration<double> idle = now - screensaver.lastInteraction;
        if (idle.count() >= screensaver.timeout) {
            startScreensaver();
            return;
        }
        screensaver_.advancePhoto(now);
    } else {
        screensaver_.advancePhoto(now);
        if (!connected) return;
    }

    if (state_.clock.advance(now)) {
        state_.onChange();
        const std::string text = ScreenBuilder::timeText(now);
        const uint16_t gen = state_.paging.generation;
        if (auto ops = state_.chrome.clockOps(text); !ops.empty())
            enqueue(
                {Frame{takeSequence(), PagePatchPayload{PageSlot::chrome, gen, std::move(ops)}}});

        const DeviceScreen& active = navigator_.fields().activeScreen;
        // Over a photo only the overlay moves on (photoOnly has none); the
        // idle page has its own clock.
        if (active == DeviceScreen::screensaver()) {
            if (auto layout = screensaver_.layout()) {
                if (auto update = layout->updatePatch(takeSequence(), now))
                    enqueue({std::move(*update)});
            } else {
                enqueue({ScreenBuilder::clockFrame(active, takeSequence(), now)});
            }
        } else if (!state_.chrome.isOn) {
            enqueue({ScreenBuilder::clockFrame(active, takeSequence(), now)});
        }

        if (state_.paging.isOn && !state_.chrome.isOn) {
            for (PageSlot slot : ScreenRefresh::neighbourSlots) {
                const auto& page =
                    slot == PageSlot::previous ? state_.paging.previous : state_.paging.next;
                if (!page || *page == DeviceScreen::screensaver()) continue;
                const auto node = ScreenBuilder::clockNodeID(*page);
                if (!node) continue;
                enqueue({Frame{takeSequence(),
                               PagePatchPayload{slot, gen, {PatchOp::setText(*node, text)}}}});
            }
        }
    }
    advancePlaybackClock(now);
}

void DeviceManager::stockPass() {
    if (state_.state.isCompatible() && navigator_.fields().activeScreen == DeviceScreen::stocks()) {
        pages_.stocks().refresh([this, life = guard_.lifetime()] {
            if (life.alive()) scheduleStockPass();
        });
        return;
    }
    scheduleStockPass();
}

}  // namespace tarn
