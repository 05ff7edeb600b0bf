#include "pages/device_clock.h"

namespace tarn {

bool DeviceClock::advance(WallTime now, const DateLocale& where) {
    // Only the zone matters: the text is compared, never shown, so it is
    // written with fixed digits whatever the user's locale.
    static const DateFormatter formatter("yyyy-MM-dd HH:mm");
    std::string minute = formatter.format(now, {"en_US_POSIX", where.timeZone});
    if (renderedMinute == minute) return false;
    renderedMinute = std::move(minute);
    return true;
}

}  // namespace tarn
