#pragma once
// The idle clock pages and the minute's clock frames. The photo screensaver in
// its strip style is a full-screen photo (image asset 2) under a band with
// the time, the date and the wake hint; the idle page, shown without photos,
// has a large time and date in the middle, the idle time-out and the wake
// hint at the bottom. Each minute a clock frame sets the shown page's clock
// text.
#include <cstdint>
#include <string>

#include "base/scheduler.h"
#include "link/frame.h"
#include "pages/date_formatter.h"

namespace tarn {

namespace NodeId {
inline constexpr uint32_t clockTime = 701;
inline constexpr uint32_t clockDate = 702;
inline constexpr uint32_t idleNote = 704;
inline constexpr uint32_t idleWakeHint = 705;
inline constexpr uint32_t screensaverPhoto = 706;
inline constexpr uint32_t screensaverBand = 707;
inline constexpr uint32_t screensaverWakeHint = 708;
}  // namespace NodeId

namespace ScreenBuilder {

inline constexpr uint32_t screensaverPhotoAsset = 2;

// "3:04 PM" in the user's locale, folded for the device font.
std::string timeText(WallTime date, const DateLocale& where = {});
// "TUESDAY, JAN 2": weekday and month in the user's locale, in capitals,
// folded for the device font.
std::string dateText(WallTime date, const DateLocale& where = {});
// "IDLE 5M".
std::string idleNoteText(int minutes);
inline constexpr std::string_view wakeHintText = "TAP TO WAKE";

// The whole photo screensaver page, strip style: 16 operations in one frame.
Frame screensaverPage(uint16_t seq, WallTime date, const DateLocale& where = {});
// The whole idle page, 15 operations in one frame. idleMinutes is the
// screensaver's time-out in whole minutes.
Frame idlePage(uint16_t seq, WallTime date, int idleMinutes, const DateLocale& where = {});
// The screensaver overlay's time and date, whatever its style.
Frame screensaverClockFrame(uint16_t seq, WallTime date, const DateLocale& where = {});
// The time for a page's status-bar clock node. It does not check that the
// page shows its own status bar.
Frame clockFrame(uint32_t node, uint16_t seq, WallTime date, const DateLocale& where = {});

}  // namespace ScreenBuilder
}  // namespace tarn
