#pragma once
// The screensaver's settings and the state the device manager keeps for it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/scheduler.h"

namespace tarn {

// The photo screensaver's overlay styles, in their stored order.
enum class ScreensaverStyle { corner, quietCorner, pill, minimal, photoOnly, strip };

// The stored text of a style ("quietCorner") and back; none for a text that
// names no style.
std::string_view screensaverStyleRawValue(ScreensaverStyle style);
std::optional<ScreensaverStyle> screensaverStyleFromRawValue(std::string_view text);

struct ScreensaverState {
    struct Photo {
        std::string id;
        std::string name;
        bool operator==(const Photo&) const = default;
    };

    bool isEnabled = true;
    bool startsWhenMacLocks = true;
    bool isMacLocked = false;
    double timeout = 300;  // idle seconds before it starts
    std::vector<Photo> photos;
    double photoInterval = 60;  // seconds
    ScreensaverStyle style = ScreensaverStyle::corner;
    std::optional<std::string> photoError;
    WallTime lastInteraction;

    bool operator==(const ScreensaverState&) const = default;
};

}  // namespace tarn
