/*
 * Fetches image bytes from a URL and hands them to a callback, with an empty optional for every
 * kind of failure. Local files are read on the spot, while web addresses go through Qt's network
 * classes and need a running event loop. There a timer, the progress signal and the finished
 * signal compete to end the request, and the first one settles the result.
 */
#include "artwork_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "base/lifetime.h"
#include "platform/linux/qt_text.h"

namespace tarn {

ArtworkLoader::ArtworkLoader() = default;
ArtworkLoader::~ArtworkLoader() = default;

QNetworkAccessManager* ArtworkLoader::network() {
    // Created on the first web request, so loading local files never needs one.
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    return network_.get();
}

std::optional<std::vector<uint8_t>> ArtworkLoader::readFile(const std::string& path) {
    // Opened without blocking and checked on the open file: a FIFO or a device
    // named by the URL is neither waited on nor read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::vector<uint8_t>> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLimit) {
        // Set before reading, so an empty file gives an empty vector rather than no result.
        bytes.emplace();
        uint8_t chunk[65536];
        ssize_t count;
        while ((count = ::read(fd, chunk, sizeof chunk)) > 0) {
            bytes->insert(bytes->end(), chunk, chunk + count);
            if (static_cast<int64_t>(bytes->size()) > kLimit) break;  // it grew meanwhile
        }
        // A read error discards what was already collected. Exactly 8 MiB still passes.
        if (count < 0 || static_cast<int64_t>(bytes->size()) > kLimit) bytes.reset();
    }
    ::close(fd);
    return bytes;
}

void ArtworkLoader::load(const std::string& url, Done done) {
    QUrl address(qs(url), QUrl::StrictMode);
    QString scheme = address.scheme().toLower();
    if (address.isValid() && scheme == QStringLiteral("file") && address.host().isEmpty())
        return done(readFile(address.toLocalFile().toStdString()));
    if (!address.isValid() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return done(std::nullopt);

    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network()->get(request);
    LifetimeGuard pending;
    auto finish = [reply, pending, done](std::optional<std::vector<uint8_t>> bytes) {
        // Every copy of finish shares this guard, so later calls return here and done is not run
        // twice.
        if (!pending.end()) return;
        // Disconnected before abort(), which itself emits finished. The reply is deleted later
        // because this may be running inside one of its own signals.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
        done(std::move(bytes));
    };
    // The transfer time-out restarts with every byte; this one bounds the whole.
    QTimer::singleShot(kTimeoutMs, reply, [finish] { finish(std::nullopt); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [finish](qint64 received, qint64 total) {
                         // The total is -1 while the server gives no length, so the received count
                         // is checked as well.
                         if (received > kLimit || total > kLimit) finish(std::nullopt);
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finish] {
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A reply without an HTTP status reads as 0 and fails the range check.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            return finish(std::nullopt);
        QByteArray body = reply->readAll();
        if (body.size() > kLimit) return finish(std::nullopt);
        finish(std::vector<uint8_t>(body.begin(), body.end()));
    });
}

}  // namespace tarn
