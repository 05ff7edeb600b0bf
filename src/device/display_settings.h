#pragma once
// The panel's orientation and backlight level: read from the settings at
// start, stored and sent at once while a device of our protocol is linked,
// and sent to each one that says hello (the level only once one is stored).
// Tells of changes to either. Main thread only.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/settings.h"
#include "base/signal.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"

namespace tarn {

inline constexpr std::string_view kDisplayFlippedKey = "display.flipped";
inline constexpr std::string_view kDisplayBacklightKey = "display.backlight";
inline constexpr int kMinimumBacklight = 10;
inline constexpr int kMaximumBacklight = 100;

// The level stored as an integer, clamped to 10...100; none when nothing or
// something other than an integer is stored.
std::optional<int> storedBacklightLevel(const Settings& settings);
int clampBacklightLevel(int64_t level);

class DisplaySettings final : public DeviceFeature {
public:
    DisplaySettings(Settings& settings, const DeviceState& state, DeviceLink& link);
    DisplaySettings(const DisplaySettings&) = delete;
    DisplaySettings& operator=(const DisplaySettings&) = delete;

    // Emitted once per change of the level or the orientation.
    Signal<> onChange;
    int backlightLevel() const { return backlightLevel_; }
    bool isFlipped() const { return isFlipped_; }

    // Flipping to the current value does nothing; the backlight is clamped to
    // 10...100 and always stored and sent, even unchanged.
    void setFlipped(bool flipped);
    void setBacklightLevel(int level);
    // Binding writes: a differing value in the field only (no clamp, no
    // setting, no frame).
    void assignBacklightLevel(int level);
    void assignFlipped(bool flipped);

    void linkUp() override;

private:
    Settings& settings_;
    const DeviceState& state_;
    DeviceLink& link_;
    int backlightLevel_;
    bool isFlipped_;
};

}  // namespace tarn
