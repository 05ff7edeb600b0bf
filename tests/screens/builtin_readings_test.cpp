/*
 * Checks how raw Linux system text becomes readings for battery, CPU, memory, disk, clock, uptime
 * and host name. The inputs are literals in the shape of sysfs, /proc and machine-info content, so
 * no battery or particular disk has to be present. Parsers such as cpuTicks and battery give an
 * intermediate value, the reading functions turn it into a Reading, and describe flattens success
 * and failure alike into one string that a table can hold.
 */
#include "screens/builtin_readings.h"

#include <gtest/gtest.h>

namespace tarn::builtin {
namespace {

std::string describe(const Reading& reading) {
    // The early return matters: the lines below reach into the value, which a failed reading does
    // not hold.
    if (!reading.ok()) return "failure:" + reading.error().message;
    std::string text = reading->main;
    for (const auto& [name, value] : reading->subValues) text += " " + name + "=" + value;
    return text;
}

PowerSupply supply(std::string name, std::map<std::string, std::string> attributes) {
    return {std::move(name), std::move(attributes)};
}

// The list order does not decide: BAT1 with 12 stands before BAT0, yet BAT0 is expected. Its
// energy counters give 4000 / 5000 = 80 and win over its own capacity of 79.
TEST(BuiltinReadings, BatteryTakesTheFirstSystemBattery) {
    const auto mains = supply("AC", {{"type", "Mains\n"}, {"online", "1\n"}});
    // The scope "Device" marks the battery of a peripheral, so the mouse must not stand in for a
    // missing system battery, even where BAT0 reports present as 0.
    const auto mouse = supply("hidpp_battery_0", {{"type", "Battery\n"},
                                                  {"scope", "Device\n"},
                                                  {"capacity", "40\n"},
                                                  {"status", "Discharging\n"}});
    struct Case {
        // Attribute values occur both with the trailing newline that sysfs writes and without it;
        // both must parse. A full charge of 0 cannot be divided by, so that case falls back to
        // capacity, 55.
        std::vector<PowerSupply> supplies;
        std::string expected;
    } cases[] = {
        {{}, "failure:this computer has no battery"},
        {{mains, mouse}, "failure:this computer has no battery"},
        {{mains, supply("BAT1", {{"type", "Battery\n"}, {"capacity", "12\n"}}),
          supply("BAT0", {{"type", "Battery\n"},
                          {"energy_now", "4000\n"},
                          {"energy_full", "5000\n"},
                          {"capacity", "79\n"},
                          {"status", "Charging\n"}})},
         "80 charging=yes"},
        // Charge counters when there are no energy ones; halves round away from zero.
        {{supply("BAT0", {{"type", "Battery"},
                          {"charge_now", "1"},
                          {"charge_full", "200"},
                          {"status", "Full"}})},
         "1 charging=no"},
        // Not clamped: a worn battery may report more than its full charge.
        {{supply("BAT0", {{"type", "Battery"}, {"energy_now", "5100"}, {"energy_full", "5000"}})},
         "102 charging=no"},
        {{supply("BAT0", {{"type", "Battery"}, {"energy_full", "0"}, {"capacity", "55"}})},
         "55 charging=no"},
        {{supply("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "55"}}), mouse},
         "failure:this computer has no battery"},
        {{supply("BAT0", {{"type", "Battery"}, {"capacity", "unknown"}})},
         "failure:this computer has no battery"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(batteryReading(battery(c.supplies))), c.expected) << c.expected;
    }
}

TEST(BuiltinReadings, CpuLoadFromTwoSamplesOfProcStat) {
    // The cpu0 line repeats part of the load. Adding it to the "cpu" line would give 1500 ticks in
    // place of the 1000 checked below.
    const std::string first =
        "cpu  100 10 50 800 20 5 5 10 0 0\ncpu0 50 5 25 400 10 2 3 5 0 0\nintr 1 2\n";
    const std::string second =
        "cpu  160 10 70 900 20 5 5 10 0 0\ncpu0 80 5 35 450 10 2 3 5 0 0\nintr 1 2\n";
    auto a = cpuTicks(first), b = cpuTicks(second);
    // Stops the test here when a sample does not parse, because the next lines dereference the
    // optional.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->busy, 180u);                     // user nice system irq softirq steal
    EXPECT_EQ(a->all, 1000u);                     // and idle, iowait
    EXPECT_EQ(describe(cpuReading(a, b)), "44");  // 80 busy of 180
    // No ticks pass between equal samples, so the share would be 0 / 0; the reading is 0 instead
    // of a failure.
    EXPECT_EQ(describe(cpuReading(a, a)), "0");
    // Samples in the wrong order make the counters run backwards, which is a failure and not a
    // negative or wrapped load.
    EXPECT_EQ(describe(cpuReading(b, a)), "failure:could not read the CPU load");
    EXPECT_EQ(describe(cpuReading(std::nullopt, b)), "failure:could not read the CPU load");
    // Old kernels write only four counters.
    EXPECT_EQ(cpuTicks("cpu 1 2 3 4\n")->all, 10u);
    // A per-core line does not replace the "cpu" line, one non-numeric counter spoils the sample,
    // and three counters are too few.
    for (std::string bad : {"", "cpu0 1 2 3 4\n", "cpu 1 2 x 4\n", "cpu 1 2 3\n"})
        EXPECT_FALSE(cpuTicks(bad)) << bad;
}

TEST(BuiltinReadings, MemoryInUseFromMeminfo) {
    // (16000000 - 4000000) / 16000000 = 75 %. MemFree is a decoy: counting from it would give
    // nearly 100.
    EXPECT_EQ(describe(memoryReading("MemTotal:       16000000 kB\nMemFree:  1000 kB\n"
                                     "MemAvailable:    4000000 kB\nBuffers: 1 kB\n")),
              "75");
    // Both fields are required and must be numbers, and a total of 0 fails because the share would
    // divide by it.
    for (std::string bad : {"", "MemTotal: 100 kB\n", "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
                            "MemTotal: x kB\nMemAvailable: 1 kB\n"})
        EXPECT_EQ(describe(memoryReading(bad)), "failure:could not read memory use") << bad;
}

TEST(BuiltinReadings, DiskFreeSpaceAndUsedShare) {
    // The used share as df shows it: the root reserve (free but not
    // available) is neither used nor available, and a part rounds up.
    struct {
        // Total, free and available bytes, in that order. Used is total - free and the share is
        // used / (used + available): 270.6 - 249.8 = 20.8, and 20.8 / 102.8 = 20.2 %, which rounds
        // up to 21. With nothing used and nothing available the share is 100.
        std::optional<DiskSpace> space;
        std::string expected;
    } volumes[] = {
        {DiskSpace{1'000'000'000'000, 200'000'000'000, 200'000'000'000}, "200 GB percent=80"},
        {DiskSpace{270'600'000'000, 249'800'000'000, 82'000'000'000}, "82 GB percent=21"},
        {DiskSpace{1000, 1000, 1000}, "1 kB percent=0"},
        {DiskSpace{1000, 999, 500}, "500 bytes percent=1"},
        {DiskSpace{1000, 50, 0}, "0 bytes percent=100"},
        // Only the reserve is left: full for everyone but root.
        {DiskSpace{1000, 0, 0}, "0 bytes percent=100"},
        {DiskSpace{1000, 1000, 0}, "0 bytes percent=100"},
        {DiskSpace{0, 0, 0}, "failure:could not read the root file system"},
        {std::nullopt, "failure:could not read the root file system"},
    };
    for (const auto& volume : volumes)
        EXPECT_EQ(describe(diskReading(volume.space, "en_US")), volume.expected)
            << (volume.space ? volume.space->total : 0);

    // Units step by 1000 and the choice follows the rounded number: 999'999 would read 1000 kB, so
    // it becomes 1 MB. Bytes and kB have no decimals; larger units show one unless it is zero.
    struct Case {
        uint64_t bytes;
        std::string locale, expected;
    } cases[] = {
        {1, "en_US", "1 byte"},
        {999, "en_US", "999 bytes"},
        {1000, "en_US", "1 kB"},
        {12'345, "en_US", "12 kB"},
        {999'999, "en_US", "1 MB"},
        {1'540'000, "en_US", "1.5 MB"},
        {245'300'000'000, "en_US", "245.3 GB"},
        {999'960'000'000, "en_US", "1 TB"},
        {245'300'000'000, "de_DE", "245,3 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(byteCountText(c.bytes, c.locale), c.expected);
}

TEST(BuiltinReadings, TimeAndDateInTheLocaleWithOrdinarySpaces) {
    // 2026-12-15 09:41:00 UTC, a Tuesday.
    const WallTime moment{std::chrono::seconds(1'797'327'660)};
    EXPECT_EQ(timeText(moment, {"en_US", "UTC"}), "9:41 AM");
    EXPECT_EQ(timeText(moment, {"de_DE", "UTC"}), "09:41");
    // The codeset suffix of the locale is accepted, and Berlin is one hour ahead of UTC in
    // December.
    EXPECT_EQ(timeText(moment, {"de_DE.UTF-8", "Europe/Berlin"}), "10:41");
    EXPECT_EQ(dateText(moment, {"en_US", "UTC"}), "Tue, Dec 15");
    EXPECT_EQ(dateText(moment, {"de_DE", "UTC"}), "Di., 15. Dez.");
    // Locale data may put a narrow or plain no-break space into times and dates; neither may reach
    // the text.
    for (const auto& text : {timeText(moment, {"en_US", "UTC"}), dateText(moment, {"fr_FR", ""})}) {
        EXPECT_EQ(text.find("\u202F"), std::string::npos) << text;
        EXPECT_EQ(text.find("\u00A0"), std::string::npos) << text;
    }
}

TEST(BuiltinReadings, UptimeAndHostName) {
    // Only the first number counts. 90061.93 s is 86400 + 3600 + 61.93, and the remaining minute
    // is dropped from "1d 1h".
    EXPECT_EQ(uptimeSeconds("90061.93 350000.12\n"), 90061.93);
    EXPECT_FALSE(uptimeSeconds(""));
    EXPECT_FALSE(uptimeSeconds("soon"));
    EXPECT_EQ(uptimeText(90061.93), "1d 1h");

    // Values follow shell quoting: double quotes with backslash escapes, single quotes taken
    // literally, or bare text with escapes. A commented line does not count as a setting.
    struct Case {
        std::string machineInfo;
        std::optional<std::string> expected;
    } cases[] = {
        {"PRETTY_HOSTNAME=\"Ada's desk\"\nCHASSIS=laptop\n", "Ada's desk"},
        {"CHASSIS=desktop\nPRETTY_HOSTNAME='Lab \"B\"'\n", "Lab \"B\""},
        {"PRETTY_HOSTNAME=Plain\\ name\n", "Plain name"},
        {"PRETTY_HOSTNAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
        {"# PRETTY_HOSTNAME=commented\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(prettyHostName(c.machineInfo), c.expected);

    // The pretty name wins over the plain host name, which is used only when there is no pretty
    // one.
    EXPECT_EQ(describe(hostReading("Ada's desk", "ada-laptop")), "Ada's desk");
    EXPECT_EQ(describe(hostReading(std::nullopt, "ada-laptop")), "ada-laptop");
    EXPECT_EQ(describe(hostReading("", "")), "failure:this computer has no name");
}

}  // namespace
}  // namespace tarn::builtin
