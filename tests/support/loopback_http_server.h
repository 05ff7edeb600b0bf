/*
 * Bytes from each socket collect in a buffer of its own until a blank line ends the request head.
 * The head is then parsed into a SeenRequest, appended to `seen` and handed to the answer
 * callback, which can respond through reply(). This happens in slots on the test's thread, so a
 * request moves on only while events are processed, as spin() does between checks of its
 * condition.
 */
#pragma once
// An HTTP server on 127.0.0.1 in the test's Qt event loop that records every
// request it reads, and a loop runner that waits for a condition.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {

struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    // Takes the name in lower case, as the keys are stored. "(none)" tells a missing header from
    // one sent empty.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "(none)" : found->second;
    }
};

// Answers each request with what `answer` writes for its path; a path it
// leaves unanswered keeps the connection open and silent.
class LoopbackServer {
public:
    using Answer = std::function<void(QTcpSocket*, const SeenRequest&)>;

    explicit LoopbackServer(Answer answer) : answer_(std::move(answer)) {
        // With no port given the system picks a free one, which url() and port() read back.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { readFrom(socket); });
            }
        });
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    quint16 port() const { return server_.serverPort(); }

    // Each line in `headers` must end with its own \r\n. Without the announced length, the client
    // learns where the body ends from the close.
    static void reply(QTcpSocket* socket, int status, const std::string& body,
                      const std::string& headers = {}, bool announceLength = true) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n" + headers +
                           "Connection: close\r\n";
        if (announceLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        socket->write(QByteArray::fromStdString(head + "\r\n" + body));
        socket->disconnectFromHost();
    }

    std::vector<SeenRequest> seen;

private:
    void readFrom(QTcpSocket* socket) {
        auto& buffer = buffers_[socket];
        buffer += socket->readAll().toStdString();
        // A head may arrive in pieces; what has come so far stays in the buffer for the next
        // readyRead.
        auto end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) return;
        SeenRequest request;
        std::istringstream lines(buffer.substr(0, end));
        std::string line, method;
        std::getline(lines, line);
        // "GET /a?b=1 HTTP/1.1" gives the path "/a?b=1", query included.
        std::istringstream(line) >> method >> request.path;
        while (std::getline(lines, line)) {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            // getline splits at \n, so the \r of each line end is still on the value.
            while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
                value.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // A repeated header keeps its last value.
            request.headers[name] = value;
        }
        // `buffer` refers into this entry and must not be used after the erase.
        buffers_.erase(socket);
        seen.push_back(request);
        answer_(socket, request);
    }

    QTcpServer server_;
    Answer answer_;
    std::map<QTcpSocket*, std::string> buffers_;
};

// The condition is tested before the clock, so one that already holds succeeds without processing
// events.
template <typename Predicate>
bool spin(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace tarn
