#pragma once
// Which of the copies of the app started in one session runs: the one that
// holds the lock file beside the command-line socket. It is taken before any
// of the user's files is read and held while the process lives, so two starts
// within a moment of each other never both load and write those files. A copy
// that finds it held asks the holder over the socket to show its window,
// waiting while the holder is still starting, and ends.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "cli/notify_channel.h"

namespace tarn {

// An exclusive lock (flock) on "tarn.lock" in a private folder. Its
// descriptor is closed on exec, so programs the app starts do not hold it on.
class RunningCopyLock {
public:
    static constexpr const char* fileName = "tarn.lock";

    // The folder is made private first (makePrivateFolder); the error says
    // why the lock cannot be had.
    static Result<RunningCopyLock, std::string> open(const std::filesystem::path& folder);
    ~RunningCopyLock();
    RunningCopyLock(RunningCopyLock&& other) noexcept;
    RunningCopyLock& operator=(RunningCopyLock&& other) noexcept;

    // Takes it without waiting: true once this holds it, false while another
    // open lock (in this process or another) does.
    bool take();

private:
    explicit RunningCopyLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

namespace RunningCopy {

struct Outcome {
    // True: this copy runs, holding the lock when there is one.
    bool run = false;
    std::optional<RunningCopyLock> lock = {};
    // The exit status of a copy that does not run.
    int status = 0;
    // For standard error; empty when there is nothing to say.
    std::string message = {};
};

// Takes the lock in the socket's folder, or else sends request to the copy
// holding it, trying again while nothing answers for up to waitSeconds; when
// the holder quits meanwhile, this copy takes the lock and runs. With the
// lock taken, a copy of an earlier version that serves the socket without it
// is asked once, and this copy ends when it is there. A folder that cannot be
// made private leaves no way to tell: the copy runs, with a message saying so.
Outcome claim(const std::filesystem::path& socketPath, const NotifyChannel::Request& request,
              double waitSeconds);

}  // namespace RunningCopy
}  // namespace tarn
