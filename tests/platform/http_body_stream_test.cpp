// A body without a length, or a head, that never ends, from a server on
// 127.0.0.1 that counts what it could send: the client stops soon after its
// limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/curl_http_client.h"
#include "support/loopback_http_server.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// Answers one request with `head` and then `chunk` again and again, until
// the client goes away, 64 MiB have gone or 20 s have passed.
class EndlessServer {
public:
    explicit EndlessServer(std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                           std::string chunk = std::string(16 * 1024, 'x'))
        : head_(std::move(head)), chunk_(std::move(chunk)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stream"; }
    bool finished() const { return finished_; }
    // Lets the server go on past its first chunk, where it waits until told.
    void release() { released_ = true; }
    // Whether a send has waited its whole second for room: the client stopped reading.
    bool stalled() const { return stalled_; }
    size_t sent() const { return sent_; }

private:
    void serve() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            finished_ = true;
            return;
        }
        // A small send buffer, so that what was sent is close to what the client took.
        int small = 64 * 1024;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        timeval limit{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        char request[4096];
        [[maybe_unused]] ssize_t got = ::recv(client, request, sizeof request, 0);
        ::send(client, head_.data(), head_.size(), MSG_NOSIGNAL);
        const std::string& chunk = chunk_;
        const auto end = std::chrono::steady_clock::now() + 20s;
        bool first = true;
        while (sent_ < 64u * 1024 * 1024 && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EAGAIN) stalled_ = true;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            sent_ += static_cast<size_t>(n);
            if (first)
                while (!released_ && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(1ms);
            first = false;
        }
        ::close(client);
        finished_ = true;
    }

    std::string head_, chunk_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<size_t> sent_{0};
    std::atomic<bool> finished_{false}, stalled_{false}, released_{false};
};

TEST(HttpBodyStream, AnEndlessBodyIsStoppedSoonAfterTheLimit) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    CurlHttpClient client;
    EndlessServer server;
    constexpr size_t kLimit = 4 * 1024 * 1024;

    std::optional<Result<HttpResponse, HttpError>> result;
    auto handle = client.get({.url = server.url(), .bodyLimit = kLimit},
                             [&](auto r) { result = std::move(r); });
    auto spinUntil = [](auto done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    spinUntil([&] { return server.sent() > 0; });
    server.release();
    // While the main thread is busy nothing reads the answer: the sockets'
    // kernel buffers fill (a megabyte or two on loopback, more on a loaded
    // machine) and the server waits. A client reading on a thread of its own
    // without bound took tens of MiB here, or all 64 without the server waiting.
    const auto busyUntil = std::chrono::steady_clock::now() + 30s;
    while (!server.stalled() && !server.finished() && std::chrono::steady_clock::now() < busyUntil)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(server.stalled());
    const size_t aheadOfTheMainThread = server.sent();
    EXPECT_LE(aheadOfTheMainThread, 8u * 1024 * 1024) << aheadOfTheMainThread;

    spinUntil([&] { return result && server.finished(); });
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().message, "the response is larger than 4 MiB");
    ASSERT_TRUE(server.finished());
    EXPECT_GT(server.sent(), kLimit);
    // What the client read, plus what the two sockets' kernel buffers took in.
    EXPECT_LE(server.sent(), kLimit + 8 * 1024 * 1024) << server.sent();
}

// Header lines without end: the client gives up after 64 KiB of them and
// closes the connection, and a request to another server meanwhile is
// answered as usual.
TEST(HttpBodyStream, AnEndlessHeadFailsAtItsLimitAndHoldsUpNoOtherRequest) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    CurlHttpClient client;
    std::string line = "X-Filler: " + std::string(100, 'a') + "\r\n", lines;
    for (int i = 0; i < 100; ++i) lines += line;
    EndlessServer endless("HTTP/1.1 200 OK\r\n", lines);
    endless.release();
    LoopbackServer other(
        [](QTcpSocket* socket, const SeenRequest&) { LoopbackServer::reply(socket, 200, "fine"); });

    std::optional<Result<HttpResponse, HttpError>> flooded, answered;
    auto floodedHandle =
        client.get({.url = endless.url(), .timeout = 20s}, [&](auto r) { flooded = std::move(r); });
    auto answeredHandle = client.get({.url = other.url("/"), .timeout = 20s},
                                     [&](auto r) { answered = std::move(r); });
    ASSERT_TRUE(spin([&] { return flooded && answered && endless.finished(); }, 30s));
    ASSERT_FALSE(flooded->ok());
    EXPECT_EQ(flooded->error().message, "the response headers are larger than 64 KiB");
    ASSERT_TRUE(answered->ok()) << answered->error().message;
    EXPECT_EQ(answered->value().body, "fine");
    // What the client read, plus what the two sockets' kernel buffers took in.
    EXPECT_LE(endless.sent(), 8u * 1024 * 1024) << endless.sent();
}

}  // namespace
}  // namespace tarn
