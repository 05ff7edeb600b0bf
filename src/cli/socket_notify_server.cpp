#include "cli/socket_notify_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "cli/notify_client.h"
#include "cli/notify_server_state.h"
#include "cli/private_folder.h"

namespace tarn {
namespace {

using StartError = NotifyServer::StartError;

using ServeClock = std::chrono::steady_clock;

constexpr double kPingTimeout = 1;
// Clients that find every place taken by one being served wait here rather
// than being refused (the kernel caps it at net.core.somaxconn).
constexpr int kBacklog = SOMAXCONN;
// How long accepting rests when the process has no descriptor to spare, and
// serving when waiting for its clients failed.
constexpr auto kPause = std::chrono::milliseconds(100);
// Failures of that wait in a row, about 2 s of them, after which serving ends.
constexpr int kMostWaitFailures = 20;

const Logger kLog("notify");

Failure<StartError> startFailure(std::string text) {
    return fail(StartError{StartError::Kind::failed, std::move(text)});
}

// Half the descriptors the process may open, leaving the rest to the app.
size_t descriptorShare() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur / 2);
}

bool hungUp(int fd) {
    pollfd state{fd, 0, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0;
}

bool outOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

class SocketIo final : public ConnectionIo {
public:
    ssize_t read(int fd, char* buffer, size_t size) override {
        return retried([&] { return ::read(fd, buffer, size); });
    }
    ssize_t send(int fd, const char* bytes, size_t size) override {
        return retried([&] { return ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT); });
    }
    bool hungUp(int fd) override { return tarn::hungUp(fd); }
    void close(int fd) override { ::close(fd); }

private:
    template <class Call>
    static ssize_t retried(Call call) {
        for (;;) {
            const ssize_t n = call();
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? wouldBlock : failed;
        }
    }
};

}  // namespace

struct SocketNotifyServer::Shared {
    Handler handler;
    Limits limits;
    PollFunction poll;
    SocketIo io;
    std::mutex mutex;
    bool started = false;
    bool running = false;
    bool stopping = false;
    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::optional<ino_t> boundFile;
    std::thread server;
    // From the handler's threads, by connection number, for the serving
    // thread: the replies to write, and the requests now waiting at the app.
    std::vector<std::pair<uint64_t, std::string>> replies;
    std::vector<uint64_t> waitingAtApp;

    // Under the mutex, before stopping: the pipe is closed after it.
    void wake() const {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write(wakeWrite, &byte, 1);
    }
};

SocketNotifyServer::SocketNotifyServer(std::filesystem::path socketPath, Handler handler,
                                       Limits limits, PollFunction poll)
    : socketPath_(std::move(socketPath)), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    shared_->limits = limits;
    shared_->poll = std::move(poll);
}

SocketNotifyServer::~SocketNotifyServer() {
    stop();
}

Result<Unit, StartError> SocketNotifyServer::start() {
    const std::string path = socketPath_.string();
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->started) return startFailure("the server was started before");
        shared_->started = true;
    }
    sockaddr_un address;
    if (!NotifyChannel::makeAddress(path, address))
        return startFailure("the socket path is longer than a Unix socket allows: " + path);
    if (auto problem = makePrivateFolder(socketPath_.parent_path())) return startFailure(*problem);

    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid())
            return startFailure(path + " is not this user's socket; it is left alone");
        auto ping =
            NotifyClient::send({.command = "ping", .text = "", .seconds = 1}, path, kPingTimeout);
        if (ping) return fail(StartError{StartError::Kind::alreadyServed, {}});
        const auto& failure = ping.error();
        if (failure.kind == NotifyClient::Failure::Kind::notRunning) {
            ::unlink(path.c_str());
        } else if (failure.kind == NotifyClient::Failure::Kind::timedOut || failure.connected) {
            // Something live holds it, busy or speaking another version.
            return fail(StartError{StartError::Kind::alreadyServed, {}});
        } else {
            return startFailure(failure.text);
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return startFailure(std::strerror(errno));
    auto giveUp = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        return startFailure(std::strerror(error));
    };
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        // The file at the path, if any, is not ours.
        return startFailure(std::strerror(error));
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) return giveUp(errno);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return giveUp(errno);

    struct stat bound {};
    std::lock_guard lock(shared_->mutex);
    if (::stat(path.c_str(), &bound) == 0) shared_->boundFile = bound.st_ino;
    shared_->listener = fd;
    shared_->wakeRead = wake[0];
    shared_->wakeWrite = wake[1];
    shared_->running = true;
    shared_->server = std::thread([this] { serveLoop(); });
    return Unit{};
}

