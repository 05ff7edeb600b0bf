#pragma once
// The built-in readings of this machine: battery from the power-supply class
// folder, processor load from two samples of /proc/stat 250 ms apart, memory
// from /proc/meminfo, the free space of "/" from statvfs, uptime from
// /proc/uptime, the time and the date in the user's locale, and the pretty
// host name (else the host name). Each reading runs on the background
// executor; the result comes back on the main thread. Destroying the reader
// cuts the cpu wait short and waits for the readings still running.
#include <filesystem>
#include <memory>

#include "base/background_executor.h"
#include "screens/screen_data_fetcher.h"

namespace tarn {

class LinuxBuiltinReader : public BuiltinReader {
public:
    // Files are read below `root` (sys/class/power_supply, proc/stat, ...), and
    // the disk is that of `root`; tests give a folder of their own.
    LinuxBuiltinReader(Scheduler& scheduler, BackgroundExecutor& executor,
                       std::filesystem::path root = "/");
    ~LinuxBuiltinReader() override;
    LinuxBuiltinReader(const LinuxBuiltinReader&) = delete;
    LinuxBuiltinReader& operator=(const LinuxBuiltinReader&) = delete;

    TaskHandle read(BuiltinSource source, Completion done) override;

    struct Workers;

private:
    Scheduler& scheduler_;
    std::filesystem::path root_;
    // Shared with the handles, whose cancel may come after the reader went.
    std::shared_ptr<Workers> workers_;
    // Last, so it goes first: it waits for the readings still running.
    BackgroundQueue readings_;
};

}  // namespace tarn
