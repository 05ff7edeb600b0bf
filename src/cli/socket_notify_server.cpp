#include "cli/socket_notify_server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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

#include "cli/notify_client.h"

namespace tarn {
namespace {

using StartError = NotifyServer::StartError;

using Clock = std::chrono::steady_clock;

constexpr double kPingTimeout = 1;
// Clients beyond those served at once wait here rather than being refused
// (the kernel caps it at net.core.somaxconn).
constexpr int kBacklog = SOMAXCONN;
constexpr size_t kReadChunk = 4096;

const std::string& notARequest() {
    static const std::string line = NotifyChannel::encodeLine(NotifyChannel::Reply{
        .ok = false, .message = "not a request this version of Tarn understands"});
    return line;
}

Failure<StartError> startFailure(std::string text) {
    return fail(StartError{StartError::Kind::failed, std::move(text)});
}

// The folder is made 0700 and must be the user's own folder, not a link.
std::optional<std::string> secureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + folder.string() + ": " + std::strerror(errno);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return "cannot use " + folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(status.st_mode)) return folder.string() + " is not a folder";
    if (status.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
    if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return "cannot make " + folder.string() + " private: " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace

struct SocketNotifyServer::Shared {
    Handler handler;
    Clock::duration deadline{};
    std::mutex mutex;
    bool started = false;
    bool running = false;
    bool stopping = false;
    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::optional<ino_t> boundFile;
    std::thread server;
    // Replies the handler gave, by connection number, for the serving
    // thread to write.
    std::vector<std::pair<uint64_t, std::string>> replies;

    // Under the mutex, before stopping: the pipe is closed after it.
    void wake() const {
        const char byte = 0;
        [[maybe_unused]] auto written = ::write(wakeWrite, &byte, 1);
    }
};

// Owned by the serving thread alone.
struct SocketNotifyServer::Connection {
    enum class Stage { reading, handling, writing, done };
    uint64_t number = 0;
    int fd = -1;
    Stage stage = Stage::reading;
    std::string bytes;  // the request read so far, then the reply
    size_t written = 0;
    Clock::time_point deadline;
};

SocketNotifyServer::SocketNotifyServer(std::filesystem::path socketPath, Handler handler,
                                       double deadlineSeconds)
    : socketPath_(std::move(socketPath)), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    shared_->deadline =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds));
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

void SocketNotifyServer::serveLoop() {
    using Stage = Connection::Stage;
    Shared& shared = *shared_;
    const uid_t self = ::geteuid();
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    uint64_t nextNumber = 0;

    auto close = [](Connection& connection) {
        ::close(connection.fd);
        connection.stage = Stage::done;
    };
    auto writeSome = [&](Connection& connection) {
        while (connection.written < connection.bytes.size()) {
            const ssize_t n =
                ::send(connection.fd, connection.bytes.data() + connection.written,
                       connection.bytes.size() - connection.written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                connection.written += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
                break;
            }
        }
        close(connection);
    };
    auto answer = [&](Connection& connection, std::string bytes) {
        connection.stage = Stage::writing;
        connection.bytes = std::move(bytes);
        connection.written = 0;
        connection.deadline = Clock::now() + shared.deadline;
        writeSome(connection);
    };
    auto handle = [&](Connection& connection, std::string_view line) {
        auto request = NotifyChannel::decodeRequest(line);
        if (!request) return answer(connection, notARequest());
        connection.stage = Stage::handling;
        connection.bytes = std::string();  // lets a long line's buffer go
        shared.handler(std::move(*request),
                       [shared = shared_, number = connection.number](NotifyChannel::Reply reply) {
                           std::string bytes = NotifyChannel::encodeLine(reply);
                           std::lock_guard lock(shared->mutex);
                           if (shared->stopping) return;
                           shared->replies.emplace_back(number, std::move(bytes));
                           shared->wake();
                       });
    };
    auto readSome = [&](Connection& connection) {
        char buffer[kReadChunk];
        for (;;) {
            const ssize_t n = ::read(connection.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n < 0) return close(connection);
            // The end before a line feed is no request either.
            if (n == 0) return answer(connection, notARequest());
            const size_t before = connection.bytes.size();
            connection.bytes.append(buffer, static_cast<size_t>(n));
            if (const size_t end = connection.bytes.find('\n', before); end != std::string::npos) {
                const std::string line = connection.bytes.substr(0, end);
                return handle(connection, line);
            }
            if (connection.bytes.size() > NotifyChannel::maxLineBytes)
                return answer(connection, notARequest());
        }
    };
    auto accept = [&] {
        while (connections.size() < maxConnections) {
            const int fd =
                ::accept4(shared.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != self) {
                ::close(fd);
                continue;
            }
            connections.push_back({.number = nextNumber++,
                                   .fd = fd,
                                   .stage = Stage::reading,
                                   .bytes = {},
                                   .written = 0,
                                   .deadline = Clock::now() + shared.deadline});
        }
    };

    for (;;) {
        // A request that has not come whole in time gets its answer if it
        // can take it at once; a reply that has not left in time is dropped.
        const auto now = Clock::now();
        for (auto& connection : connections) {
            if (connection.deadline > now) continue;
            if (connection.stage == Stage::reading) {
                answer(connection, notARequest());
                if (connection.stage != Stage::done) close(connection);
            } else if (connection.stage == Stage::writing) {
                close(connection);
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.stage == Stage::done; });

        // While full, the listener is left out and clients wait in its backlog.
        const bool accepting = connections.size() < maxConnections;
        fds.assign({{shared.wakeRead, POLLIN, 0}, {accepting ? shared.listener : -1, POLLIN, 0}});
        std::optional<Clock::time_point> next;
        for (const auto& connection : connections) {
            const short events = connection.stage == Stage::reading   ? POLLIN
                                 : connection.stage == Stage::writing ? POLLOUT
                                                                      : 0;
            fds.push_back({connection.fd, events, 0});
            if (connection.stage != Stage::handling)
                next = std::min(next.value_or(connection.deadline), connection.deadline);
        }
        int timeout = -1;
        if (next) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
            timeout = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }

        if (fds[0].revents != 0) {
            char drained[64];
            while (::read(shared.wakeRead, drained, sizeof drained) > 0) {
            }
            std::vector<std::pair<uint64_t, std::string>> replies;
            {
                std::lock_guard lock(shared.mutex);
                if (shared.stopping) break;
                replies.swap(shared.replies);
            }
            for (auto& reply : replies) {
                auto waiting = std::find_if(connections.begin(), connections.end(), [&](auto& c) {
                    return c.number == reply.first && c.stage == Stage::handling;
                });
                if (waiting != connections.end()) answer(*waiting, std::move(reply.second));
            }
        }
        // Only those polled: replies above may have moved some on.
        for (size_t i = 0; i + 2 < fds.size(); ++i) {
            Connection& connection = connections[i];
            const short events = fds[i + 2].revents;
            if (events == 0) continue;
            if (connection.stage == Stage::reading) {
                readSome(connection);
            } else if (connection.stage == Stage::writing) {
                writeSome(connection);
            } else if (connection.stage == Stage::handling && (events & (POLLHUP | POLLERR))) {
                // The client gave up; its reply, when it comes, goes nowhere.
                close(connection);
            }
        }
        std::erase_if(connections, [](const Connection& c) { return c.stage == Stage::done; });
        if (accepting && (fds[1].revents & POLLIN)) accept();
    }
    // Stopping: what is still open is closed unanswered.
    for (auto& connection : connections)
        if (connection.stage != Stage::done) close(connection);
}

}  // namespace tarn