void SocketNotifyServer::stop() {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->running) return;
    shared_->running = false;
    shared_->stopping = true;
    const auto boundFile = shared_->boundFile;
    shared_->boundFile.reset();
    shared_->wake();
    lock.unlock();

    shared_->server.join();
    for (int* fd : {&shared_->listener, &shared_->wakeRead, &shared_->wakeWrite}) {
        ::close(*fd);
        *fd = -1;
    }

    // Another copy may have replaced the file since; that one stays.
    struct stat status {};
    if (boundFile && ::stat(socketPath_.c_str(), &status) == 0 && status.st_ino == *boundFile)
        ::unlink(socketPath_.c_str());
}

// The serving thread: it waits on every connection at once, takes the
// steps of the state, and hands requests to the handler.
class SocketNotifyServer::Loop {
public:
    Loop(std::shared_ptr<Shared> shared, NotifyServerState::Limits limits)
        : shared_(std::move(shared)), state_(limits, shared_->io) {}

    void run() {
        while (serveOnce()) {
        }
        // Stopping: what is still open is closed unanswered.
        state_.closeAll();
    }

private:
    // One wait for events and the steps they call for; false once serving ends.
    bool serveOnce() {
        auto now = ServeClock::now();
        state_.cut(now);
        handOver(now);
        state_.beginRound();
        // The listener is left out while no place can be had, or while
        // accepting rests for want of descriptors.
        const bool accepting = now >= pausedUntil_ && state_.hasRoom();
        const auto watches = state_.watches();
        fds_.assign(
            {{shared_->wakeRead, POLLIN, 0}, {accepting ? shared_->listener : -1, POLLIN, 0}});
        for (const auto& watch : watches)
            fds_.push_back(
                {watch.fd,
                 static_cast<short>(watch.wait == NotifyServerState::Wait::read    ? POLLIN
                                    : watch.wait == NotifyServerState::Wait::write ? POLLOUT
                                                                                   : 0),
                 0});
        if (shared_->poll(fds_.data(), fds_.size(), timeout(now)) < 0) return waitFailed(errno);
        if (failures_ > 0) {
            kLog.info("serving `tarn` again after " + std::to_string(failures_) + " failed waits");
            failures_ = 0;
        }
        now = ServeClock::now();
        if (fds_[0].revents != 0 && !takeMessages(now)) return false;
        for (size_t i = 0; i < watches.size(); ++i) {
            const short events = fds_[i + 2].revents;
            if (events == 0) continue;
            const auto& watch = watches[i];
            if (watch.wait == NotifyServerState::Wait::read)
                state_.read(watch.connection, now);
            else if (watch.wait == NotifyServerState::Wait::write)
                state_.write(watch.connection);
            else if (events & (POLLHUP | POLLERR))
                // The client gave up; a reply, when it comes, goes nowhere.
                state_.hungUp(watch.connection);
        }
        if (accepting && (fds_[1].revents & POLLIN)) acceptSome(now);
        return true;
    }

    int timeout(ServeClock::time_point now) const {
        std::optional<ServeClock::time_point> next = state_.nextDeadline();
        if (now < pausedUntil_) next = std::min(next.value_or(pausedUntil_), pausedUntil_);
        if (!next) return -1;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
    }

