#pragma once
// The texts of the built-in readings, made from what the system reports: the
// parsers take the texts of the kernel's files (/proc/stat, /proc/meminfo,
// /proc/uptime, a power supply's attribute files, /etc/machine-info), so the
// platform side only reads files and asks for the time. Failures carry the
// messages screens show.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/scheduler.h"
#include "pages/date_formatter.h"
#include "screens/screen_data_fetcher.h"

namespace tarn::builtin {

using Failure = ScreenDataFetcher::Failure;
using Reading = Result<BuiltinReading, Failure>;

// One entry of the power-supply class folder: its name (BAT0) and the trimmed
// texts of the attribute files it has (type, scope, status, capacity, ...).
struct PowerSupply {
    std::string name;
    std::map<std::string, std::string> attributes;
};

struct Battery {
    int percent = 0;
    bool charging = false;
};

// The first system battery in name order; peripherals (scope Device) and
// absent batteries do not count.
std::optional<Battery> battery(std::vector<PowerSupply> supplies);
Reading batteryReading(const std::optional<Battery>& battery);

// One sample of the processor tick counters summed over all processors.
struct CpuTicks {
    uint64_t busy = 0;
    uint64_t all = 0;
};
// The aggregate "cpu" line of /proc/stat.
std::optional<CpuTicks> cpuTicks(std::string_view procStat);
// Load between two samples in per cent; a counter that went back fails.
Reading cpuReading(const std::optional<CpuTicks>& first, const std::optional<CpuTicks>& second);

// Memory in use (MemTotal less MemAvailable) in per cent of MemTotal.
std::optional<int> memoryPercent(std::string_view meminfo);
Reading memoryReading(std::string_view meminfo);

// A volume's sizes in bytes: free counts the blocks reserved for root,
// available does not.
struct DiskSpace {
    uint64_t total = 0;
    uint64_t free = 0;
    uint64_t available = 0;
};
// The available bytes as a byte count in the locale ("245.3 GB") and the used
// share under "percent" as df shows it: used (total less free) of used and
// available, rounded up, so the root reserve counts as neither. A total of 0
// fails.
Reading diskReading(const std::optional<DiskSpace>& space, const std::string& locale = {});
// 1000 bytes to the kilobyte, units and digits chosen by size; no-break spaces
// become ordinary ones.
std::string byteCountText(uint64_t bytes, const std::string& locale = {});

// The short time and the abbreviated weekday, month and day of the locale,
// with ordinary spaces in place of no-break ones.
std::string timeText(WallTime time, const DateLocale& where = {});
std::string dateText(WallTime time, const DateLocale& where = {});

// Seconds since start-up from the first number of /proc/uptime; none when unreadable.
std::optional<double> uptimeSeconds(std::string_view procUptime);
// Whole seconds written as the template's duration ("1d 1h").
std::string uptimeText(double seconds);

// PRETTY_HOSTNAME of /etc/machine-info, unquoted; none when absent or empty.
std::optional<std::string> prettyHostName(std::string_view machineInfo);
Reading hostReading(const std::optional<std::string>& prettyName, const std::string& hostName);

}  // namespace tarn::builtin
