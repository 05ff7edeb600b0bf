#pragma once
// Dates as the user reads them, written with an ICU pattern ("h:mm a"). The
// locale and the time zone come with each call: the app passes the defaults
// (the process locale and the host's current zone, read again at most once a
// minute, so that a change of zone shows within one); tests pass fixed ones. Safe from any
// thread.
#include <memory>
#include <string>

#include "base/scheduler.h"

namespace tarn {

// Where a date is read. Ids as ICU knows them ("en_US", "Europe/Berlin"); an
// unknown zone id reads as GMT.
struct DateLocale {
    std::string locale;    // "" for the process's default locale
    std::string timeZone;  // "" for the host's current zone
    bool operator==(const DateLocale&) const = default;
};

class DateFormatter {
public:
    explicit DateFormatter(std::string pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    const std::string& pattern() const { return pattern_; }
    std::string format(WallTime time, const DateLocale& where = {}) const;
    // The formatted text in capitals, by the rules of the same locale.
    std::string formatUpperCased(WallTime time, const DateLocale& where = {}) const;

private:
    struct Formatters;

    std::string pattern_;
    std::unique_ptr<Formatters> formatters_;
};

}  // namespace tarn
