#pragma once
// NotifyServer on a Unix stream socket. One thread accepts; at most 16
// connections are served at once by as many worker threads, and more are
// closed. Each connection carries one request line and gets one reply line;
// reading and writing give up after 2 s, and anything that is not a request
// gets the "not a request" reply.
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
    static constexpr int maxConnections = 16;

    SocketNotifyServer(std::filesystem::path socketPath, Handler handler);
    ~SocketNotifyServer() override;
    SocketNotifyServer(const SocketNotifyServer&) = delete;
    SocketNotifyServer& operator=(const SocketNotifyServer&) = delete;

    Result<Unit, StartError> start() override;
    void stop() override;

private:
    struct Shared;
    void acceptLoop();
    void serveLoop();
    void serve(int fd);

    std::filesystem::path socketPath_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarn
