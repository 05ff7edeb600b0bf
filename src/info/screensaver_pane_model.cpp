/*
 * Works out the pane's row states, picker selection and texts from the arguments alone. The
 * functions keep no state and can be called in any order; only the import name also depends on the
 * machine, through its local time zone.
 */
#include "info/screensaver_pane_model.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace tarn {

ScreensaverPhotoRows screensaverPhotoRows(size_t photoCount) {
    // Changing photos needs at least two of them, so a single photo shows the clock row but no
    // interval picker.
    return {.emptyText = photoCount == 0, .changeEvery = photoCount >= 2, .clock = photoCount >= 1};
}

PhotoMoves photoMoves(size_t index, size_t count) {
    // Adding to index instead of subtracting from count keeps an empty list from wrapping the
    // unsigned value. Of 3 photos, index 0 can only move down, index 2 only up, and index 3
    // neither way.
    return {.up = index > 0 && index < count, .down = index + 1 < count};
}

std::optional<size_t> selectedSecondsChoice(std::span<const SecondsChoice> choices,
                                            double seconds) {
    // 2^63: every double below it (and at or above -2^63) truncates into int64_t.
    constexpr double kWholeLimit = 9223372036854775808.0;
    // Converting a double outside the int64_t range is undefined behaviour, so this test has to
    // come before the cast.
    if (!std::isfinite(seconds) || seconds >= kWholeLimit || seconds < -kWholeLimit)
        return std::nullopt;
    // The cast truncates toward zero: 300.9 becomes 300 and selects "5 minutes", while 59.9
    // becomes 59 and selects nothing.
    const auto whole = static_cast<int64_t>(seconds);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].seconds == whole) return i;
    return std::nullopt;
}

std::string_view screensaverStyleTitle(ScreensaverStyle style) {
    switch (style) {
        case ScreensaverStyle::corner: return "Corner";
        case ScreensaverStyle::quietCorner: return "Quiet Corner";
        case ScreensaverStyle::pill: return "Pill";
        case ScreensaverStyle::minimal: return "Minimal";
        case ScreensaverStyle::photoOnly: return "Photo Only";
        case ScreensaverStyle::strip: return "Strip";
    }
    return {};
}

std::string_view screensaverStyleDescription(ScreensaverStyle style) {
    switch (style) {
        case ScreensaverStyle::corner:
            return "A small clock and date at the bottom left, over a soft fade.";
        case ScreensaverStyle::quietCorner:
            return "Like Corner, in whichever corner of each photo has the least going on.";
        case ScreensaverStyle::pill: return "Time and date in a small capsule at the bottom left.";
        case ScreensaverStyle::minimal: return "Only the time, at the bottom right.";
        case ScreensaverStyle::photoOnly: return "No clock.";
        case ScreensaverStyle::strip: return "The original bar across the bottom of the photo.";
    }
    return {};
}

std::string photoImportName(PhotoImportSource source, WallTime now, size_t index) {
    const time_t seconds = std::chrono::system_clock::to_time_t(now);
    tm local{};
    // Starts empty so that a failed time conversion still leaves a usable string: the first picked
    // item would then be named "Photo -1".
    char stamp[32] = "";
    // Digits only, whatever the user's locale.
    if (::localtime_r(&seconds, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M", &local);
    std::string name = source == PhotoImportSource::picked ? "Photo " : "Dropped ";
    return name + stamp + "-" + std::to_string(index + 1);
}

std::string removePhotoTitle(std::string_view name) {
    return "Remove \"" + std::string(name) + "\" from the screensaver?";
}

std::vector<std::string> photoRowNames(std::span<const ScreensaverState::Photo> photos) {
    std::vector<std::string> names;
    for (const auto& photo : photos) {
        size_t before = 0, all = 0;
        for (const auto& other : photos) {
            if (other.name != photo.name) continue;
            // Both references point into the same span, so comparing addresses compares list
            // positions. The loops must keep using references, because a copy would have an
            // unrelated address. Names a, b, a come out as "a, 1 of 2", "b" and "a, 2 of 2".
            if (&other < &photo) ++before;
            ++all;
        }
        names.push_back(all < 2 ? photo.name
                                : photo.name + ", " + std::to_string(before + 1) + " of " +
                                      std::to_string(all));
    }
    return names;
}

std::string cropPhotoHelp(std::string_view name) {
    return "Crop, zoom, or rotate " + std::string(name);
}

std::string removePhotoHelp(std::string_view name) {
    return "Remove " + std::string(name);
}

}  // namespace tarn
