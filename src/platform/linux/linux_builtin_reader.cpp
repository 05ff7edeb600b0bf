/*
 * Takes single readings of the machine, such as battery, processor load or disk space, on a
 * background executor. Each read call queues one measure call, which gathers raw text or numbers
 * here and leaves parsing and wording to the builtin functions. Files are looked up below root,
 * while the clock and the host name from the system come from the running machine. The Workers
 * block is shared so that a cancel or the reader's destruction can wake a reading that is waiting
 * between two processor samples.
 */
#include "platform/linux/linux_builtin_reader.h"

#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "base/files.h"
#include "base/lifetime.h"
#include "screens/builtin_readings.h"

namespace tarn {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Held by shared pointer by the reader and by the cancel handles, so a handle can still be used
// after the reader has gone.
struct LinuxBuiltinReader::Workers {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
};

namespace {

using builtin::Reading;

std::optional<std::string> readText(const fs::path& file) {
    // Kernel files are small; anything else in their place is not read.
    auto text = files::readRegular(file, 65536);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

std::vector<builtin::PowerSupply> powerSupplies(const fs::path& folder) {
    std::vector<builtin::PowerSupply> supplies;
    std::error_code ec;
    // A machine without this folder sets ec and gives an empty list.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        builtin::PowerSupply supply{entry.path().filename().string(), {}};
        for (const char* name : {"type", "scope", "present", "status", "capacity", "energy_now",
                                 "energy_full", "charge_now", "charge_full"}) {
            // Supplies differ in what they offer, for instance energy or charge figures, so absent
            // attributes are left out rather than stored empty.
            if (auto text = readText(entry.path() / name)) supply.attributes[name] = *text;
        }
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

// The locale named for times, as the C library would pick it; "" leaves ICU's default.
std::string userTimeLocale() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to nothing counts as unset. With LC_ALL empty, LC_TIME "de_DE.UTF-8" and
        // LANG "en_US.UTF-8" the result is "de_DE.UTF-8".
        if (!value || !*value) continue;
        std::string name(value);
        // ICU has no locale called C; this is its name for the plain one, and "C.UTF-8" maps to it
        // as well.
        if (name == "C" || name == "POSIX" || name.starts_with("C.")) return "en_US_POSIX";
        return name;
    }
    return {};
}

std::string hostName() {
    char name[256] = {};
    // One byte is held back because a name cut to fit may come without its final zero.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Counts time spent suspended, as the kernel's uptime file does, so either source gives the same
// kind of figure.
double bootSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::optional<builtin::CpuTicks> cpuSample(const fs::path& root) {
    auto text = readText(root / "proc/stat");
    if (!text) return std::nullopt;
    return builtin::cpuTicks(*text);
}

// Waits up to `delay`, less when the reading is cancelled or the reader goes.
void pause(LinuxBuiltinReader::Workers& workers, const Lifetime& reading, Duration delay) {
    std::unique_lock lock(workers.mutex);
    // The condition is tested under the mutex before sleeping, so a stop or cancel that came
    // earlier ends the wait at once.
    workers.changed.wait_for(lock, delay, [&] { return workers.stopping || reading.expired(); });
}

Reading measure(BuiltinSource source, const fs::path& root, WallTime now,
                LinuxBuiltinReader::Workers& workers, const Lifetime& reading) {
    switch (source) {
        case BuiltinSource::battery:
            return builtin::batteryReading(
                builtin::battery(powerSupplies(root / "sys/class/power_supply")));
        case BuiltinSource::cpu: {
            auto first = cpuSample(root);
            // Without a first sample there is nothing to compare with, so the failure is passed on
            // without the wait.
            if (!first) return builtin::cpuReading(first, first);
            // The tick counters run from boot, so the current load shows only in the difference
            // between two samples.
            pause(workers, reading, 250ms);
            return builtin::cpuReading(first, cpuSample(root));
        }
        case BuiltinSource::memory:
            return builtin::memoryReading(readText(root / "proc/meminfo").value_or(""));
        case BuiltinSource::disk: {
            struct statvfs volume {};
            if (::statvfs(root.c_str(), &volume) != 0) return builtin::diskReading({});
            // The counts are in units of f_frsize: 1000000 blocks of 4096 bytes are 4096000000
            // bytes. Of the two free figures, f_bfree includes blocks reserved for the superuser
            // and f_bavail doesn't.
            const auto bytes = [&](uint64_t blocks) { return blocks * volume.f_frsize; };
            return builtin::diskReading(builtin::DiskSpace{.total = bytes(volume.f_blocks),
                                                           .free = bytes(volume.f_bfree),
                                                           .available = bytes(volume.f_bavail)},
                                        userTimeLocale());
        }
        case BuiltinSource::time:
            return BuiltinReading{builtin::timeText(now, {userTimeLocale(), ""}), {}};
        case BuiltinSource::date:
            return BuiltinReading{builtin::dateText(now, {userTimeLocale(), ""}), {}};
        case BuiltinSource::uptime: {
            auto text = readText(root / "proc/uptime");
            auto seconds = text ? builtin::uptimeSeconds(*text) : std::nullopt;
            // The boot clock fills in when the file is missing or can't be parsed.
            return BuiltinReading{builtin::uptimeText(seconds.value_or(bootSeconds())), {}};
        }
        case BuiltinSource::host: {
            auto info = readText(root / "etc/machine-info");
            return builtin::hostReading(info ? builtin::prettyHostName(*info) : std::nullopt,
                                        hostName());
        }
    }
    return fail(builtin::Failure{"unknown reading"});
}

}  // namespace

LinuxBuiltinReader::LinuxBuiltinReader(Scheduler& scheduler, BackgroundExecutor& executor,
                                       fs::path root)
    : scheduler_(scheduler),
      root_(std::move(root)),
      workers_(std::make_shared<Workers>()),
      readings_(executor, scheduler, BackgroundQueue::Order::concurrent) {}

LinuxBuiltinReader::~LinuxBuiltinReader() {
    // Cuts the cpu waits short; the queue then waits for the readings and drops their answers.
    std::lock_guard lock(workers_->mutex);
    // Set under the mutex, or a reading that has just tested the flag could miss the wake-up and
    // sleep its full time.
    workers_->stopping = true;
    workers_->changed.notify_all();
}

TaskHandle LinuxBuiltinReader::read(BuiltinSource source, Completion done) {
    // Ended by the answer or a cancel; the reading stops waiting when it ends.
    LifetimeGuard pending;
    readings_.run(
        [this, source, now = scheduler_.wallNow(), reading = pending.lifetime()] {
            return measure(source, root_, now, *workers_, reading);
        },
        [pending, done = std::move(done)](Reading result) {
            if (pending.end()) done(std::move(result));
        });
    return TaskHandle(pending.lifetime(), [pending, workers = workers_] {
        // Ended before the mutex is taken: a waiting reading then either sees the end when it
        // tests its condition or is already asleep and gets the wake-up.
        pending.end();
        std::lock_guard lock(workers->mutex);
        // Other readings may wait on the same condition; they wake too, find their own lifetime
        // intact and go on waiting.
        workers->changed.notify_all();
    });
}

}  // namespace tarn
