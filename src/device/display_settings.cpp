/*
 * Holds the panel's orientation and backlight level and passes changes on to listeners, the
 * settings and the device, in that order. The set methods take all these steps, while the assign
 * methods stop after telling the listeners. linkUp brings a newly linked device to the values held
 * at that moment.
 */
#include "device/display_settings.h"

#include <algorithm>

namespace tarn {

// Clamping in 64 bits comes before the narrowing, so a stored 5000000000 becomes 100 instead of
// being cut to an unrelated int; 3 becomes 10.
int clampBacklightLevel(int64_t level) {
    return static_cast<int>(std::clamp<int64_t>(level, kMinimumBacklight, kMaximumBacklight));
}

std::optional<int> storedBacklightLevel(const Settings& settings) {
    auto stored = settings.integer(kDisplayBacklightKey);
    if (!stored.value) return std::nullopt;
    return clampBacklightLevel(*stored.value);
}

DisplaySettings::DisplaySettings(Settings& settings, const DeviceState& state, DeviceLink& link)
    : settings_(settings),
      state_(state),
      link_(link),
      backlightLevel_(storedBacklightLevel(settings).value_or(kMaximumBacklight)),
      isFlipped_(settings.boolean(kDisplayFlippedKey).valueOr(false)) {}

void DisplaySettings::setFlipped(bool flipped) {
    if (flipped == isFlipped_) return;
    // The field changes before the signal so that listeners read the new value; the setting still
    // holds the old one while they run.
    isFlipped_ = flipped;
    onChange();
    settings_.set(kDisplayFlippedKey, flipped);
    if (state_.state.isCompatible())
        link_.send(Frame{link_.takeSequence(), OrientationPayload{flipped}});
}

void DisplaySettings::setBacklightLevel(int level) {
    const int clamped = clampBacklightLevel(level);
    if (clamped != backlightLevel_) {
        backlightLevel_ = clamped;
        onChange();
    }
    settings_.set(kDisplayBacklightKey, clamped);
    if (state_.state.isCompatible())
        link_.send(Frame{link_.takeSequence(), BacklightPayload{static_cast<uint8_t>(clamped)}});
}

void DisplaySettings::assignBacklightLevel(int level) {
    if (level == backlightLevel_) return;
    backlightLevel_ = level;
    onChange();
}

void DisplaySettings::assignFlipped(bool flipped) {
    if (flipped == isFlipped_) return;
    isFlipped_ = flipped;
    onChange();
}

void DisplaySettings::linkUp() {
    link_.send(Frame{link_.takeSequence(), OrientationPayload{isFlipped_}});
    // The settings are asked anew, so a level stored since construction counts, but the number
    // sent is the field's.
    if (storedBacklightLevel(settings_)) {
        link_.send(
            Frame{link_.takeSequence(), BacklightPayload{static_cast<uint8_t>(backlightLevel_)}});
    }
}

}  // namespace tarn
