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
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/notify_client.h"
#include "cli/private_folder.h"

namespace tarn {
namespace {

using StartError = NotifyServer::StartError;

using Clock = std::chrono::steady_clock;

constexpr double kPingTimeout = 1;
// Clients that find every place taken by one being served wait here rather
// than being refused (the kernel caps it at net.core.somaxconn).
constexpr int kBacklog = SOMAXCONN;
constexpr size_t kReadChunk = 4096;
// How long accepting rests when the process has no descriptor to spare.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

const std::string& notARequest() {
    static const std::string line = NotifyChannel::encodeLine(
        NotifyChannel::Reply::failure("not a request this version of Tarn understands"));
    return line;
}

const std::string& busy() {
    static const std::string line = NotifyChannel::encodeLine(NotifyChannel::Reply::busy());
    return line;
}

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

}  // namespace

struct SocketNotifyServer::Shared {
    Handler handler;
    Limits limits;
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

// A connection whose request the handler has: whether its client is still
// there, asked from any thread. The descriptor is closed under the lock, so
// a number reused meanwhile is never looked at.
struct SocketNotifyServer::Presence {
    std::mutex mutex;
    int fd = -1;
    bool closed = false;

    bool gone() {
        std::lock_guard lock(mutex);
        return closed || hungUp(fd);
    }
    void close() {
        std::lock_guard lock(mutex);
        ::close(fd);
        closed = true;
    }
};

// Owned by the serving thread alone.
struct SocketNotifyServer::Connection {
    // queued: read whole, waiting for its turn at the handler.
    enum class Stage { reading, queued, handling, writing, done };
    uint64_t number = 0;
    int fd = -1;
    pid_t client = 0;      // the peer's process
    uint64_t arrival = 0;  // of the request read whole, for its turn
    Stage stage = Stage::reading;
    std::string bytes;  // the request read so far, then the reply
    size_t written = 0;
    Clock::time_point deadline;
    std::shared_ptr<Presence> presence;  // from handing on the request

