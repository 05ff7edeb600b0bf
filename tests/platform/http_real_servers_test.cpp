// The client against real servers on 127.0.0.1: nginx (compression, basic
// authentication, kept connections, a relayed stream, TLS with HTTP/2) and
// tinyproxy as the proxy that the environment names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <optional>

#include "platform/linux/curl_http_client.h"
#include "support/loopback_http_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/web_servers.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

const std::string kJson = R"({"quotes":[)" + std::string(4000, ' ') + R"(1,2,3]})";

std::string manyLines() {
    std::string out;
    for (int i = 0; i < 20000; ++i) out += "{\"line\":" + std::to_string(i) + "}\n";
    return out;
}

class HttpRealServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
              "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"})
            environment.set(name, std::nullopt);
        ASSERT_TRUE(certificates.error.empty()) << certificates.error;
        web_servers::write(dir.path() / "htpasswd", "reader:{PLAIN}open sesame\n");
        const std::string htpasswd = (dir.path() / "htpasswd").string();
        nginx.emplace(
            dir.path() / "nginx",
            "    gzip on; gzip_min_length 1; gzip_types application/json;\n"
            "    types { application/json json; }\n"
            "    location = /connection { return 200 \"$connection\"; }\n"
            "    location = /protocol { return 200 \"$server_protocol\"; }\n"
            "    location = /via { return 200 \"[$http_via]\"; }\n"
            "    location = /away { return 302 " +
                loopback.url("/seen") +
                "; }\n"
                "    location /private/ { auth_basic \"Quotes\"; auth_basic_user_file " +
                htpasswd +
                ";\n      location = /private/here { return 302 /private/quotes.json; } }\n"
                "    location = /relay { proxy_pass " +
                loopback.url("/stream") + "; proxy_buffering off; proxy_http_version 1.1; }\n" +
                hugeHeaderLocation(),
            &certificates);
        std::filesystem::create_directories(nginx->www() / "private");
        web_servers::write(nginx->www() / "quotes.json", kJson);
        web_servers::write(nginx->www() / "private" / "quotes.json", kJson);
        ASSERT_EQ(nginx->start(), "");
    }

    Result<HttpResponse, HttpError> get(std::string url) {
        std::optional<Result<HttpResponse, HttpError>> result;
        auto handle = client.get({.url = std::move(url)}, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(spin([&] { return result.has_value(); }, 30s));
        return result ? std::move(*result) : fail(HttpError{"no answer"});
    }
    static std::string describe(const Result<HttpResponse, HttpError>& result) {
        if (!result.ok()) return "error:" + result.error().message;
        return std::to_string(result->status) + ":" + result->body;
    }
    static std::string header(const Result<HttpResponse, HttpError>& result, std::string name) {
        if (!result.ok()) return "(failed)";
        for (const auto& [key, value] : result->headers)
            if (QString::fromStdString(key).compare(QString::fromStdString(name),
                                                    Qt::CaseInsensitive) == 0)
                return value;
        return "(none)";
    }

    // An nginx location whose answer carries one header line of about 100 KiB:
    // the configuration reads words of at most 4 KiB, so the line is built
    // from a shorter variable.
    static std::string hugeHeaderLocation() {
        std::string line = "    location = /huge-header { set $piece \"" + std::string(2000, 'h') +
                           "\"; set $line \"";
        for (int i = 0; i < 52; ++i) line += "$piece";
        return line + "\"; add_header X-Huge $line; return 200 \"small\"; }\n";
    }

    int argc = 0;
    QCoreApplication app{argc, nullptr};
    ScopedEnvironment environment;
    TempDir dir;
    TestCertificates certificates{dir.path()};
    LoopbackServer loopback{[](QTcpSocket* socket, const SeenRequest& request) {
        if (request.path == "/stream") {
            // One line a write, as a program that prints as it goes.
            socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            const std::string lines = manyLines();
            size_t start = 0;
            for (size_t end; (end = lines.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                const std::string line = lines.substr(start, end + 1 - start);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", line.size());
                socket->write(QByteArray::fromStdString(size + line + "\r\n"));
            }
            socket->write("0\r\n\r\n");
            return socket->disconnectFromHost();
        }
        LoopbackServer::reply(socket, 200, "seen");
    }};
    std::optional<NginxServer> nginx;
    CurlHttpClient client;
};

TEST_F(HttpRealServersTest, CompressedRelayedAndAuthenticatedAnswers) {
    auto json = get(nginx->url("/quotes.json"));
    EXPECT_EQ(describe(json), "200:" + kJson);
    EXPECT_EQ(header(json, "Content-Encoding"), "gzip");

    EXPECT_EQ(describe(get(nginx->url("/relay"))), "200:" + manyLines());

    // The address's credentials go to their own origin, through a redirect
    // there too, and nowhere else.
    const std::string withCredentials =
        "http://reader:open%20sesame@127.0.0.1:" + std::to_string(nginx->port());
    EXPECT_EQ(describe(get(nginx->url("/private/quotes.json"))).substr(0, 4), "401:");
    EXPECT_EQ(describe(get(withCredentials + "/private/quotes.json")), "200:" + kJson);
    EXPECT_EQ(describe(get(withCredentials + "/private/here")), "200:" + kJson);
    EXPECT_EQ(describe(get(withCredentials + "/away")), "200:seen");
    ASSERT_FALSE(loopback.seen.empty());
    EXPECT_EQ(loopback.seen.back().header("authorization"), "(none)");
}

TEST_F(HttpRealServersTest, KeepsConnectionsBetweenRequests) {
    auto first = get(nginx->url("/connection"));
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(describe(get(nginx->url("/connection"))), describe(first));
}

TEST_F(HttpRealServersTest, HttpsWithHttp2AndCertificateChecks) {
    EXPECT_EQ(describe(get(nginx->secureUrl("/protocol"))),
              "error:the server's certificate is not trusted");
    environment.set("SSL_CERT_FILE", certificates.authority.string());
    EXPECT_EQ(describe(get(nginx->secureUrl("/protocol"))), "200:HTTP/2.0");
    EXPECT_EQ(describe(get(nginx->secureUrl("/quotes.json"))), "200:" + kJson);
    std::string byName = nginx->secureUrl("/protocol");
    byName.replace(byName.find("127.0.0.1"), 9, "localhost");
    EXPECT_EQ(describe(get(byName)), "error:the server's certificate is for another name");
}

TEST_F(HttpRealServersTest, SaysInWordsWhatLibcurlReportsInCodes) {
    // libcurl refuses a header line of more than 100 KiB as "Out of memory".
    EXPECT_EQ(describe(get(nginx->url("/huge-header"))),
              "error:the response headers are larger than 64 KiB");
    // And names a certificate file it cannot load "error setting certificate file".
    const std::string missing = (dir.path() / "missing.pem").string();
    environment.set("SSL_CERT_FILE", missing);
    EXPECT_EQ(describe(get(nginx->secureUrl("/quotes.json"))),
              "error:the certificate file " + missing + " cannot be read");
    // Plain http needs no certificates.
    EXPECT_EQ(describe(get(nginx->url("/quotes.json"))), "200:" + kJson);
}

TEST_F(HttpRealServersTest, GoesThroughTheProxyTheEnvironmentNames) {
    TinyProxy proxy(dir.path());
    ASSERT_EQ(proxy.start(), "");
    environment.set("SSL_CERT_FILE", certificates.authority.string());
    environment.set("http_proxy", proxy.url());
    environment.set("https_proxy", proxy.url());

    // Plain http goes to the proxy as a whole address, not a tunnel.
    auto via = get(nginx->url("/via"));
    ASSERT_TRUE(via.ok()) << via.error().message;
    EXPECT_NE(via->body.find("tinyproxy"), std::string::npos) << via->body;
    EXPECT_EQ(describe(get(nginx->secureUrl("/quotes.json"))), "200:" + kJson);
    EXPECT_NE(proxy.log().find("CONNECT"), std::string::npos) << proxy.log();

    environment.set("no_proxy", "127.0.0.1");
    EXPECT_EQ(describe(get(nginx->url("/via"))), "200:[]");
}

}  // namespace
}  // namespace tarn
