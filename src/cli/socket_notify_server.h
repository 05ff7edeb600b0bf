#pragma once
// NotifyServer on a Unix stream socket. One thread serves every connection
// without blocking on any: it reads each request line, hands it to the
// handler (which must hand the work on, not block that thread) and writes
// the reply.
//
// A connection costs a descriptor, not a turn: a client is read as soon as
// it sends, however many others sit idle. At most maxHeld are open at once
// (and never more than half the process's descriptors), holding at most
// maxBufferedBytes of requests read in part, and at most maxAtWork requests
// are at the handler. How they share these places, by client process as the
// socket names its peer, is NotifyServerState's; the server does the waiting
// and the system calls. Only while no connection can be let go do newcomers
// wait in the listen backlog; without descriptors and nothing to let go,
// accepting rests a moment rather than trying again at once. When waiting
// on its connections fails it logs why and tries again, and when that keeps
// failing it closes the listener, so that clients hear Tarn is not running.
//
// A request must arrive whole within the deadline of its turn to be read
// (else it gets the "not a request" reply), wait at most that long again for
// the handler (else it is told Tarn is busy), and its reply leave within the
// deadline of its coming. A request whose client has hung up before it is
// handed on is dropped, and one that leaves while its request is handled
// frees its place.
//
// It keeps the socket to its user: the socket's folder is made 0700 and
// refused when it is not the user's or is open to others, a peer of another
// uid is closed unanswered, and a file already at the path is only removed
// when it is the user's socket and nothing listens on it. A ping that is
// answered, or times out, means a live copy serves it (alreadyServed).
#include <poll.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "cli/notify_server.h"

namespace tarn {

class SocketNotifyServer : public NotifyServer {
public:
    struct Limits {
        double deadlineSeconds = 2;
        size_t maxHeld = 4096;
        size_t maxBufferedBytes = 16 * 1024 * 1024;
        size_t maxAtWork = 16;
    };

    // How the serving thread waits; tests give one that fails.
    using PollFunction = std::function<int(pollfd*, nfds_t, int)>;

    SocketNotifyServer(std::filesystem::path socketPath, Handler handler, Limits limits,
                       PollFunction poll = ::poll);
    SocketNotifyServer(std::filesystem::path socketPath, Handler handler)
        : SocketNotifyServer(std::move(socketPath), std::move(handler), Limits{}) {}
    ~SocketNotifyServer() override;
    SocketNotifyServer(const SocketNotifyServer&) = delete;
    SocketNotifyServer& operator=(const SocketNotifyServer&) = delete;

    Result<Unit, StartError> start() override;
    void stop() override;

private:
    struct Shared;
    class Loop;
    void serveLoop();

    std::filesystem::path socketPath_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarn
