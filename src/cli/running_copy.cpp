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
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "base/app_environment.h"
#include "cli/notify_client.h"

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
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return fail("cannot " + std::string(ec ? "create " : "use ") + folder.string() + ": " +
                    (ec ? ec.message() : std::strerror(errno)));
    if (!S_ISDIR(status.st_mode)) return fail(folder.string() + " is not a folder");
    // Another user could take its lock away: a lock it held would stop this
    // user's app, and one it removed would let two copies run.
    if (status.st_uid != ::geteuid()) return fail(folder.string() + " belongs to another user");
    const std::filesystem::path path = folder / fileName;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fail("cannot open " + path.string() + ": " + std::strerror(errno));
    std::optional<std::string> problem;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        problem = path.string() + " is not a file";
    else if (status.st_uid != ::geteuid())
        problem = path.string() + " belongs to another user";
    if (problem) {
        ::close(fd);
        return fail(std::move(*problem));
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

void RunningCopyLock::release() {
    ::flock(fd_, LOCK_UN);
}

bool RunningCopyLock::sameFile(const RunningCopyLock& other) const {
    struct stat mine {
    }, theirs{};
    return ::fstat(fd_, &mine) == 0 && ::fstat(other.fd_, &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

void RunningCopyLock::recordSocket(const std::filesystem::path& socketPath) {
    // A start whose runtime folder differs finds this copy by it. Without it
    // that start would wait for an answer that cannot come.
    const std::string line = socketPath.string() + "\n";
    if (::ftruncate(fd_, 0) != 0) return;
    [[maybe_unused]] const auto written = ::pwrite(fd_, line.data(), line.size(), 0);
}

std::optional<std::filesystem::path> RunningCopyLock::recordedSocket() const {
    char text[4096];
    const ssize_t n = ::pread(fd_, text, sizeof text, 0);
    if (n <= 0) return std::nullopt;
    const std::string_view read(text, static_cast<size_t>(n));
    const auto end = read.find('\n');
    // Only a whole line: the holder may be writing it.
    if (end == std::string_view::npos || end == 0 || read[0] != '/') return std::nullopt;
    return std::filesystem::path(std::string(read.substr(0, end)));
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
Outcome unlessServedWithoutLock(std::vector<RunningCopyLock> locks,
                                const std::filesystem::path& socketPath,
                                const NotifyChannel::Request& request) {
    auto answer = NotifyClient::ask(request, socketPath.string(), kRunningCopyAskSeconds);
    if (answer) return answer->ok ? Outcome{.status = 0} : refusedBy(*answer);
    const NotifyClient::Failure& failure = answer.error();
    if (failure.kind == NotifyClient::Failure::Kind::notRunning ||
        (failure.kind == NotifyClient::Failure::Kind::failed && !failure.connected))
        return {.run = true, .locks = std::move(locks)};
    return {.status = 1,
            .message = appDisplayName() +
                       " is already running but did not show its window: " + failure.description()};
}

// All of them, or none: the one another copy holds.
RunningCopyLock* takeAll(std::vector<RunningCopyLock>& locks) {
    for (size_t i = 0; i < locks.size(); ++i) {
        if (locks[i].take()) continue;
        for (size_t taken = 0; taken < i; ++taken) locks[taken].release();
        return &locks[i];
    }
    return nullptr;
}

}  // namespace

Outcome claim(const std::filesystem::path& socketPath,
              const std::vector<std::filesystem::path>& lockFolders,
              const NotifyChannel::Request& request, double waitSeconds) {
    const std::string& name = appDisplayName();
    std::vector<RunningCopyLock> locks;
    for (const auto& folder : lockFolders) {
        auto lock = RunningCopyLock::open(folder);
        // Running without it could let two copies write the same files.
        if (!lock)
            return {
                .status = 1,
                .message = name + " does not start, as it cannot lock its files: " + lock.error()};
        // One file locked twice by this process would be held against itself.
        if (std::none_of(locks.begin(), locks.end(),
                         [&](const RunningCopyLock& taken) { return taken.sameFile(*lock); }))
            locks.push_back(std::move(*lock));
    }
    const auto deadline =
        RunningCopyClock::now() + std::chrono::duration_cast<RunningCopyClock::duration>(
                                      std::chrono::duration<double>(waitSeconds));
    std::string lastFailure = "its socket did not come up";
    for (;;) {
        // Taken as well when the holder quit while this copy waited.
        const RunningCopyLock* held = takeAll(locks);
        if (!held) {
            for (auto& lock : locks) lock.recordSocket(socketPath);
            return unlessServedWithoutLock(std::move(locks), socketPath, request);
        }
        const double left =
            std::chrono::duration<double>(deadline - RunningCopyClock::now()).count();
        if (left <= 0) break;
        const auto holderSocket = held->recordedSocket().value_or(socketPath);
        auto answer = NotifyClient::ask(request, holderSocket.string(),
                                        std::min(kRunningCopyAskSeconds, left));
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