    // A wait that fails is logged and tried again after a pause; when it
    // keeps failing, serving ends and the listener is closed, so that `tarn`
    // says Tarn is not running rather than waiting for an answer.
    bool waitFailed(int error) {
        if (error == EINTR) return true;
        if (failures_++ == 0)
            kLog.error(std::string("waiting for `tarn` clients failed: ") + std::strerror(error) +
                       "; trying again");
        if (failures_ < kMostWaitFailures) {
            std::this_thread::sleep_for(kPause);
            return true;
        }
        state_.closeAll();
        {
            std::lock_guard lock(shared_->mutex);
            ::close(shared_->listener);
            shared_->listener = -1;
        }
        // Said once the listener is gone, so whoever reads it finds it gone.
        kLog.error("waiting for `tarn` clients keeps failing; Tarn stops serving them");
        return false;
    }

    // Replies and requests gone to wait at the app, from the handler's threads.
    bool takeMessages(ServeClock::time_point now) {
        char drained[64];
        while (::read(shared_->wakeRead, drained, sizeof drained) > 0) {
        }
        std::vector<std::pair<uint64_t, std::string>> replies;
        std::vector<uint64_t> waiting;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopping) return false;
            replies.swap(shared_->replies);
            waiting.swap(shared_->waitingAtApp);
        }
        for (uint64_t connection : waiting) state_.waitsAtApp(connection);
        for (auto& [connection, reply] : replies) state_.answer(connection, std::move(reply), now);
        return true;
    }

    void handOver(ServeClock::time_point now) {
        for (auto& one : state_.handOver(now)) {
            const uint64_t number = one.connection;
            auto reply = [shared = shared_, number](NotifyChannel::Reply reply) {
                std::string bytes = NotifyChannel::encodeLine(reply);
                std::lock_guard lock(shared->mutex);
                if (shared->stopping) return;
                shared->replies.emplace_back(number, std::move(bytes));
                shared->wake();
            };
            Client client{
                .process = one.client,
                .gone = [shared = shared_, presence = one.presence] { return presence->gone(); },
                .waits =
                    [shared = shared_, number] {
                        std::lock_guard lock(shared->mutex);
                        if (shared->stopping) return;
                        shared->waitingAtApp.push_back(number);
                        shared->wake();
                    },
            };
            shared_->handler(std::move(one.request), std::move(reply), std::move(client));
        }
    }

    // Accepting reports a lack of descriptors whether or not anyone waits.
    bool someoneWaits() const {
        pollfd listener{shared_->listener, POLLIN, 0};
        return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0;
    }

    void acceptSome(ServeClock::time_point now) {
        while (state_.hasRoom()) {
            const int fd =
                ::accept4(shared_->listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (outOfDescriptors(errno) && someoneWaits()) {
                    // An idle connection gives its own up, or accepting rests,
                    // as the listener would wake it again at once.
                    if (state_.letOneGo(now)) continue;
                    pausedUntil_ = now + kPause;
                }
                return;
            }
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != self_) {
                ::close(fd);
                continue;
            }
            state_.accept(fd, peer.pid, now);
        }
    }

    std::shared_ptr<Shared> shared_;
    NotifyServerState state_;
    const uid_t self_ = ::geteuid();
    std::vector<pollfd> fds_;
    ServeClock::time_point pausedUntil_{};
    int failures_ = 0;
};

void SocketNotifyServer::serveLoop() {
    const Limits& limits = shared_->limits;
    const size_t maxHeld = std::max<size_t>(1, std::min(limits.maxHeld, descriptorShare()));
    Loop loop(shared_, {.deadline = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(limits.deadlineSeconds)),
                        .maxHeld = maxHeld,
                        .maxBufferedBytes = limits.maxBufferedBytes,
                        // Some places are always left to let go, so a newcomer is never
                        // shut out by requests at work.
                        .maxAtWork = std::clamp<size_t>(limits.maxAtWork, 1,
                                                        std::max<size_t>(1, maxHeld / 2)),
                        .remembered = std::max<size_t>(4096, 4 * maxHeld)});
    loop.run();
}

}  // namespace tarn
