// The screensaver on the device: its settings, the screen lock, the layout of
// the shown photo with its cached quiet corner, sending a photo and moving on
// to the next.
#include "device/device_manager.h"

namespace tarn {

void DeviceManager::setScreensaverEnabled(bool enabled) {
    ScreensaverState& screensaver = state_.screensaver;
    screensaver.isEnabled = enabled;
    services_.settings.set("screensaver.enabled", enabled);
    // Idle time starts again with the change, so the time before it does not count towards the
    // time-out.
    screensaver.lastInteraction = services_.scheduler.wallNow();
    state_.onChange();
    if (!enabled) navigator_.dismissScreensaver();
}

void DeviceManager::setStartsWhenScreenLocks(bool starts) {
    state_.screensaver.startsWhenScreenLocks = starts;
    services_.settings.set("screensaver.onLock", starts);
    state_.onChange();
}

void DeviceManager::setScreensaverTimeout(double seconds) {
    ScreensaverState& screensaver = state_.screensaver;
    screensaver.timeout = seconds;
    services_.settings.set("screensaver.timeout", seconds);
    screensaver.lastInteraction = services_.scheduler.wallNow();
    state_.onChange();
    // The idle page shows the time-out.
    if (state_.activeScreen == DeviceScreen::screensaver()) refreshScreen();
}

void DeviceManager::setPhotoInterval(double seconds) {
    state_.screensaver.photoInterval = seconds;
    services_.settings.set("screensaver.photoInterval", seconds);
    state_.onChange();
}

void DeviceManager::setScreensaverStyle(ScreensaverStyle style) {
    // Choosing the current style again writes no setting and redraws nothing.
    if (style == state_.screensaver.style) return;
    state_.screensaver.style = style;
    services_.settings.set("screensaver.style", std::string(screensaverStyleRawValue(style)));
    state_.onChange();
    // The style affects the layout over a photo, so the idle page of an empty library needs no
    // redraw.
    if (state_.activeScreen == DeviceScreen::screensaver() && !photoLibrary_.empty())
        refreshScreen();
}

// Saving a custom screen counts as an interaction. The screensaver gives way just when the saved
// screen is the one it covers; saving another one restarts the idle time and leaves the photo up.
void DeviceManager::noteScreenSaved(const std::string& name) {
    state_.screensaver.lastInteraction = services_.scheduler.wallNow();
    if (state_.activeScreen == DeviceScreen::screensaver() &&
        state_.lastInteractiveScreen == DeviceScreen::custom(name))
        navigator_.dismissScreensaver();
}

// The lock state is recorded and logged in every case. The device reacts when the setting is on
// and it is compatible: locking starts the screensaver, unlocking ends it, and a repeated report
// of the same state changes nothing on show.
void DeviceManager::screenLockChanged(bool locked) {
    const bool connected = state_.state.isCompatible();
    ScreensaverState& screensaver = state_.screensaver;
    screensaver.isScreenLocked = locked;
    state_.onChange();
    log(Direction::system, locked ? "Computer locked" : "Computer unlocked");
    const bool onLock = screensaver.startsWhenScreenLocks;
    // Before the connection check, so a toast is dismissed on locking even without a compatible
    // device.
    if (onLock && locked) dismissToast();
    if (!onLock || !connected) return;
    if (state_.activeScreen == DeviceScreen::screensaver()) {
        if (!locked) navigator_.dismissScreensaver();
    } else if (locked) {
        startScreensaver();
    }
}

// Returns the layout for the current photo, or none if the index lies outside the library, which
// includes an empty library.
std::optional<ScreensaverPhotoLayout> DeviceManager::screensaverLayout() {
    if (state_.photoIndex >= photoLibrary_.size()) return std::nullopt;
    const SavedPhoto& photo = photoLibrary_[state_.photoIndex];
    const ScreensaverStyle style = state_.screensaver.style;
    const auto& cached = state_.photoCorner;
    // The cache holds one entry, valid for the same photo and style. It spares measuring the
    // pixels again each time the page is built or the photo is sent.
    if (cached && cached->photoID == photo.id && cached->style == style)
        return ScreensaverPhotoLayout{style, cached->corner};

    ScreensaverCorner corner = ScreensaverCorner::bottomLeft;
    // Just this style looks at the pixels; minimal takes the bottom right corner and the others
    // stay at the bottom left.
    if (style == ScreensaverStyle::quietCorner)
        corner = quietestCorner(photo.data);
    else if (style == ScreensaverStyle::minimal)
        corner = ScreensaverCorner::bottomRight;
    state_.photoCorner = DeviceState::PhotoCorner{photo.id, style, corner};
    return ScreensaverPhotoLayout{style, corner};
}

// Works on a copy of the photo in three steps: fade the edge under the labels, queue the image,
// then queue the labels. Without a layout nothing is sent and the backdrop identity stays.
void DeviceManager::sendScreensaverPhoto(WallTime date) {
    const auto layout = screensaverLayout();
    if (!layout) return;
    // The library keeps its pixels unfaded.
    std::vector<uint8_t> pixels = photoLibrary_[state_.photoIndex].data;
    const OverlayMetrics fade = overlayMetrics(layout->style, layout->corner);
    if (fade.edge != FadeEdge::none) applyFade(fade.edge, fade.band, pixels, fade.strength);
    // The photo takes the panel's one full-screen image from any backdrop.
    state_.backdropIdentity.reset();
    queueFullScreenImage(pixels);
    // After the image, so the labels move to the new photo's corner.
    if (auto update = layout->updatePatch(takeSequence(), date)) enqueue({std::move(*update)});
    // Starts the interval that advanceScreensaverPhoto measures, also when the photo was sent for
    // another reason.
    state_.photoShownSince = date;
}

void DeviceManager::advanceScreensaverPhoto(WallTime now) {
    if (state_.activeScreen != DeviceScreen::screensaver()) return;
    // A single photo has no successor; the check for an empty library also keeps the modulo below
    // from dividing by zero.
    if (state_.screensaver.photos.size() < 2 || photoLibrary_.empty()) return;
    const std::chrono::duration<double> shown = now - state_.photoShownSince;
    if (shown.count() < state_.screensaver.photoInterval) return;
    // Wraps round at the end: with three photos, index 2 is followed by 0.
    state_.photoIndex = (state_.photoIndex + 1) % photoLibrary_.size();
    state_.onChange();
    sendScreensaverPhoto(now);
}

}  // namespace tarn
