#pragma once
// NotifyServer on a Unix stream socket. One thread serves every connection
// without blocking on any: it reads each request line, hands it to the
// handler (which must hand the work on, not block that thread) and writes
// the reply.
//
// A connection costs a descriptor, not a turn: a client is read as soon as
// it sends, however many others sit idle. At most maxHeld are open at once
// (and never more than half the process's descriptors), holding at most
// maxBufferedBytes of requests read in part. Places are shared by client
// process, as the socket names its peer: when a newcomer finds every place
// taken, or accepting finds no descriptor left, the process holding the most
// lets its oldest connection not yet handed on go to make room, told that
// Tarn is busy, so a process that asks again at once pushes out only its
// own. Only while none can be let go do newcomers wait in the listen
// backlog; without descriptors and nothing to let go, accepting rests a
// moment rather than trying again at once.
//
// At most maxAtWork requests, from all clients together, are at the handler
// at once; the others wait, read, for their turn. A process's requests are
// handed on in the order they came; between processes, the one with fewest
// at the handler goes first. Work waiting there (a snapshot on a silent
// device) counts against its process: with others waiting it holds at most
// its share, and the last quarter of the places goes only to processes with
// none there.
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
#include <filesystem>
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

    SocketNotifyServer(std::filesystem::path socketPath, Handler handler, Limits limits);
    SocketNotifyServer(std::filesystem::path socketPath, Handler handler)
        : SocketNotifyServer(std::move(socketPath), std::move(handler), Limits{}) {}
    ~SocketNotifyServer() override;
    SocketNotifyServer(const SocketNotifyServer&) = delete;
    SocketNotifyServer& operator=(const SocketNotifyServer&) = delete;

    Result<Unit, StartError> start() override;
    void stop() override;

private:
    struct Shared;
    struct Presence;
    struct Connection;
    void serveLoop();

    std::filesystem::path socketPath_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarn
