#include "pages/date_formatter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <map>
#include <mutex>

namespace tarn {
namespace {

icu::Locale localeFor(const std::string& id) {
    return id.empty() ? icu::Locale::getDefault() : icu::Locale(id.c_str());
}

// ICU's lookup of the host's zone stats and reads the zone file, too dear for
// a clock formatted every second: the zone read is kept for a minute, so a
// change of zone shows within one.
icu::TimeZone* hostTimeZone() {
    static std::mutex mutex;
    static std::unique_ptr<icu::TimeZone> zone;
    static std::chrono::steady_clock::time_point readAt;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    if (!zone || now - readAt >= std::chrono::minutes(1)) {
        zone.reset(icu::TimeZone::detectHostTimeZone());
        readAt = now;
    }
    return zone->clone();
}

icu::TimeZone* zoneFor(const std::string& id) {
    if (id.empty()) return hostTimeZone();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id));
}

UDate toUDate(WallTime time) {
    using namespace std::chrono;
    return static_cast<UDate>(duration_cast<milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

// One ICU formatter per locale used, made on first use. ICU formatters are
// not safe to share between threads, hence the lock.
struct DateFormatter::Formatters {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> byLocale;

    icu::SimpleDateFormat& get(const std::string& pattern, const std::string& locale) {
        auto& slot = byLocale[locale];
        if (!slot) {
            UErrorCode status = U_ZERO_ERROR;
            slot = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                           localeFor(locale), status);
            if (U_FAILURE(status)) {
                // Only a malformed pattern fails; the patterns are fixed in the code.
                status = U_ZERO_ERROR;
                slot = std::make_unique<icu::SimpleDateFormat>(status);
            }
        }
        return *slot;
    }
};

DateFormatter::DateFormatter(std::string pattern)
    : pattern_(std::move(pattern)), formatters_(std::make_unique<Formatters>()) {}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(WallTime time, const DateLocale& where) const {
    std::lock_guard lock(formatters_->mutex);
    auto& formatter = formatters_->get(pattern_, where.locale);
    formatter.adoptTimeZone(zoneFor(where.timeZone));
    icu::UnicodeString text;
    formatter.format(toUDate(time), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string DateFormatter::formatUpperCased(WallTime time, const DateLocale& where) const {
    std::string text = format(time, where);
    std::string out;
    icu::UnicodeString::fromUTF8(text).toUpper(localeFor(where.locale)).toUTF8String(out);
    return out;
}

}  // namespace tarn
