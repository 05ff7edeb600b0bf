/*
 * Constructing a server object picks its port and writes its configuration, start() runs the
 * program and polls until the port takes a connection, and the destructor stops the process.
 * Failures travel as text: what start() returns and TestCertificates::error are empty on success,
 * so the caller has to look at them before going on. Where TLS is wanted, TestCertificates comes
 * first, because NginxServer writes its paths into the configuration. The file names inside a
 * folder are fixed, so two servers of one kind need two folders.
 */
#pragma once
// Real web servers of the test's own on 127.0.0.1: nginx (plain and TLS with
// a certificate authority made for the test) and tinyproxy, each in a folder
// of the test, run in the foreground and ended by their process ids.
// scripts/setup installs both, and openssl for the certificates.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarn {

namespace web_servers {

// A port nobody listens on at the moment of asking.
inline uint16_t freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, which makes bind() pick a free one; getsockname() then writes the
    // chosen port back into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // The kernel keeps the port in network byte order, so it is turned round before it is handed
    // out as a plain number.
    return ntohs(address.sin_port);
}

inline bool accepts(uint16_t port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return ok;
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is on disk before a program is started to read it. The folder has to exist already.
inline void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The account the test runs under, for nginx's `user` line; "nobody" when the user id has no entry
// in the password database.
inline std::string userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "nobody";
}

// Starts `program` and waits until it listens on every port, or it ended, or 30 s passed.
inline std::string start(QProcess& process, const QString& program, const QStringList& arguments,
                         std::initializer_list<uint16_t> ports) {
    // Errors go to stderr in many programs; merged, they are part of what readAll() puts in the
    // returned message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) return program.toStdString() + " did not start";
    // One clock for all ports: with two ports, a first one that takes 20 s leaves the second about
    // 10 s, not another 30.
    QElapsedTimer waited;
    waited.start();
    for (uint16_t port : ports)
        while (!accepts(port)) {
            if (process.state() != QProcess::Running)
                return program.toStdString() + " ended: " + process.readAll().toStdString();
            if (waited.elapsed() > 30000)
                return program.toStdString() + " never listened on " + std::to_string(port);
            // Short enough that a quick server costs a test little, long enough not to spin on
            // connect().
            QThread::msleep(10);
        }
    return {};
}

// Asks first with terminate() and gives the program 10 s to shut down, then kills it. A process
// that was never started, or has already ended, is left alone, so the destructors can call this
// whatever start() returned.
inline void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

}  // namespace web_servers

// A certificate authority and a certificate it signed for 127.0.0.1, made
// with openssl in `dir`.
struct TestCertificates {
    std::filesystem::path authority, certificate, key;
    // Holds openssl's own output after a failure; the certificate paths are set either way and say
    // nothing about whether the files exist.
    std::string error;  // empty when made

    explicit TestCertificates(const std::filesystem::path& dir)
        : authority(dir / "ca.pem"), certificate(dir / "server.pem"), key(dir / "server.key") {
        const std::string d = dir.string();
        // Clients check an IP address against the subject alternative name, not the common name.
        // The x509 step reads this file because openssl does not by default copy extensions from a
        // request.
        web_servers::write(dir / "san.cnf", "subjectAltName=IP:127.0.0.1\n");
        // The order matters: the first step makes the authority's key and self-signed certificate,
        // the second the server's key and signing request, and the third signs that request with
        // the authority. -nodes leaves the keys without a passphrase, so neither openssl nor nginx
        // stops to ask for one.
        const std::vector<QStringList> steps = {
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             "/CN=Tarn Test Authority", "-keyout", QString::fromStdString(d + "/ca.key"), "-out",
             QString::fromStdString(authority.string())},
            {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
             QString::fromStdString(key.string()), "-out",
             QString::fromStdString(d + "/server.csr")},
            {"x509", "-req", "-in", QString::fromStdString(d + "/server.csr"), "-CA",
             QString::fromStdString(authority.string()), "-CAkey",
             QString::fromStdString(d + "/ca.key"), "-CAcreateserial", "-days", "2", "-extfile",
             QString::fromStdString(d + "/san.cnf"), "-out",
             QString::fromStdString(certificate.string())},
        };
        for (const auto& arguments : steps) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start("openssl", arguments);
            // Also false when openssl could not be started at all, in which case the message has
            // no output after its colon. Later steps need the files of earlier ones, so the first
            // failure ends the work.
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
                error = "openssl failed: " + openssl.readAll().toStdString();
                return;
            }
        }
    }
};

