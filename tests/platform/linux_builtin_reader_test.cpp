/*
 * Checks the readings of battery, CPU, memory and the like, first from made-up system files below
 * a temporary root, then from the machine itself. A reading is worked out on an executor and its
 * answer comes back through the scheduler, so a test has to run the scheduler's pending work
 * before it sees a result. The fixture's read() does that and describe() flattens the result to
 * one string to compare. The later tests cover what happens to readings that are cancelled or
 * outlive their reader.
 */
#include "platform/linux/linux_builtin_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "base/thread_pool.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

using Reading = Result<BuiltinReading, ScreenDataFetcher::Failure>;

// Makes the parent folders first, since an ofstream cannot create a file in a folder that does not
// exist.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class LinuxBuiltinReaderTest : public ::testing::Test {
protected:
    // Turns the asynchronous reading into a blocking call. The answer is delivered only while this
    // thread runs the scheduler, so the loop alternates between running it and a short sleep, for
    // 10 s at most.
    Reading read(LinuxBuiltinReader& reader, BuiltinSource source) {
        std::optional<Reading> result;
        auto handle = reader.read(source, [&](Reading r) { result = std::move(r); });
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!result && std::chrono::steady_clock::now() < end) {
            scheduler.runPending();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(result) << rawValue(source);
        // On a time-out the caller still gets a valid failure, so describe() gives "failure:no
        // answer" and the test goes on.
        return result ? std::move(*result) : fail(ScreenDataFetcher::Failure{"no answer"});
    }
    // Gives the main value followed by " name=value" for each sub-value, or "failure:" and the
    // message.
    static std::string describe(const Reading& reading) {
        if (!reading.ok()) return "failure:" + reading.error().message;
        std::string text = reading->main;
        for (const auto& [name, value] : reading->subValues) text += " " + name + "=" + value;
        return text;
    }

    ManualScheduler scheduler;
    ThreadPool pool;
    TempDir root;
};

TEST_F(LinuxBuiltinReaderTest, ReadsTheFilesBelowItsRoot) {
    LinuxBuiltinReader reader(scheduler, pool, root.path());
    // Nothing there yet.
    EXPECT_EQ(describe(read(reader, BuiltinSource::battery)),
              "failure:this computer has no battery");
    EXPECT_EQ(describe(read(reader, BuiltinSource::cpu)), "failure:could not read the CPU load");
    EXPECT_EQ(describe(read(reader, BuiltinSource::memory)), "failure:could not read memory use");

    auto supplies = root.path() / "sys/class/power_supply";
    // A mains supply beside the battery, which must not be taken for one.
    write(supplies / "AC/type", "Mains\n");
    write(supplies / "BAT0/type", "Battery\n");
    // 4000 of 5000 gives the 80 percent expected below.
    write(supplies / "BAT0/energy_now", "4000\n");
    write(supplies / "BAT0/energy_full", "5000\n");
    write(supplies / "BAT0/status", "Charging\n");
    write(root.path() / "proc/stat", "cpu  10 0 10 80 0 0 0 0 0 0\n");
    // 750 of 1000 kB are not available, which gives 75.
    write(root.path() / "proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 250 kB\n");
    // 90061.5 s is one day (86400 s), one hour (3600 s) and 61.5 s; the text expected below stops
    // at the hour.
    write(root.path() / "proc/uptime", "90061.50 1.00\n");
    // The double quotes belong to the file's syntax and are stripped, while the apostrophe inside
    // them stays.
    write(root.path() / "etc/machine-info", "PRETTY_HOSTNAME=\"Ada's desk\"\n");

    EXPECT_EQ(describe(read(reader, BuiltinSource::battery)), "80 charging=yes");
    auto started = std::chrono::steady_clock::now();
    // The counters do not move between the two samples.
    EXPECT_EQ(describe(read(reader, BuiltinSource::cpu)), "0");
    // Shows that the two samples really are taken some time apart.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
    EXPECT_EQ(describe(read(reader, BuiltinSource::memory)), "75");
    EXPECT_EQ(describe(read(reader, BuiltinSource::uptime)), "1d 1h");
    EXPECT_EQ(describe(read(reader, BuiltinSource::host)), "Ada's desk");
}

TEST_F(LinuxBuiltinReaderTest, EveryReadingOfThisMachine) {
    // Without a root the reader uses the machine's own files, so only the shape of each text can
    // be checked.
    LinuxBuiltinReader reader(scheduler, pool);
    const std::string number = "[0-9]+";
    struct Case {
        BuiltinSource source;
        std::string pattern;
    } cases[] = {
        {BuiltinSource::battery, "([0-9]+ charging=(yes|no))|failure:this computer has no battery"},
        {BuiltinSource::cpu, number},
        {BuiltinSource::memory, number},
        {BuiltinSource::disk, "[0-9][0-9.,]* [^ ]+ percent=[0-9]+"},
        {BuiltinSource::time, ".*[0-9].*"},
        {BuiltinSource::date, ".*[0-9].*"},
        {BuiltinSource::uptime, "[0-9]+[smhd].*"},
        {BuiltinSource::host, ".+"},
    };
    for (const auto& c : cases) {
        std::string text = describe(read(reader, c.source));
        // regex_match needs the whole text to fit, so an unexpected failure message does not pass
        // where a pattern asks for a number.
        EXPECT_TRUE(std::regex_match(text, std::regex(c.pattern)))
            << rawValue(c.source) << ": " << text;
        // U+202F is the narrow no-break space that some locales put in times and numbers.
        EXPECT_EQ(text.find("\u202F"), std::string::npos) << text;
    }
}

TEST_F(LinuxBuiltinReaderTest, CancelledOrAbandonedReadingsAreDropped) {
    write(root.path() / "proc/stat", "cpu  10 0 10 80 0 0 0 0 0 0\n");
    auto reader = std::make_unique<LinuxBuiltinReader>(scheduler, pool, root.path());
    bool called = false;
    // The CPU reading is used because it waits between its two samples, which leaves time to
    // cancel or abandon it.
    auto cancelled = reader->read(BuiltinSource::cpu, [&](Reading) { called = true; });
    cancelled.cancel();
    auto abandoned = reader->read(BuiltinSource::cpu, [&](Reading) { called = true; });
    auto started = std::chrono::steady_clock::now();
    // Cuts the cpu wait short and waits for the reading.
    reader.reset();
    // Less than the 250 ms a full CPU reading takes, so the wait between the samples must have
    // been interrupted.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
    // An answer that was already queued would be delivered here.
    scheduler.runPending();
    EXPECT_FALSE(called);
}

TEST_F(LinuxBuiltinReaderTest, ReadsOnTheGivenExecutor) {
    write(root.path() / "proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 250 kB\n");
    ManualExecutor executor;
    auto reader = std::make_unique<LinuxBuiltinReader>(scheduler, executor, root.path());
    std::optional<Reading> result;
    auto handle = reader->read(BuiltinSource::memory, [&](Reading r) { result = std::move(r); });
    // The work is only queued so far; nothing is read until the executor runs it.
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runAll();
    EXPECT_FALSE(result) << "told off the main thread";
    scheduler.runPending();
    ASSERT_TRUE(result);
    EXPECT_EQ(describe(*result), "75");

    // A reading the executor never ran is dropped with the reader.
    bool called = false;
    auto dropped = reader->read(BuiltinSource::memory, [&](Reading) { called = true; });
    reader.reset();
    // Work still queued runs only now, after the reader is gone, and must neither use the reader
    // nor give an answer.
    executor.runAll();
    scheduler.runPending();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tarn
