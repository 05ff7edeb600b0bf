/*
 * Turns texts and numbers already gathered from the system into the values that screens show. The
 * parsers, such as battery, cpuTicks and memoryPercent, answer none for input they cannot use, and
 * the functions returning a Reading turn that none into a failure message or format the value. No
 * state is kept between calls, so the caller has to take the two CPU samples itself and pass the
 * older one first. Byte counts, times and dates follow a locale through ICU and end in
 * plainSpaces, which leaves ordinary spaces in them.
 */
#include "screens/builtin_readings.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>

#include "base/unicode.h"
#include "screens/template.h"

namespace tarn::builtin {
namespace {

using unicode::trimWhiteSpace;

// The whole trimmed text must be one number: " 85 " gives 85, while "85%", an empty text or a
// value too large for 64 bits gives none.
std::optional<int64_t> integer(std::string_view text) {
    text = trimWhiteSpace(text);
    int64_t n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return n;
}

// None stands both for a missing attribute and for one that is not a whole number, so callers
// cannot tell these apart.
std::optional<int64_t> attribute(const PowerSupply& supply, const std::string& name) {
    auto found = supply.attributes.find(name);
    if (found == supply.attributes.end()) return {};
    return integer(found->second);
}

std::string attributeText(const PowerSupply& supply, const std::string& name) {
    auto found = supply.attributes.find(name);
    return found == supply.attributes.end() ? std::string()
                                            : std::string(trimWhiteSpace(found->second));
}

// Rounds to the nearest whole number, halves away from zero: 2500 of 4000 is 62.5 and gives 63.
// The whole must not be zero; callers check that first.
int percentOf(double part, double whole) {
    return static_cast<int>(std::lround(part * 100.0 / whole));
}

// The pieces are views into the given text and live only as long as it does. A final newline adds
// no empty line, but empty lines in between are kept.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        size_t end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return result;
}

// Runs of spaces and tabs count as one separator, so the views returned are never empty.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

// Reading texts never carry the narrow or the ordinary no-break space.
std::string plainSpaces(std::string text) {
    for (std::string_view special : {"\u202F", "\u00A0"}) {
        // Both characters take several bytes in UTF-8 and shrink to one, so the search can resume
        // one byte after the replacement.
        for (size_t at = text.find(special); at != std::string::npos;
             at = text.find(special, at + 1)) {
            text.replace(at, special.size(), " ");
        }
    }
    return text;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::Locale localeFor(const std::string& id) {
    return id.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(id.c_str());
}

// The locale's own pattern, written through the shared date formatter.
std::string formatWith(const icu::UnicodeString& pattern, WallTime time, const DateLocale& where) {
    // An empty locale id is resolved to the default locale's name here, so the pattern and the
    // formatter use the same locale.
    DateFormatter format(utf8(pattern));
    return plainSpaces(format.format(time, {localeFor(where.locale).getName(), where.timeZone}));
}

}  // namespace

std::optional<Battery> battery(std::vector<PowerSupply> supplies) {
    // The order is by characters, not by number, so BAT10 comes before BAT2.
    std::sort(supplies.begin(), supplies.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& supply : supplies) {
        if (attributeText(supply, "type") != "Battery") continue;
        // A mouse or a headset reports its battery here too.
        if (attributeText(supply, "scope") == "Device") continue;
        // Only an explicit 0 excludes the battery; without the attribute it counts as present.
        if (attribute(supply, "present") == 0) continue;
        std::optional<int> percent;
        // The energy pair is tried before the charge pair, and a pair counts only when both values
        // are readable and the full one is above zero. With energy_now 30000000 and energy_full
        // 50000000 the result is 60.
        for (auto [now, full] :
             {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
            auto current = attribute(supply, now), maximum = attribute(supply, full);
            if (current && maximum && *maximum > 0) {
                percent = percentOf(static_cast<double>(*current), static_cast<double>(*maximum));
                break;
            }
        }
        // The reported capacity is the last resort; a battery without that too is passed over for
        // the next one.
        if (!percent) {
            if (auto capacity = attribute(supply, "capacity"))
                percent = static_cast<int>(*capacity);
        }
        if (!percent) continue;
        return Battery{*percent, attributeText(supply, "status") == "Charging"};
    }
    return std::nullopt;
}

Reading batteryReading(const std::optional<Battery>& battery) {
    if (!battery) return fail(Failure{"this computer has no battery"});
    // Any status other than "Charging", a full battery included, reads "no" here.
    return BuiltinReading{std::to_string(battery->percent),
                          {{"charging", battery->charging ? "yes" : "no"}}};
}

std::optional<CpuTicks> cpuTicks(std::string_view procStat) {
    for (auto line : lines(procStat)) {
        auto fields = words(line);
        // The exact match skips the lines of single processors, such as "cpu0".
        if (fields.empty() || fields[0] != "cpu") continue;
        // user nice system idle iowait irq softirq steal (guest time is inside user).
        uint64_t ticks[8] = {};
        // At least the first four counters are required; later ones that are absent stay 0. Fields
        // past the eighth are not read, which keeps guest time from being counted twice.
        if (fields.size() < 5) return std::nullopt;
        for (size_t i = 1; i < fields.size() && i <= 8; ++i) {
            auto [end, error] = std::from_chars(fields[i].data(),
                                                fields[i].data() + fields[i].size(), ticks[i - 1]);
            if (error != std::errc() || end != fields[i].data() + fields[i].size()) return {};
        }
        // Waiting for I/O counts as idle. For "cpu 100 0 50 800 50 0 0 0" idle is 850 and busy
        // 150, so all is 1000.
        uint64_t idle = ticks[3] + ticks[4];
        uint64_t busy = ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6] + ticks[7];
        return CpuTicks{busy, busy + idle};
    }
    return std::nullopt;
}

Reading cpuReading(const std::optional<CpuTicks>& first, const std::optional<CpuTicks>& second) {
    const Failure failure{"could not read the CPU load"};
    if (!first || !second) return fail(failure);
    // The counters are unsigned, so a difference below zero would wrap to a huge number.
    if (second->all < first->all || second->busy < first->busy) return fail(failure);
    // No tick passed between the samples, and dividing by the difference would divide by zero.
    // Otherwise, going from busy 150 of 1000 to 200 of 1200 gives 50 of 200, which is 25.
    if (second->all == first->all) return BuiltinReading{"0", {}};
    return BuiltinReading{std::to_string(percentOf(static_cast<double>(second->busy - first->busy),
                                                   static_cast<double>(second->all - first->all))),
                          {}};
}

std::optional<int> memoryPercent(std::string_view meminfo) {
    std::optional<int64_t> total, available;
    for (auto line : lines(meminfo)) {
        auto fields = words(line);
        if (fields.size() < 2) continue;
        if (fields[0] == "MemTotal:") total = integer(fields[1]);
        if (fields[0] == "MemAvailable:") available = integer(fields[1]);
    }
    // Both lines must be found. Their shared unit cancels out: 16000000 in total with 4000000
    // available gives 75.
    if (!total || !available || *total <= 0) return std::nullopt;
    return percentOf(static_cast<double>(*total - *available), static_cast<double>(*total));
}

Reading memoryReading(std::string_view meminfo) {
    auto percent = memoryPercent(meminfo);
    if (!percent) return fail(Failure{"could not read memory use"});
    return BuiltinReading{std::to_string(*percent), {}};
}

std::string byteCountText(uint64_t bytes, const std::string& locale) {
    using icu::MeasureUnit;
    using namespace icu::number;
    if (bytes < 1000) {
        UErrorCode status = U_ZERO_ERROR;
        auto text = NumberFormatter::withLocale(localeFor(locale))
                        .unit(MeasureUnit::getByte())
                        .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                        .formatInt(static_cast<int64_t>(bytes), status)
                        .toString(status);
        // If ICU fails, the plain number with an English unit is still shown.
        return U_SUCCESS(status) ? plainSpaces(utf8(text)) : std::to_string(bytes) + " bytes";
    }
    const MeasureUnit units[] = {MeasureUnit::getKilobyte(), MeasureUnit::getMegabyte(),
                                 MeasureUnit::getGigabyte(), MeasureUnit::getTerabyte(),
                                 MeasureUnit::getPetabyte()};
    double value = static_cast<double>(bytes) / 1000;
    size_t unit = 0;
    // Kilobytes whole, larger units with one decimal; 999.96 MB reads 1 GB.
    auto rounded = [&] {
        double scale = unit == 0 ? 1 : 10;
        return std::round(value * scale) / scale;
    };
    // The test uses the rounded value, since that is what will be shown: 999.96 rounds to 1000 and
    // moves up a unit. 245300000000 bytes pass through 245300000 kB and 245300 MB and stop at
    // 245.3 GB. Petabytes are the last unit, so larger amounts stay in them.
    while (unit + 1 < std::size(units) && rounded() >= 1000) {
        value /= 1000;
        ++unit;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto text = NumberFormatter::withLocale(localeFor(locale))
                    .unit(units[unit])
                    .unitWidth(UNUM_UNIT_WIDTH_SHORT)
                    .precision(Precision::maxFraction(unit == 0 ? 0 : 1))
                    .formatDouble(value, status)
                    .toString(status);
    return U_SUCCESS(status) ? plainSpaces(utf8(text)) : std::to_string(bytes) + " bytes";
}

Reading diskReading(const std::optional<DiskSpace>& space, const std::string& locale) {
    if (!space || space->total == 0) return fail(Failure{"could not read the root file system"});
    // Capping free at the total keeps the unsigned subtraction from wrapping.
    const uint64_t used = space->total - std::min(space->free, space->total);
    const uint64_t counted = used + space->available;
    // Adding counted - 1 before the division rounds up. With total 100, free 30 and available 25,
    // used is 70 and counted 95, so 73.7 becomes 74. When nothing is used or available the volume
    // counts as full.
    const uint64_t percent = counted == 0 ? 100 : (used * 100 + counted - 1) / counted;
    return BuiltinReading{byteCountText(space->available, locale),
                          {{"percent", std::to_string(std::min<uint64_t>(percent, 100))}}};
}

std::string timeText(WallTime time, const DateLocale& where) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeFor(where.locale)));
    // Only SimpleDateFormat gives out its pattern. A null format also fails the cast, and both
    // cases yield an empty text.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    if (!simple) return {};
    icu::UnicodeString pattern;
    return formatWith(simple->toPattern(pattern), time, where);
}

