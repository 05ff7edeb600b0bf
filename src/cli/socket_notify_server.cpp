#include "cli/socket_notify_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "cli/notify_client.h"

namespace tarn {
namespace {

using StartError = NotifyServer::StartError;

constexpr double kConnectionTimeout = 2;
constexpr double kPingTimeout = 1;
constexpr int kBacklog = 8;

Failure<StartError> startFailure(std::string text) {
    return fail(StartError{StartError::Kind::failed, std::move(text)});
}

std::string systemText(int error) {
    return std::strerror(error);
}

// The folder is made 0700 and must be the user's own folder, not a link.
std::optional<std::string> secureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + folder.string() + ": " + systemText(errno);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return "cannot use " + folder.string() + ": " + systemText(errno);
    if (!S_ISDIR(status.st_mode)) return folder.string() + " is not a folder";
    if (status.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return "cannot make " + folder.string() + " private: " + systemText(errno);
    return std::nullopt;
}

}  // namespace

struct SocketNotifyServer::Shared {
    Handler handler;
    std::mutex mutex;
    // Wakes workers for a queued connection, a reply or the stop.
    std::condition_variable wake;
    bool started = false;
    bool running = false;
    bool stopping = false;
    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::optional<ino_t> boundFile;
    std::thread acceptor;
    std::vector<std::thread> workers;
    size_t idleWorkers = 0;
    std::deque<int> queued;
    // Accepted and not yet closed; closed only under the mutex, so stop()
    // can shut them down without racing a reuse of the number.
    std::set<int> open;
};

SocketNotifyServer::SocketNotifyServer(std::filesystem::path socketPath, Handler handler)
    : socketPath_(std::move(socketPath)), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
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
    if (auto problem = secureFolder(socketPath_.parent_path())) return startFailure(*problem);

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

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return startFailure(systemText(errno));
    auto giveUp = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        return startFailure(systemText(error));
    };
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        // The file at the path, if any, is not ours.
        return startFailure(systemText(error));
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) return giveUp(errno);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) return giveUp(errno);

    struct stat bound {};
    std::lock_guard lock(shared_->mutex);
    if (::stat(path.c_str(), &bound) == 0) shared_->boundFile = bound.st_ino;
    shared_->listener = fd;
    shared_->wakeRead = wake[0];
    shared_->wakeWrite = wake[1];
    shared_->running = true;
    shared_->acceptor = std::thread([this] { acceptLoop(); });
    return Unit{};
}

void SocketNotifyServer::stop() {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->running) return;
    shared_->running = false;
    shared_->stopping = true;
    const auto boundFile = shared_->boundFile;
    shared_->boundFile.reset();
    for (int fd : shared_->open) ::shutdown(fd, SHUT_RDWR);
    shared_->wake.notify_all();
    const char byte = 0;
    [[maybe_unused]] auto written = ::write(shared_->wakeWrite, &byte, 1);
    lock.unlock();

    // Only the acceptor adds workers, so after it the list stays put.
    shared_->acceptor.join();
    for (auto& worker : shared_->workers) worker.join();
    shared_->workers.clear();
    for (int* fd : {&shared_->listener, &shared_->wakeRead, &shared_->wakeWrite}) {
        ::close(*fd);
        *fd = -1;
    }

    // Another copy may have replaced the file since; that one stays.
    struct stat status {};
    if (boundFile && ::stat(socketPath_.c_str(), &status) == 0 && status.st_ino == *boundFile)
        ::unlink(socketPath_.c_str());
}

void SocketNotifyServer::acceptLoop() {
    Shared& shared = *shared_;
    const uid_t self = ::geteuid();
    for (;;) {
        pollfd fds[2] = {{shared.listener, POLLIN, 0}, {shared.wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(shared.listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;

        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != self) {
            ::close(fd);
            continue;
        }
        NotifyChannel::setTimeouts(fd, kConnectionTimeout);

        std::lock_guard lock(shared.mutex);
        if (shared.stopping || shared.open.size() >= maxConnections) {
            ::close(fd);
            continue;
        }
        shared.open.insert(fd);
        shared.queued.push_back(fd);
        if (shared.idleWorkers < shared.queued.size() && shared.workers.size() < maxConnections)
            shared.workers.emplace_back([this] { serveLoop(); });
        shared.wake.notify_all();
    }
}

void SocketNotifyServer::serveLoop() {
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        ++shared.idleWorkers;
        shared.wake.wait(lock, [&] { return shared.stopping || !shared.queued.empty(); });
        --shared.idleWorkers;
        if (shared.stopping) {
            // Connections still queued are closed unanswered.
            for (int fd : shared.queued) {
                shared.open.erase(fd);
                ::close(fd);
            }
            shared.queued.clear();
            return;
        }
        const int fd = shared.queued.front();
        shared.queued.pop_front();
        lock.unlock();
        serve(fd);
        lock.lock();
        shared.open.erase(fd);
        ::close(fd);
    }
}

void SocketNotifyServer::serve(int fd) {
    auto line = NotifyChannel::readLine(fd);
    auto request = line ? NotifyChannel::decodeRequest(*line) : std::nullopt;
    if (!request) {
        NotifyChannel::writeAll(
            NotifyChannel::encodeLine(NotifyChannel::Reply{
                .ok = false, .message = "not a request this version of Tarn understands"}),
            fd);
        return;
    }

    auto slot = std::make_shared<std::optional<NotifyChannel::Reply>>();
    std::shared_ptr<Shared> shared = shared_;
    shared->handler(std::move(*request), [shared, slot](NotifyChannel::Reply reply) {
        std::lock_guard lock(shared->mutex);
        if (!*slot) *slot = std::move(reply);
        shared->wake.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->wake.wait(lock, [&] { return shared->stopping || slot->has_value(); });
    if (!slot->has_value()) return;
    const std::string bytes = NotifyChannel::encodeLine(**slot);
    lock.unlock();
    NotifyChannel::writeAll(bytes, fd);
}

}  // namespace tarn
