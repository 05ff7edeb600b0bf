#pragma once
// NotifyServer on a Unix stream socket. One thread serves every connection
// without blocking on any: it reads each request line, hands it to the
// handler (which must hand the work on, not block that thread) and writes
// the reply. At most maxConnections are open at once;
// while that many are, it stops accepting and the rest wait in the listen
// backlog. A request must arrive whole within the deadline of its accepting,
// and its reply leave within the deadline of its coming; anything that is not
// a request in time gets the "not a request" reply. A client that leaves
// while its request is handled frees its place.
//
// It keeps the socket to its user: the socket's folder is made 0700 and
// refused when it is not the user's or is open to others, a peer of another
// uid is closed unanswered, and a file already at the path is only removed
// when it is the user's socket and nothing listens on it. A ping that is
// answered, or times out, means a live copy serves it (alreadyServed).
#include <filesystem>
#include <memory>

#include "cli/notify_server.h"

namespace tarn {

class SocketNotifyServer : public NotifyServer {
public:
    static constexpr size_t maxConnections = 64;
    static constexpr double defaultDeadlineSeconds = 2;

    SocketNotifyServer(std::filesystem::path socketPath, Handler handler,
                       double deadlineSeconds = defaultDeadlineSeconds);
    ~SocketNotifyServer() override;
    SocketNotifyServer(const SocketNotifyServer&) = delete;
    SocketNotifyServer& operator=(const SocketNotifyServer&) = delete;

    Result<Unit, StartError> start() override;
    void stop() override;

private:
    struct Shared;
    struct Connection;
    void serveLoop();

    std::filesystem::path socketPath_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarn
