#pragma once
// Which of the copies of the app started on the same files runs: the one that
// holds the lock files beside those files (in the data folder, and in the
// settings folder where that is another). They are taken before any of the
// user's files is read and held while the process lives, so two starts within
// a moment of each other never both load and write those files, whatever
// session or runtime folder each comes from. A copy that finds one held asks
// the holder over the socket the holder wrote into it to show its window,
// waiting while the holder is still starting, and ends.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/notify_channel.h"

namespace tarn {

// An exclusive lock (flock) on "tarn.lock" in a folder of the user's. Its
// descriptor is closed on exec, so programs the app starts do not hold it on.
class RunningCopyLock {
public:
    static constexpr const char* fileName = "tarn.lock";

    // Creates the folder when missing. The error says why the lock cannot be
    // had: the folder or the lock file is another user's, the lock file is no
    // regular file (a FIFO, a folder, a link), or cannot be made.
    static Result<RunningCopyLock, std::string> open(const std::filesystem::path& folder);
    ~RunningCopyLock();
    RunningCopyLock(RunningCopyLock&& other) noexcept;
    RunningCopyLock& operator=(RunningCopyLock&& other) noexcept;

    // Takes it without waiting: true once this holds it, false while another
    // open lock (in this process or another) does.
    bool take();
    void release();
    // Whether both open the same file.
    bool sameFile(const RunningCopyLock& other) const;
    // The holder writes where it serves requests; a later start reads it.
    void recordSocket(const std::filesystem::path& socketPath);
    std::optional<std::filesystem::path> recordedSocket() const;

private:
    explicit RunningCopyLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

namespace RunningCopy {

struct Outcome {
    // True: this copy runs, holding the locks.
    bool run = false;
    std::vector<RunningCopyLock> locks = {};
    // The exit status of a copy that does not run.
    int status = 0;
    // For standard error; empty when there is nothing to say.
    std::string message = {};
};

// Takes the locks in lockFolders (one lock for folders that share it), or
// else sends request to the copy holding one, at the socket it recorded there
// (socketPath before it recorded one), trying again while nothing answers for
// up to waitSeconds; when the holder quits meanwhile, this copy takes the
// locks and runs. With the locks taken, a copy of an earlier version that
// serves socketPath without them is asked once, and this copy ends when it is
// there. Where a lock cannot be had at all, the copy does not start: two
// copies could then write the same files.
Outcome claim(const std::filesystem::path& socketPath,
              const std::vector<std::filesystem::path>& lockFolders,
              const NotifyChannel::Request& request, double waitSeconds);

}  // namespace RunningCopy
}  // namespace tarn
