/*
 * Performs HTTP GET requests on Qt sockets without blocking the thread. get creates a Transfer and
 * lets the event loop start it; start opens a socket, and arriving bytes collect in received_,
 * which step consumes phase by phase: the head, then a body framed by length, by chunks or by the
 * connection's close. A redirect calls start again with a new socket, while the timer and the
 * redirect count carry on. Answers and errors end in finish, cancellation in cancel; both go
 * through stop, and the completion runs at most once.
 */
#include "platform/linux/qt_http_client.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/linux/qt_text.h"

namespace tarn {
namespace {

constexpr int maxRedirects = 10;
// A socket reads ahead without bound unless told otherwise: with this buffer
// at most the body limit plus one buffer is read before a long body without
// a length is stopped.
constexpr qint64 kReadBuffer = 256 * 1024;
// The status line and header lines of an answer, and the framing lines of a
// chunked body, together.
constexpr size_t kHeadLimit = 64 * 1024;

bool sameName(const std::string& a, const std::string& b) {
    // With both ends given, names of different length compare unequal. The casts are needed
    // because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Header names compare without regard to case; a later one replaces an earlier one.
void setHeaders(HttpHeaders& into, const HttpHeaders& from) {
    for (const auto& header : from) {
        // Erasing every old match first leaves one entry for the name, now at the end of the list.
        std::erase_if(into, [&](const auto& old) { return sameName(old.first, header.first); });
        into.push_back(header);
    }
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto port = [](const QUrl& url) { return url.port(url.scheme() == "https" ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

// Uses the larger unit only when it divides evenly: 65536 reads "64 KiB", 1536 stays "1536 bytes".
std::string sizeText(size_t bytes) {
    constexpr size_t kibibyte = 1024, mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    if (bytes >= kibibyte && bytes % kibibyte == 0)
        return std::to_string(bytes / kibibyte) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// A token (RFC 9110) names a header; a value holds no line break or NUL.
bool sendable(const std::string& name, const std::string& value) {
    constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && kTokenMarks.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    // The explicit length keeps the NUL in the set, where a plain literal would end before it. A
    // line break in a value would end the header and begin another one.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

QByteArray trimmed(QByteArray bytes) {
    return bytes.trimmed();
}

// One request with its redirects, each over a connection of its own on the
// main thread, so that a slow or hostile server holds up no other request
// and closing the connection ends it at once. HTTP/1.1 with
// "Connection: close"; the head and the body are bounded.
class Transfer : public QObject {
public:
    Transfer(QObject* owner, HttpRequest request, HttpClient::Completion done)
        : QObject(owner), request_(std::move(request)), done_(std::move(done)) {
        origin_ = QUrl(qs(request_.url));
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this,
                [this] { finish(fail(HttpError{"the request timed out"})); });
        // Started once, so the limit covers all redirects together. Rounding up keeps a timeout
        // below a millisecond from becoming zero.
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(request_.timeout));
    }

    // Begins the first request and each redirect alike. The old socket goes first, so that none of
    // its signals reaches the new request's state.
    void start(const QUrl& url) {
        releaseSocket();
        url_ = url;
        const bool secure = url.scheme() == "https";
        if ((!secure && url.scheme() != "http") || url.host().isEmpty())
            return finish(fail(HttpError{"the address is not an http or https address"}));
        HttpHeaders headers = request_.headers;
        // Compared with the first address, not the previous one: a redirect to another origin
        // leaves these headers out, and one that leads back gets them again. They replace general
        // headers of the same name.
        if (sameOrigin(url, origin_)) setHeaders(headers, request_.originHeaders);
        for (const auto& [name, value] : headers)
            if (!sendable(name, value))
                return finish(fail(HttpError{"the header \"" + name + "\" cannot be sent"}));
        // Built before connecting and written once the connection stands.
        head_ = requestHead(url, headers);

        body_.clear();
        received_.clear();
        phase_ = Phase::head;
        const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
        if (secure) {
            if (!QSslSocket::supportsSsl())
                return finish(fail(HttpError{"HTTPS is not available on this computer"}));
            auto* socket = new QSslSocket(this);
            socket_ = socket;
            watch();
            // Waits for encrypted, not connected, so the request follows the TLS handshake. A
            // failed handshake arrives as a socket error instead.
            connect(socket, &QSslSocket::encrypted, this, [this] { socket_->write(head_); });
            socket->connectToHostEncrypted(url.host(), port);
        } else {
            socket_ = new QTcpSocket(this);
            watch();
            connect(socket_, &QTcpSocket::connected, this, [this] { socket_->write(head_); });
            socket_->connectToHost(url.host(), port);
        }
    }

    // Ends when the transfer stops or goes.
    Lifetime lifetime() const { return pending_.lifetime(); }

    // Dropping the completion first makes a cancelled transfer end silently.
    void cancel() {
        done_ = nullptr;
        stop();
    }

private:
    // A chunked body goes round chunkSize, chunkData and chunkEnd until a chunk of size zero leads
    // to trailer. The other two framings stay in their one phase to the end.
    enum class Phase { head, length, chunkSize, chunkData, chunkEnd, trailer, untilClose };

    static QByteArray requestHead(const QUrl& url, const HttpHeaders& headers) {
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // A colon in the host means an IPv6 address, which needs brackets to be told apart from a
        // port.
        if (host.contains(':')) host = "[" + host + "]";
        const int defaultPort = url.scheme() == "https" ? 443 : 80;
        if (url.port(defaultPort) != defaultPort) host += ":" + QByteArray::number(url.port());
        QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : headers)
            head +=
                QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        return head + "Connection: close\r\n\r\n";
    }

    // Called before connecting, so that no signal is missed and the read buffer is bounded from
    // the first byte.
    void watch() {
        socket_->setReadBufferSize(kReadBuffer);
        connect(socket_, &QAbstractSocket::readyRead, this, [this] { received(); });
        connect(socket_, &QAbstractSocket::disconnected, this, [this] { closed(); });
        connect(socket_, &QAbstractSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) {
                    // The server closing the connection is no failure in itself: closed decides
                    // whether the answer was complete.
                    if (error == QAbstractSocket::RemoteHostClosedError) return closed();
                    finish(fail(HttpError{socket_->errorString().toStdString()}));
                });
    }

    void received() {
        received_ += socket_->readAll();
        // One read may hold several pieces, such as the head and a few chunks, so steps run until
        // one needs more bytes or has ended or redirected the transfer.
        while (!stopped_ && step()) {
        }
    }

    // Takes what it can from `received_`; false when it needs more.
    bool step() {
        switch (phase_) {
            case Phase::head:
                return readHead();
            case Phase::length: {
                // Takes no more than the announced length; anything the server sends beyond it
                // stays unused.
                const qint64 take = std::min<qint64>(remaining_, received_.size());
                if (!addBody(received_.first(take))) return false;
                received_.remove(0, take);
                remaining_ -= take;
                if (remaining_ == 0) complete();
                return false;
            }
            case Phase::untilClose:
                // Here only the connection's close marks the end, so the answer is completed in
                // closed.
                addBody(received_);
                received_.clear();
                return false;
            case Phase::chunkSize: {
                const auto line = takeLine();
                if (!line) return false;
                bool ok = false;
                // The size is hexadecimal and may carry extensions after a semicolon: "1a;x=y"
                // means 26 bytes.
                const QByteArray size = trimmed(line->split(';').front());
                remaining_ = size.toLongLong(&ok, 16);
                if (!ok || size.isEmpty() || remaining_ < 0) return malformed();
                phase_ = remaining_ == 0 ? Phase::trailer : Phase::chunkData;
                return true;
            }
            case Phase::chunkData: {
                // A chunk may arrive in parts: with 1500 of 4096 bytes here, 2596 remain for later
                // reads. The total is not known beforehand, so addBody checks the limit each time.
                const qint64 take = std::min<qint64>(remaining_, received_.size());
                if (!addBody(received_.first(take))) return false;
                received_.remove(0, take);
                remaining_ -= take;
                if (remaining_ > 0) return false;
                phase_ = Phase::chunkEnd;
                return true;
            }
            case Phase::chunkEnd: {
                const auto line = takeLine();
                if (!line) return false;
                // The chunk's data must be followed directly by a line break; anything else means
                // the size was wrong.
                if (!line->isEmpty()) return malformed();
                phase_ = Phase::chunkSize;
                return true;
            }
            case Phase::trailer: {
                const auto line = takeLine();
                if (!line) return false;
                // Trailer lines are read and dropped; the empty one ends the answer.
                if (line->isEmpty()) complete();
                return !line->isEmpty();
            }
        }
        return false;
    }

    // One line without its line break, once it is all there; lines within
    // the body's framing share the head's bound.
    std::optional<QByteArray> takeLine() {
        const qsizetype end = received_.indexOf('\n');
        if (end < 0) {
            // Counts the unfinished line too, so one that never ends cannot grow past the limit.
            // It is added to framingBytes_ only once complete, hence not twice.
            if (framingBytes_ + received_.size() > static_cast<qsizetype>(kHeadLimit))
                headTooLarge();
            return std::nullopt;
        }
        framingBytes_ += end + 1;
        if (framingBytes_ > static_cast<qsizetype>(kHeadLimit)) {
            headTooLarge();
            return std::nullopt;
        }
        QByteArray line = received_.first(end);
        received_.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        return line;
    }

    bool readHead() {
        // The head ends at the first empty line; what was looked at before
        // is not looked at again, but for the last two bytes.
        qsizetype end = -1;
        for (qsizetype at = received_.indexOf('\n', scanned_); at >= 0;
             at = received_.indexOf('\n', at + 1)) {
            const qsizetype next = at + 1;
            if (next < received_.size() && received_[next] == '\n') {
                end = next + 1;
                break;
            }
            if (next + 1 < received_.size() && received_[next] == '\r' &&
                received_[next + 1] == '\n') {
                end = next + 2;
                break;
            }
        }
        const auto limit = static_cast<qsizetype>(kHeadLimit);
        if (end < 0) {
            // The last two bytes may be the start of the empty line. If 100 bytes end in "\n\r",
            // the search resumes at 98 and finds the end when the next "\n" arrives.
            scanned_ = std::max<qsizetype>(0, received_.size() - 2);
            if (framingBytes_ + received_.size() > limit) headTooLarge();
            return false;
        }
        // Interim heads add up here as well, so a long series of them runs into the same limit.
        framingBytes_ += end;
        if (framingBytes_ > limit) {
            headTooLarge();
            return false;
        }
        scanned_ = 0;
        const QByteArray head = received_.first(end);
        // What remains in received_ is the beginning of the body or, after an interim answer, of
        // the next head.
        received_.remove(0, end);
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = trimmed(lines.front());
        bool ok = false;
        // In "HTTP/1.1 200 OK" the status takes positions 9 to 11. Position 12 must be a space or
        // missing, which refuses "2000".
        const int status = statusLine.mid(9, 3).toInt(&ok);
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 ||
            (statusLine.size() > 12 && statusLine[12] != ' '))
            return malformed();
        HttpHeaders headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty()) continue;
            // A line starting with a blank continues the previous header and is joined to it with
            // one space.
            if ((line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
                headers.back().second += " " + trimmed(line).toStdString();
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or with nothing before it, are skipped rather than failing
            // the answer.
            if (colon <= 0) continue;
            headers.emplace_back(line.first(colon).toStdString(),
                                 trimmed(line.mid(colon + 1)).toStdString());
        }
        // An interim answer: the real one follows.
        if (status < 200) return true;
        status_ = status;
        headers_ = std::move(headers);
        return begin();
    }

    std::optional<std::string> header(std::string_view name) const {
        std::optional<std::string> found;
        for (const auto& [key, value] : headers_)
            if (sameName(key, std::string(name))) found = value;
        return found;
    }

    // What follows the head; false when the transfer is over.
    bool begin() {
        const auto location = header("Location");
        if ((status_ == 301 || status_ == 302 || status_ == 303 || status_ == 307 ||
             status_ == 308) &&
            location && !location->empty()) {
            QUrl next = url_.resolved(QUrl::fromEncoded(QByteArray::fromStdString(*location)));
            if (next.scheme() != "http" && next.scheme() != "https") {
                finish(fail(HttpError{"redirected to an address that is not http or https"}));
                return false;
            }
            // Ten redirects are followed; the eleventh fails.
            if (++redirects_ > maxRedirects) {
                finish(fail(HttpError{"too many redirects"}));
                return false;
            }
            // The rest of this answer is discarded with its socket. Returning false ends the step
            // loop, which must not go on with the state start has just reset.
            start(next);
            return false;
        }
        if (status_ == 204 || status_ == 304) {
            complete();
            return false;
        }
        const auto coding = header("Transfer-Encoding");
        if (coding && QByteArray::fromStdString(*coding).toLower().trimmed().endsWith("chunked")) {
            phase_ = Phase::chunkSize;
            return true;
        }
        if (const auto length = header("Content-Length")) {
            bool ok = false;
            remaining_ = QByteArray::fromStdString(*length).trimmed().toLongLong(&ok);
            if (!ok || remaining_ < 0) return malformed();
            // An announced length over the limit fails before any of the body is taken.
            if (static_cast<quint64>(remaining_) > request_.bodyLimit) {
                tooLarge();
                return false;
            }
            phase_ = Phase::length;
            if (remaining_ == 0) {
                complete();
                return false;
            }
            return true;
        }
        phase_ = Phase::untilClose;
        return true;
    }

    bool addBody(const QByteArray& bytes) {
        body_ += bytes;
        // A body of exactly the limit is accepted.
        if (static_cast<size_t>(body_.size()) <= request_.bodyLimit) return true;
        tooLarge();
        return false;
    }

    void closed() {
        // A close is reported both as an error and as a disconnection, so the second report may
        // find the transfer already over.
        if (stopped_ || !socket_) return;
        // Bytes still held by the socket may complete the answer and are parsed before it is
        // judged cut short.
        received_ += socket_->readAll();
        while (!stopped_ && step()) {
        }
        if (stopped_) return;
        if (phase_ == Phase::untilClose) return complete();
        finish(fail(HttpError{phase_ == Phase::head && status_ == 0 && received_.isEmpty()
                                  ? "the server closed the connection without answering"
                                  : "the server closed the connection before the answer ended"}));
    }

    void complete() {
        HttpResponse response;
        response.status = status_;
        response.headers = std::move(headers_);
        response.body = body_.toStdString();
        finish(std::move(response));
    }

    bool malformed() {
        finish(fail(HttpError{"the server's answer is not valid HTTP"}));
        return false;
    }
    void headTooLarge() {
        finish(fail(HttpError{"the response headers are larger than " + sizeText(kHeadLimit)}));
    }
    void tooLarge() {
        finish(fail(HttpError{"the response is larger than " + sizeText(request_.bodyLimit)}));
    }

    // The completion is taken out and the transfer stopped before it is called, so it finds
    // everything released and a second finish has nothing left to call.
    void finish(Result<HttpResponse, HttpError> result) {
        auto done = std::move(done_);
        done_ = nullptr;
        stop();
        if (done) done(std::move(result));
    }

    void releaseSocket() {
        if (!socket_) return;
        // Disconnected before abort, whose signals would otherwise enter closed. The deletion is
        // deferred because this often runs inside one of the socket's own signals.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
        status_ = 0;
        // Each connection gets the full allowance for its head and framing lines.
        framingBytes_ = 0;
        scanned_ = 0;
    }

    void stop() {
        // Works once; later calls change nothing. The object deletes itself through the event
        // loop, as its own methods are still on the stack here.
        if (stopped_) return;
        stopped_ = true;
        pending_.end();
        timer_.stop();
        releaseSocket();
        deleteLater();
    }

    HttpRequest request_;
    HttpClient::Completion done_;
    LifetimeGuard pending_;
    // The address first asked for; it stays fixed while url_ follows the redirects.
    QUrl origin_;
    QUrl url_;
    QTimer timer_;
    QTcpSocket* socket_ = nullptr;
    QByteArray head_;
    // Bytes read from the socket but not yet parsed.
    QByteArray received_;
    QByteArray body_;
    Phase phase_ = Phase::head;
    int status_ = 0;
    HttpHeaders headers_;
    // What is left of the whole body or of the current chunk, depending on the phase.
    qint64 remaining_ = 0;
    qsizetype framingBytes_ = 0;  // of heads and chunk lines
    qsizetype scanned_ = 0;
    int redirects_ = 0;
    bool stopped_ = false;
};

}  // namespace

QtHttpClient::QtHttpClient() = default;

QtHttpClient::~QtHttpClient() = default;

TaskHandle QtHttpClient::get(HttpRequest request, Completion done) {
    // Each transfer is a child of this object and is deleted with it, without its completion being
    // called.
    if (!owner_) owner_ = std::make_unique<QObject>();
    QUrl url(qs(request.url));
    auto* transfer = new Transfer(owner_.get(), std::move(request), std::move(done));
    // Started from the event loop, so that even an address refused at once
    // is answered after get returns, as every other answer is.
    QTimer::singleShot(0, transfer, [transfer, url] { transfer->start(url); });
    // The transfer deletes itself when done, so a handle kept longer must not hold a plain
    // pointer.
    QPointer<Transfer> weak(transfer);
    return TaskHandle(transfer->lifetime(), [weak] {
        if (weak) weak->cancel();
    });
}

}  // namespace tarn
