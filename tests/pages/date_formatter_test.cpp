#include "pages/date_formatter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tarn {
namespace {

// The host's zone is read once and kept: the one-second clock must not look
// it up again each time. Two zones far apart, so the cached one shows.
TEST(DateFormatterHostZone, KeepsTheZoneItReadForTheMinute) {
    const WallTime date = WallTime(std::chrono::seconds(1704225870));
    const DateFormatter formatter("yyyy-MM-dd HH:mm");
    ::setenv("TZ", "Pacific/Kiritimati", 1);
    const std::string first = formatter.format(date, {"en_US_POSIX", ""});
    const char* other = first == formatter.format(date, {"en_US_POSIX", "Pacific/Kiritimati"})
                            ? "Pacific/Pago_Pago"
                            : "Pacific/Kiritimati";
    ::setenv("TZ", other, 1);
    EXPECT_EQ(formatter.format(date, {"en_US_POSIX", ""}), first);
    EXPECT_NE(formatter.format(date, {"en_US_POSIX", other}), first);
}

}  // namespace
}  // namespace tarn