std::string dateText(WallTime time, const DateLocale& where) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns(
        icu::DateTimePatternGenerator::createInstance(localeFor(where.locale), status));
    if (U_FAILURE(status)) return {};
    // The skeleton names only the wanted fields; the generator picks their order and punctuation
    // for the locale.
    icu::UnicodeString pattern = patterns->getBestPattern(u"EEEMMMd", status);
    if (U_FAILURE(status)) return {};
    return formatWith(pattern, time, where);
}

std::optional<double> uptimeSeconds(std::string_view procUptime) {
    // Only the first line is split, and its first word must be a number from start to end and not
    // negative.
    auto fields = words(procUptime.substr(0, procUptime.find('\n')));
    if (fields.empty()) return std::nullopt;
    double seconds = 0;
    auto [end, error] =
        std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), seconds);
    if (error != std::errc() || end != fields[0].data() + fields[0].size() || seconds < 0)
        return std::nullopt;
    return seconds;
}

std::string uptimeText(double seconds) {
    // A negative value becomes 0 and fractions are cut, so 90000.9 is passed on as 90000, which is
    // 25 hours.
    auto whole = static_cast<int64_t>(std::trunc(std::max(seconds, 0.0)));
    return Template::apply(Template::Formatter::duration, std::to_string(whole), std::nullopt);
}

