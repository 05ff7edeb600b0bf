#pragma once
// What the Screensaver pane shows, without a toolkit: the rows for the photos
// there are, each row's moves, the pickers' choices and which one a stored
// number of seconds selects, the clock styles' titles and descriptions, and
// the names given to imported pictures.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/scheduler.h"
#include "info/screensaver_state.h"

namespace tarn {

// The photo section's rows that come and go with the number of photos.
struct ScreensaverPhotoRows {
    bool emptyText = false;    // "No photos. The screensaver shows the clock."
    bool changeEvery = false;  // the interval picker
    bool clock = false;        // the style picker and its description
    bool operator==(const ScreensaverPhotoRows&) const = default;
};
ScreensaverPhotoRows screensaverPhotoRows(size_t photoCount);

// "Move Up" and "Move Down" of the photo at index among count photos.
struct PhotoMoves {
    bool up = false;
    bool down = false;
    bool operator==(const PhotoMoves&) const = default;
};
PhotoMoves photoMoves(size_t index, size_t count);

struct SecondsChoice {
    std::string_view label;
    int seconds;
};
inline constexpr SecondsChoice kIdleTimeoutChoices[] = {
    {"1 minute", 60}, {"5 minutes", 300}, {"15 minutes", 900}, {"30 minutes", 1800}};
inline constexpr SecondsChoice kPhotoIntervalChoices[] = {{"30 seconds", 30},
                                                          {"1 minute", 60},
                                                          {"5 minutes", 300},
                                                          {"15 minutes", 900},
                                                          {"1 hour", 3600}};

// The choice whose seconds equal the stored value with its fraction dropped;
// none when no choice has them, and none for a value that is not finite or
// lies beyond the whole numbers (which have no fraction to drop).
std::optional<size_t> selectedSecondsChoice(std::span<const SecondsChoice> choices,
                                            double seconds);

std::string_view screensaverStyleTitle(ScreensaverStyle style);
std::string_view screensaverStyleDescription(ScreensaverStyle style);

enum class PhotoImportSource { picked, dropped };
// "Photo 2025-03-07 0912-2" for the second picked item: the local date and
// time of now, then the position counted from 1.
std::string photoImportName(PhotoImportSource source, WallTime now, size_t index);

// What each photo's row is read as: its name, and where another photo has
// that name too, which of them it is ("Photo 2026-12-18 0005-1, 2 of 3").
std::vector<std::string> photoRowNames(std::span<const ScreensaverState::Photo> photos);

// Remove "a.png" from the screensaver?
std::string removePhotoTitle(std::string_view name);
std::string cropPhotoHelp(std::string_view name);
std::string removePhotoHelp(std::string_view name);

}  // namespace tarn
