#include "cli/running_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "base/app_environment.h"
#include "cli/notify_client.h"
#include "cli/private_folder.h"

namespace tarn {
namespace {

using RunningCopyClock = std::chrono::steady_clock;

// Each try waits at most this long for the holder's answer.
constexpr double kRunningCopyAskSeconds = 5;
// Between tries while the holder's socket is not up yet.
constexpr auto kRunningCopyRetry = std::chrono::milliseconds(50);

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

Result<RunningCopyLock, std::string> RunningCopyLock::open(const std::filesystem::path& folder) {
    if (auto problem = makePrivateFolder(folder)) return fail(std::move(*problem));
    const std::filesystem::path path = folder / fileName;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(path.string() + " is not a file");
    }
    return RunningCopyLock(fd);
}

RunningCopyLock::~RunningCopyLock() {
    if (fd_ >= 0) ::close(fd_);
}

RunningCopyLock::RunningCopyLock(RunningCopyLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

RunningCopyLock& RunningCopyLock::operator=(RunningCopyLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool RunningCopyLock::take() {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

namespace RunningCopy {
namespace {

Outcome refusedBy(const NotifyChannel::Reply& answer) {
    return {.status = 1,
            .message = appDisplayName() + " is already running: " +
                       answer.message.value_or("it did not show its window")};
}

// A copy of a version from before the lock, still running after an update,
// serves the socket without holding it.
Outcome unlessServedWithoutLock(RunningCopyLock lock, const std::filesystem::path& socketPath,
                                const NotifyChannel::Request& request) {
    auto answer = NotifyClient::ask(request, socketPath.string(), kRunningCopyAskSeconds);
    if (answer) return answer->ok ? Outcome{.status = 0} : refusedBy(*answer);
    const NotifyClient::Failure& failure = answer.error();
    if (failure.kind == NotifyClient::Failure::Kind::notRunning ||
        (failure.kind == NotifyClient::Failure::Kind::failed && !failure.connected))
        return {.run = true, .lock = std::move(lock)};
    return {.status = 1,
            .message = appDisplayName() +
                       " is already running but did not show its window: " + failure.description()};
}

}  // namespace

Outcome claim(const std::filesystem::path& socketPath, const NotifyChannel::Request& request,
              double waitSeconds) {
    const std::string& name = appDisplayName();
    auto lock = RunningCopyLock::open(socketPath.parent_path());
    if (!lock)
        return {.run = true,
                .message = name + " cannot make sure that only one copy runs: " + lock.error()};
    const auto deadline =
        RunningCopyClock::now() + std::chrono::duration_cast<RunningCopyClock::duration>(
                                      std::chrono::duration<double>(waitSeconds));
    std::string lastFailure = "its socket did not come up";
    for (;;) {
        // Taken as well when the holder quit while this copy waited.
        if (lock->take()) return unlessServedWithoutLock(std::move(*lock), socketPath, request);
        const double left =
            std::chrono::duration<double>(deadline - RunningCopyClock::now()).count();
        if (left <= 0) break;
        auto answer =
            NotifyClient::ask(request, socketPath.string(), std::min(kRunningCopyAskSeconds, left));
        if (answer) {
            if (answer->ok) return {.status = 0};
            if (!answer->saysBusy()) return refusedBy(*answer);
            lastFailure = *answer->message;
        } else if (answer.error().kind != NotifyClient::Failure::Kind::notRunning) {
            lastFailure = answer.error().description();
        }
        std::this_thread::sleep_for(std::min<RunningCopyClock::duration>(
            kRunningCopyRetry, deadline - RunningCopyClock::now()));
    }
    // A second copy would fight the first for the device and the user's files.
    return {.status = 1,
            .message = name + " is already running but did not answer within " +
                       secondsText(waitSeconds) + " seconds (" + lastFailure +
                       "); this copy does not start"};
}

}  // namespace RunningCopy
}  // namespace tarn
