#pragma once
// The minute the clock texts last showed, so the one-second tick resends them
// only when they would read differently: a new minute, a new date with the
// same time, or a change of time zone.
#include <optional>
#include <string>

#include "base/scheduler.h"
#include "pages/date_formatter.h"

namespace tarn {

struct DeviceClock {
    // "yyyy-MM-dd HH:mm" of the minute last drawn.
    std::optional<std::string> renderedMinute;

    // True, and remembers the minute, when now reads differently from it.
    bool advance(WallTime now, const DateLocale& where = {});

    bool operator==(const DeviceClock&) const = default;
};

}  // namespace tarn