// nginx serving `dir`/www on a plain port and, when given certificates, a
// TLS port with HTTP/2. `locations` is added to both servers.
class NginxServer {
public:
    // `locations` is nginx configuration text, put as it is inside each server block. `dir` has to
    // be absolute: nginx resolves relative paths against its -p prefix, which is `dir` itself.
    // `tls` is read only here, but its files must still be there when start() runs nginx.
    NginxServer(const std::filesystem::path& dir, const std::string& locations,
                const TestCertificates* tls = nullptr)
        : dir_(dir), port_(web_servers::freePort()), tlsPort_(tls ? web_servers::freePort() : 0) {
        // This makes `dir` as well when it is missing.
        std::filesystem::create_directories(dir_ / "www");
        std::filesystem::create_directories(dir_ / "logs");
        const std::string d = dir_.string();
        std::string common = "    root " + d + "/www;\n" + locations;
        // Without daemon mode or a master process, nginx stays the very process that QProcess
        // started, so stop() reaches it. The pid file, logs and temporary paths all lie under
        // `dir`, since the built-in places may not be writable for the test's user.
        std::string config = "daemon off;\nmaster_process off;\nuser " + web_servers::userName() +
                             ";\npid " + d + "/nginx.pid;\nerror_log " + d +
                             "/logs/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                             "  access_log " +
                             d +
                             "/logs/access.log;\n"
                             "  client_body_temp_path " +
                             d + "/body; proxy_temp_path " + d +
                             "/proxy;\n"
                             "  fastcgi_temp_path " +
                             d + "/fastcgi; uwsgi_temp_path " + d +
                             "/uwsgi;\n"
                             "  scgi_temp_path " +
                             d +
                             "/scgi;\n"
                             "  default_type application/octet-stream;\n"
                             "  server {\n    listen 127.0.0.1:" +
                             std::to_string(port_) + ";\n" + common + "  }\n";
        if (tls)
            config += "  server {\n    listen 127.0.0.1:" + std::to_string(tlsPort_) +
                      " ssl http2;\n    ssl_certificate " + tls->certificate.string() +
                      ";\n    ssl_certificate_key " + tls->key.string() + ";\n" + common + "  }\n";
        config += "}\n";
        web_servers::write(dir_ / "nginx.conf", config);
    }
    ~NginxServer() { web_servers::stop(process_); }

    // Empty once it listens; else what went wrong.
    std::string start() {
        QStringList arguments{"-p", QString::fromStdString(dir_.string()), "-c",
                              QString::fromStdString((dir_ / "nginx.conf").string())};
        // tlsPort_ is 0 without certificates; waiting for it would only run into the time limit.
        if (tlsPort_)
            return web_servers::start(process_, "/usr/sbin/nginx", arguments, {port_, tlsPort_});
        return web_servers::start(process_, "/usr/sbin/nginx", arguments, {port_});
    }

    std::filesystem::path www() const { return dir_ / "www"; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Only of use when certificates were given: without them the port in it is 0. The client has
    // to trust TestCertificates::authority.
    std::string secureUrl(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
    }
    uint16_t port() const { return port_; }

private:
    std::filesystem::path dir_;
    uint16_t port_, tlsPort_;
    QProcess process_;
};

// tinyproxy on 127.0.0.1, logging each connection to `log()`.
class TinyProxy {
public:
    // Unlike NginxServer, this does not make `dir`, which has to exist before the configuration is
    // written.
    explicit TinyProxy(const std::filesystem::path& dir)
        : dir_(dir), port_(web_servers::freePort()) {
        // As root (in CI) it would otherwise drop to a user that cannot write its log.
        const std::string user = ::geteuid() == 0 ? "User root\nGroup root\n" : "";
        web_servers::write(dir_ / "tinyproxy.conf",
                           user + "Port " + std::to_string(port_) +
                               "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nAllow 127.0.0.1\n"
                               "LogFile \"" +
                               (dir_ / "tinyproxy.log").string() +
                               "\"\nLogLevel Connect\nPidFile \"" +
                               (dir_ / "tinyproxy.pid").string() + "\"\n");
    }
    ~TinyProxy() { web_servers::stop(process_); }

    // -d keeps tinyproxy in the foreground, so the process to stop is the one started here.
    // Returns empty once it listens, else what went wrong.
    std::string start() {
        return web_servers::start(
            process_, "/usr/bin/tinyproxy",
            {"-d", "-c", QString::fromStdString((dir_ / "tinyproxy.conf").string())}, {port_});
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Reads the file afresh on each call, so a later call can hold more lines; empty while there
    // is no log file.
    std::string log() const {
        std::ifstream in(dir_ / "tinyproxy.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path dir_;
    uint16_t port_;
    QProcess process_;
};

}  // namespace tarn
