// The client and the web sources of custom screens against HTTP servers
// that the tests run on 127.0.0.1.
#include "platform/linux/curl_http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <map>

#include "base/app_environment.h"
#include "screens/screen_data_fetcher.h"
#include "support/fake_builtin_reader.h"
#include "support/fake_process_runner.h"
#include "support/loopback_http_server.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// Compresses in a single deflate call, which works because the output buffer is sized for the
// worst case beforehand.
std::string gzipped(const std::string& data) {
    z_stream stream{};
    // 15 asks for the largest window, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own format.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // With room for deflateBound bytes, one Z_FINISH call takes all the input, so no loop is
    // needed.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The bound is larger than what was written. Without the cut, zero bytes would trail the gzip
    // data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Frames a body for chunked transfer: "hello" with size 2 becomes chunks of 2, 2 and 1 bytes, then
// the zero chunk that ends the body. An empty body gives the zero chunk alone. The size must be
// above zero, or the loop would not advance.
std::string chunked(const std::string& body, size_t size) {
    std::string out;
    char line[32];
    for (size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
        out += line + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A JSON stream of 20,000 lines, one chunk a line: 100 KB of chunk framing.
const std::string& manyLines() {
    // Built once, on first use, and shared by the server's answer and the expected text, so the
    // two cannot drift apart.
    static const std::string lines = [] {
        std::string out;
        for (int i = 0; i < 20000; ++i) out += "{\"line\":" + std::to_string(i) + "}\n";
        return out;
    }();
    return lines;
}

// 22 + 3000 + 2 = 3024 bytes. The long run of one letter compresses to a small fraction of that,
// so a limit on the bytes received and a limit on the decoded bytes give different results.
const std::string kDocument = R"({"price":12.5,"name":")" + std::string(3000, 'n') + R"("})";

class CurlHttpClientTest : public ::testing::Test {
protected:
    // Makes the asynchronous client look synchronous: it starts the request, spins until the
    // callback has stored a result, and returns it. If none comes in time, the caller gets a "no
    // answer" error instead of an empty optional to dereference.
    Result<HttpResponse, HttpError> get(HttpRequest request) {
        std::optional<Result<HttpResponse, HttpError>> result;
        auto handle = client.get(std::move(request), [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(spin([&] { return result.has_value(); }));
        return result ? std::move(*result) : fail(HttpError{"no answer"});
    }
    // Flattens a result to one comparable string. A status such as 503 is still an answer,
    // "503:try later"; only a request that yields no usable answer starts with "error:".
    std::string describe(const Result<HttpResponse, HttpError>& result) {
        if (!result.ok()) return "error:" + result.error().message;
        return std::to_string(result->status) + ":" + result->body;
    }

    // Picks the answer by path. It is static and keeps no state, so a second server can use it
    // too, as the test with two origins does. A path that matches nothing gets no reply and the
    // connection stays open.
    static void answer(QTcpSocket* socket, const SeenRequest& request) {
        const std::string& path = request.path;
        if (path == "/json") return LoopbackServer::reply(socket, 200, R"({"price":12.5})");
        if (path == "/busy") return LoopbackServer::reply(socket, 503, "try later");
        if (path == "/empty") return LoopbackServer::reply(socket, 204, "");
        if (path == "/big") return LoopbackServer::reply(socket, 200, std::string(2000, 'x'));
        // The same 2000 bytes as "/big", but the client is not told the size, so it can notice the
        // excess only while the body arrives.
        if (path == "/big-unannounced")
            return LoopbackServer::reply(socket, 200, std::string(2000, 'x'), {}, false);
        if (path == "/redirect-here")
            return LoopbackServer::reply(socket, 302, "", "Location: /json\r\n");
        if (path == "/redirect-ftp")
            return LoopbackServer::reply(socket, 301, "", "Location: ftp://127.0.0.1/x\r\n");
        if (path == "/loop") return LoopbackServer::reply(socket, 307, "", "Location: /loop\r\n");
        if (path == "/chunked") {
            // The first chunk size carries an extension and the last chunk is followed by a
            // trailer field. Neither belongs to the body, which is 5 + 7 bytes: "hello, world".
            socket->write(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                "5;x=y\r\nhello\r\n7\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n");
            return;  // left open: the last chunk ends the answer
        }
        if (path == "/interim") {
            // Three things to get right at once: the 100 answer is skipped, the header folded over
            // two lines is joined to "a b", and the body stops after 2 bytes, leaving "EXTRA" out.
            socket->write(
                "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2"
                "\r\nX-Folded: a\r\n b\r\n\r\nokEXTRA");
            return;  // left open: the length ends the answer
        }
        if (path == "/garbage") {
            socket->write("SSH-2.0-OpenSSH\r\n\r\n");
            return socket->disconnectFromHost();
        }
        if (path == "/cut") {
            // Announces 10 bytes, sends 3 and closes, so the body is cut short and must not pass
            // as complete.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
            return socket->disconnectFromHost();
        }
        if (path == "/many-chunks") {
            std::string framed;
            size_t start = 0;
            // Cuts the text after each newline, so a chunk holds one whole line. The first line is
            // 11 bytes and gets the size "b"; the longest is 15 bytes, "f". With one digit and two
            // line ends, framing costs 5 bytes a chunk.
            for (size_t end; (end = manyLines().find('\n', start)) != std::string::npos;
                 start = end + 1) {
                const std::string line = manyLines().substr(start, end + 1 - start);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", line.size());
                framed += size + line + "\r\n";
            }
            socket->write(QByteArray::fromStdString(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + framed + "0\r\n\r\n"));
            return socket->disconnectFromHost();
        }
        if (path == "/chunked-gzip") {
            // The codings name the whole body; the length is a lie to be ignored.
            socket->write(QByteArray::fromStdString(
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nContent-Length: 5\r\n\r\n" +
                chunked(gzipped(kDocument), 100)));
            return socket->disconnectFromHost();
        }
        if (path == "/gzipped")
            return LoopbackServer::reply(socket, 200, gzipped(kDocument),
                                         "Content-Encoding: gzip\r\n");
        // 64 MiB of zeros shrink to well under 1 MiB on the wire, so only a limit on the decoded
        // size can stop this answer.
        if (path == "/bomb")
            return LoopbackServer::reply(socket, 200, gzipped(std::string(64 << 20, '\0')),
                                         "Content-Encoding: gzip\r\n");
        // The prefix is 13 characters long, so substr(13) is the whole target address.
        if (path.starts_with("/redirect-to?"))
            return LoopbackServer::reply(socket, 308, "", "Location: " + path.substr(13) + "\r\n");
        // "/slow": no answer at all.
    }

    // Qt keeps a reference to argc, so it has to outlive the application and is declared before
    // it.
    int argc = 0;
    // Declared before the client and the server, so that it exists when they are built and goes
    // after them.
    QCoreApplication app{argc, nullptr};
    CurlHttpClient client;
    LoopbackServer server{answer};
};

TEST_F(CurlHttpClientTest, AnswersBodiesStatusesAndTransportErrors) {
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"/json", R"(200:{"price":12.5})"},
        {"/busy", "503:try later"},
        {"/empty", "204:"},
        {"/chunked", "200:hello, world"},
        {"/interim", "200:ok"},
        {"/garbage", "error:the server's answer is not valid HTTP"},
        {"/cut", "error:the server closed the connection before the answer ended"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(get({.url = server.url(c.path)})), c.expected) << c.path;
    // Only the headers of the final answer are kept, in the order they came, with the folded value
    // joined by one space.
    auto folded = get({.url = server.url("/interim")});
    ASSERT_TRUE(folded.ok());
    EXPECT_EQ(folded->headers, (HttpHeaders{{"Content-Length", "2"}, {"X-Folded", "a b"}}));

    quint16 closedPort;
    {
        // Listening without naming a port takes a free one. The block then closes the server,
        // which leaves a port number where nothing listens.
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        closedPort = gone.serverPort();
    }
    EXPECT_EQ(describe(get({.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/"})),
              "error:Connection refused");

    auto started = std::chrono::steady_clock::now();
    // The server stays silent here, so only the request's own timeout can end it. The bound of 3
    // seconds leaves room for a slow machine.
    EXPECT_EQ(describe(get({.url = server.url("/slow"), .timeout = 300ms})),
              "error:the request timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(CurlHttpClientTest, CapsTheBodyWithOrWithoutAnnouncedLength) {
    for (std::string path : {"/big", "/big-unannounced"}) {
        EXPECT_EQ(describe(get({.url = server.url(path), .bodyLimit = 1000})),
                  "error:the response is larger than 1000 bytes")
            << path;
        // The limit is inclusive: a body of exactly 2000 bytes passes a limit of 2000.
        EXPECT_EQ(describe(get({.url = server.url(path), .bodyLimit = 2000})),
                  "200:" + std::string(2000, 'x'))
            << path;
    }
}

// Framing and codings that the hand-written client once got wrong: many
// small chunks are body, not head; the codings, not a stale length, end a
// body; a compressed answer arrives decoded and is bounded decoded.
TEST_F(CurlHttpClientTest, ReadsChunksAndCodingsAsTheyAreMeant) {
    EXPECT_EQ(describe(get({.url = server.url("/many-chunks")})), "200:" + manyLines());
    EXPECT_EQ(describe(get({.url = server.url("/chunked-gzip")})), "200:" + kDocument);
    EXPECT_EQ(describe(get({.url = server.url("/gzipped")})), "200:" + kDocument);
    // The last request seen is the one for "/gzipped". It shows that the client itself offers gzip
    // and sends a language, without the caller asking for either.
    EXPECT_NE(server.seen.back().header("accept-encoding").find("gzip"), std::string::npos);
    EXPECT_NE(server.seen.back().header("accept-language"), "(none)");
    // A limit of 3023 is one byte short of the decoded 3024 but far above the compressed size, so
    // the failure proves that decoded bytes are counted.
    EXPECT_EQ(
        describe(get({.url = server.url("/gzipped"), .bodyLimit = kDocument.size() - 1})),
        "error:the response is larger than " + std::to_string(kDocument.size() - 1) + " bytes");
    // No limit is given, so the default applies, and the message names it in MiB rather than
    // bytes.
    EXPECT_EQ(describe(get({.url = server.url("/bomb")})),
              "error:the response is larger than 4 MiB");
}

TEST_F(CurlHttpClientTest, SendsHeadersAndKeepsOriginHeadersAtTheirOrigin) {
    // The user agent is set in both lists, in different case. At the origin "Mine/2" replaces
    // "Tarn/1", so names are matched without regard to case.
    HttpRequest request{.url = server.url("/redirect-here"),
                        .headers = {{"Accept", "application/json"}, {"User-Agent", "Tarn/1"}},
                        .originHeaders = {{"user-agent", "Mine/2"}, {"X-Key", "secret"}}};
    EXPECT_EQ(describe(get(request)), R"(200:{"price":12.5})");
    // Two requests, the redirect and its target. Both go to the same origin, so both carry the
    // origin headers.
    ASSERT_EQ(server.seen.size(), 2u);
    for (const auto& seen : server.seen) {
        EXPECT_EQ(seen.header("accept"), "application/json");
        EXPECT_EQ(seen.header("user-agent"), "Mine/2");
        EXPECT_EQ(seen.header("x-key"), "secret");
        EXPECT_EQ(seen.header("cookie"), "(none)");
    }

    // Another port is another origin: it gets the client's headers alone.
    LoopbackServer other{answer};
    request.url = server.url("/redirect-to?" + other.url("/json"));
    EXPECT_EQ(describe(get(request)), R"(200:{"price":12.5})");
    ASSERT_EQ(other.seen.size(), 1u);
    EXPECT_EQ(other.seen[0].header("user-agent"), "Tarn/1");
    EXPECT_EQ(other.seen[0].header("x-key"), "(none)");

    // Bytes that would change the request on the wire are never sent.
    const size_t seen = server.seen.size();
    // A line break would start a second header, and a colon in the name would move the border
    // between name and value. The NUL case needs an explicit length of 3, since a string built
    // from the bare literal would end at the NUL. The others are further control characters.
    for (const auto& [name, value] : HttpHeaders{{"X-A", "1\r\nX-Injected: yes"},
                                                 {"X-A", std::string("1\0B", 3)},
                                                 {"X-A: b", "c"},
                                                 {"X-A", "1\vB"},
                                                 {"X-A", "1\x1b[31mB"},
                                                 {"X-A", "1\x7f"}})
        EXPECT_EQ(describe(get({.url = server.url("/json"), .headers = {{name, value}}})),
                  "error:the header \"" + name + "\" cannot be sent");
    // An unchanged count means that the requests were refused before reaching the server, not
    // answered with an error.
    EXPECT_EQ(server.seen.size(), seen);

    EXPECT_EQ(describe(get({.url = server.url("/redirect-ftp")})),
              "error:redirected to an address that is not http or https");
    EXPECT_EQ(describe(get({.url = server.url("/loop")})), "error:too many redirects");
}

TEST_F(CurlHttpClientTest, CancellingDropsTheAnswer) {
    bool called = false;
    auto handle = client.get({.url = server.url("/slow")}, [&](auto) { called = true; });
    // Waits until the server has the request, so the cancel hits one that is under way and not one
    // still to be sent.
    EXPECT_TRUE(spin([&] { return !server.seen.empty(); }));
    EXPECT_TRUE(handle.active());
    handle.cancel();
    EXPECT_FALSE(handle.active());
    // The condition stays false, so this just runs the event loop for 100 ms, in which a late
    // callback would show itself.
    spin([] { return false; }, 100ms);
    EXPECT_FALSE(called);
}

TEST_F(CurlHttpClientTest, WebSourcesOfScreens) {
    FakeProcessRunner processes;
    FakeBuiltinReader builtins;
    ScreenDataFetcher fetcher(processes, client, builtins);
    // Waits like get() above, but for the fetcher, which reports one result per key and a failure
    // of its own type.
    auto fetch = [&](CustomScreen::DataSource source, std::set<std::string> paths) {
        std::optional<ScreenDataFetcher::FetchResult> result;
        auto handle = fetcher.fetch(source, paths, true, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(spin([&] { return result.has_value(); }));
        return result ? std::move(*result) : fail(ScreenDataFetcher::Failure{"no answer"});
    };
    using Url = CustomScreen::DataSource::Url;

    // With the path "price" and 2 as the last value, the number 12.5 is shown as "12.50". The
    // source has no headers of its own, so the fetcher's defaults are sent.
    auto price = fetch({"shop", Url{server.url("/json"), "price", {}}, 60, 2}, {});
    ASSERT_TRUE(price.ok());
    EXPECT_EQ(price->at("shop"), ScreenDataFetcher::KeyResult("12.50"));
    EXPECT_EQ(server.seen.back().header("accept"), "application/json");
    EXPECT_EQ(server.seen.back().header("user-agent"), userAgent() + " (custom screen)");

    // Without a path the key "shop" holds the whole body, and the paths asked for come as
    // "shop.price" and "shop.cost". A missing field fails its own key only, while the fetch as a
    // whole succeeds. The source's headers replace the defaults, even when written in another
    // case.
    auto own = fetch({"shop",
                      Url{server.url("/json"),
                          std::nullopt,
                          {{"User-Agent", "Mine/2"}, {"accept", "text/plain"}}},
                      60, std::nullopt},
                     {"price", "cost"});
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own->at("shop"), ScreenDataFetcher::KeyResult(R"({"price":12.5})"));
    EXPECT_EQ(own->at("shop.price"), ScreenDataFetcher::KeyResult("12.5"));
    EXPECT_EQ(own->at("shop.cost"), ScreenDataFetcher::KeyResult(ScreenDataFetcher::Failure{
                                        "no \"cost\" at the top of the JSON"}));
    EXPECT_EQ(server.seen.back().header("accept"), "text/plain");
    EXPECT_EQ(server.seen.back().header("user-agent"), "Mine/2");

    // The client treats a 503 as an answer; it is the fetcher that turns it into a failure.
    auto busy = fetch({"shop", Url{server.url("/busy"), std::nullopt, {}}, 60, {}}, {});
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message, "HTTP 503");
}

}  // namespace
}  // namespace tarn