std::optional<std::string> prettyHostName(std::string_view machineInfo) {
    for (auto line : lines(machineInfo)) {
        line = trimWhiteSpace(line);
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        // The first line with the key decides: if its value is empty the result is none, and later
        // lines are not looked at.
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        // A shell word: quoted in '' or "", or bare with backslash escapes.
        std::string name;
        char quote = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            // Inside single quotes everything up to the closing quote is literal, backslashes
            // included, so this case must come before the backslash case.
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    name += c;
            } else if (c == '\\' && i + 1 < line.size()) {
                // The backslash is dropped and the next character taken as it is, so an escaped
                // quote neither opens nor closes anything. A backslash at the very end has nothing
                // to escape and is kept.
                name += line[++i];
            } else if (c == '"' && quote == '"') {
                quote = 0;
            } else if ((c == '"' || c == '\'') && quote == 0) {
                quote = c;
            } else {
                // This also takes an apostrophe inside double quotes, so "Den's PC" in double
                // quotes keeps it.
                name += c;
            }
        }
        if (name.empty()) return std::nullopt;
        return name;
    }
    return std::nullopt;
}

Reading hostReading(const std::optional<std::string>& prettyName, const std::string& hostName) {
    // The pretty name wins over the host name; an empty one is treated like a missing one.
    if (prettyName && !prettyName->empty()) return BuiltinReading{*prettyName, {}};
    if (!hostName.empty()) return BuiltinReading{hostName, {}};
    return fail(Failure{"this computer has no name"});
}

}  // namespace tarn::builtin