    // Nothing of it is being served yet, so it may make room for another.
    bool idle() const { return stage == Stage::reading || stage == Stage::queued; }
    // The handler's time is its own; every other stage has a deadline.
    bool timed() const { return stage != Stage::handling && stage != Stage::done; }
};

SocketNotifyServer::SocketNotifyServer(std::filesystem::path socketPath, Handler handler,
                                       Limits limits)
    : socketPath_(std::move(socketPath)), shared_(std::make_shared<Shared>()) {
    shared_->handler = std::move(handler);
    shared_->limits = limits;
    shared_->deadline = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(limits.deadlineSeconds));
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

void SocketNotifyServer::serveLoop() {
    using Stage = Connection::Stage;
    Shared& shared = *shared_;
    const Limits& limits = shared.limits;
    const uid_t self = ::geteuid();
    const size_t maxHeld = std::max<size_t>(1, std::min(limits.maxHeld, descriptorShare()));
    // Some places are always left to let go, so a newcomer is never shut out
    // by requests at work.
    const size_t maxAtWork =
        std::clamp<size_t>(limits.maxAtWork, 1, std::max<size_t>(1, maxHeld / 2));
    // Places at the handler kept for processes with none there: one client
    // waiting on a silent device cannot take them all.
    const size_t keptAtWork = maxAtWork / 4;
    // In the order accepted, so the first idle one of a process is its oldest.
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    struct ClientProcess {
        size_t held = 0;
        size_t atWork = 0;
        uint64_t lastTurn = 0;  // when one of its requests last went to the handler; 0: never
    };
    std::unordered_map<pid_t, ClientProcess> clients;
    size_t atWork = 0;  // requests at the handler
    size_t held = 0;
    size_t queued = 0;
    size_t buffered = 0;  // request bytes of idle connections
    uint64_t nextNumber = 0;
    uint64_t nextArrival = 1;
    uint64_t nextTurn = 1;
    Clock::time_point pausedUntil{};

    // Before a connection leaves its stage: what the stage counted goes.
    auto forget = [&](Connection& connection) {
        if (connection.idle()) buffered -= connection.bytes.size();
        if (connection.stage == Stage::queued) --queued;
        if (connection.stage == Stage::handling) {
            --atWork;
            --clients[connection.client].atWork;
        }
    };
    auto close = [&](Connection& connection) {
        forget(connection);
        if (connection.presence)
            connection.presence->close();
        else
            ::close(connection.fd);
        connection.stage = Stage::done;
        --held;
        if (--clients[connection.client].held == 0) clients.erase(connection.client);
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
        forget(connection);
        connection.stage = Stage::writing;
        connection.bytes = std::move(bytes);
        connection.written = 0;
        connection.deadline = Clock::now() + shared.deadline;
        writeSome(connection);
    };
    // One not yet handed on is told why it goes; it goes whether or not it
    // took that at once.
    auto cut = [&](Connection& connection, const std::string& why) {
        if (connection.idle()) answer(connection, why);
        if (connection.stage != Stage::done) close(connection);
    };
    // Its place is wanted: nothing of it was done, so it may come again.
    auto letGo = [&](Connection& connection) { cut(connection, busy()); };
    // The request line is in bytes: it waits its turn at the handler, at
    // most the deadline again.
    auto queue = [&](Connection& connection) {
        connection.stage = Stage::queued;
        connection.arrival = nextArrival++;
        connection.deadline = Clock::now() + shared.deadline;
        ++queued;
    };
    auto handle = [&](Connection& connection) {
        // Its client is gone: nobody would hear how the work went.
        if (hungUp(connection.fd)) return close(connection);
        auto request = NotifyChannel::decodeRequest(connection.bytes);
        if (!request) return answer(connection, notARequest());
        forget(connection);
        ++atWork;
        ClientProcess& client = clients[connection.client];
        ++client.atWork;
        client.lastTurn = nextTurn++;
        connection.stage = Stage::handling;
        connection.bytes = std::string();  // lets a long line's buffer go
        connection.presence = std::make_shared<Presence>();
        connection.presence->fd = connection.fd;
        shared.handler(
            std::move(*request),
            [shared = shared_, number = connection.number](NotifyChannel::Reply reply) {
                std::string bytes = NotifyChannel::encodeLine(reply);
                std::lock_guard lock(shared->mutex);
                if (shared->stopping) return;
                shared->replies.emplace_back(number, std::move(bytes));
                shared->wake();
            },
            [presence = connection.presence] { return presence->gone(); });
    };
    // Hands waiting requests over while places at the handler are free. A
    // process has its requests handed over in the order they came. Between
    // processes, the one with fewest at the handler goes first, then the one
    // whose turn is longest ago, then the one that asked last (among many
    // one-request processes, the newcomer). While others wait, a process
    // holds at most its share of the places, and the last few go only to
    // processes with none there.
    struct WaitingProcess {
        pid_t pid = 0;
        std::vector<size_t> requests;  // indexes into connections, by arrival
        size_t nextRequest = 0;
        uint64_t lastArrival = 0;
    };
    std::vector<WaitingProcess> waiting;
    std::unordered_map<pid_t, size_t> waitingAt;
    auto dispatch = [&] {
        if (queued == 0 || atWork >= maxAtWork) return;
        waiting.clear();
        waitingAt.clear();
        for (size_t i = 0; i < connections.size(); ++i) {
            const Connection& connection = connections[i];
            if (connection.stage != Stage::queued) continue;
            const auto [at, added] = waitingAt.try_emplace(connection.client, waiting.size());
            if (added)
                waiting.push_back(
                    {.pid = connection.client, .requests = {}, .nextRequest = 0, .lastArrival = 0});
            WaitingProcess& process = waiting[at->second];
            process.requests.push_back(i);
            process.lastArrival = std::max(process.lastArrival, connection.arrival);
        }
        for (auto& process : waiting)
            std::ranges::sort(process.requests, {},
                              [&](size_t i) { return connections[i].arrival; });
        size_t asking = waiting.size();
        for (const auto& entry : clients)
            if (entry.second.atWork > 0 && !waitingAt.contains(entry.first)) ++asking;
        const size_t share = std::max<size_t>(1, (maxAtWork - keptAtWork) / asking);
        auto key = [&](const WaitingProcess& p) {
            const ClientProcess& client = clients[p.pid];
            return std::tuple(client.atWork, client.lastTurn, ~p.lastArrival);
        };
        while (atWork < maxAtWork && !waiting.empty()) {
            const bool onlyKeptLeft = maxAtWork - atWork <= keptAtWork;
            WaitingProcess* next = nullptr;
            for (auto& process : waiting) {
                const size_t itsAtWork = clients[process.pid].atWork;
                if (onlyKeptLeft ? itsAtWork > 0 : itsAtWork >= share) continue;
                if (!next || key(process) < key(*next)) next = &process;
            }
            if (!next) return;
            handle(connections[next->requests[next->nextRequest++]]);
            if (next->nextRequest == next->requests.size()) {
                std::swap(*next, waiting.back());
                waiting.pop_back();
            }
        }
    };
    // When every place is taken, the process holding the most that has one
    // idle gives up its oldest idle connection. Only one accepted before
    // `round` began may go, as a newer one has not yet had its chance to be
    // read: while that process has only such, nobody else gives one up for
    // it, and accepting waits for the next round.
    auto roomFrom = [&](uint64_t round) -> Connection* {
        size_t most = 0;
        for (const auto& connection : connections)
            if (connection.idle()) most = std::max(most, clients[connection.client].held);
        for (auto& connection : connections)
            if (connection.idle() && connection.number < round &&
                clients[connection.client].held == most)
                return &connection;
        return nullptr;
    };
    // Accepting reports a lack of descriptors whether or not anyone waits.
    auto someoneWaits = [&] {
        pollfd listener{shared.listener, POLLIN, 0};
        return ::poll(&listener, 1, 0) > 0 && (listener.revents & POLLIN) != 0;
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
            buffered += static_cast<size_t>(n);
            // Past the bound on bytes held, the oldest partial requests go
            // first, this one among them when it is the oldest.
            while (buffered > limits.maxBufferedBytes)
                letGo(*std::ranges::find_if(
                    connections, [](const Connection& c) { return c.idle() && !c.bytes.empty(); }));
            if (connection.stage != Stage::reading) return;
            if (const size_t end = connection.bytes.find('\n', before); end != std::string::npos) {
                buffered -= connection.bytes.size() - end;
                connection.bytes.resize(end);
                return queue(connection);
            }
            if (connection.bytes.size() > NotifyChannel::maxLineBytes)
                return answer(connection, notARequest());
        }
    };
    auto accept = [&] {
        const uint64_t round = nextNumber;
        for (;;) {
            Connection* room = held < maxHeld ? nullptr : roomFrom(round);
            if (held >= maxHeld && !room) return;
            const int fd =
                ::accept4(shared.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) &&
                    someoneWaits()) {
                    // Out of descriptors: an idle connection gives its own up, or accepting
                    // rests, as the listener would wake it again at once.
                    if (Connection* idle = room ? room : roomFrom(round)) {
                        letGo(*idle);
                        continue;
                    }
                    pausedUntil = Clock::now() + kAcceptPause;
                }
                return;
            }
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != self) {
                ::close(fd);
                continue;
            }
            if (room) letGo(*room);
            // May move the vector: no pointer into it is kept past here.
            connections.push_back({.number = nextNumber++,
                                   .fd = fd,
                                   .client = peer.pid,
                                   .arrival = 0,
                                   .stage = Stage::reading,
                                   .bytes = {},
                                   .written = 0,
                                   .deadline = Clock::now() + shared.deadline,
                                   .presence = nullptr});
            ++held;
            ++clients[peer.pid].held;
        }
    };

    for (;;) {
        // A request that has not come whole in time, or has waited its turn
        // too long, gets its answer if it can take it at once; a reply that
        // has not left in time is dropped.
        const auto now = Clock::now();
        for (auto& connection : connections) {
            if (connection.deadline > now || !connection.timed()) continue;
            cut(connection, connection.stage == Stage::reading ? notARequest() : busy());
        }
        std::erase_if(connections, [](const Connection& c) { return c.stage == Stage::done; });
        dispatch();
        std::erase_if(connections, [](const Connection& c) { return c.stage == Stage::done; });

        // The listener is left out while every place is being served, or
        // while accepting rests for want of descriptors.
        const bool accepting = now >= pausedUntil && (held < maxHeld || roomFrom(nextNumber));
        fds.assign({{shared.wakeRead, POLLIN, 0}, {accepting ? shared.listener : -1, POLLIN, 0}});
        std::optional<Clock::time_point> next;
        if (now < pausedUntil) next = pausedUntil;
        for (const auto& connection : connections) {
            // Those queued or handled are watched for their client hanging up.
            const short events = connection.stage == Stage::reading   ? POLLIN
                                 : connection.stage == Stage::writing ? POLLOUT
                                                                      : 0;
            fds.push_back({connection.fd, events, 0});
            if (connection.timed())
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
            } else if (connection.stage != Stage::done && (events & (POLLHUP | POLLERR))) {
                // The client gave up; a reply, when it comes, goes nowhere.
                close(connection);
            }
        }
        if (accepting && (fds[1].revents & POLLIN)) accept();
    }
    // Stopping: what is still open is closed unanswered.
    for (auto& connection : connections)
        if (connection.stage != Stage::done) close(connection);
}

}  // namespace tarn
