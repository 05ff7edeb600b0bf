#include "platform/linux/qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>

namespace tarn {
namespace {

constexpr int maxRedirects = 10;
// Qt reads ahead of the body without bound unless told otherwise: with this
// buffer at most the body limit plus one buffer is read before a long body
// without a length is stopped.
constexpr qint64 kReadBuffer = 256 * 1024;

bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Header names compare without regard to case; a later one replaces an earlier one.
void setHeaders(HttpHeaders& into, const HttpHeaders& from) {
    for (const auto& header : from) {
        std::erase_if(into, [&](const auto& old) { return sameName(old.first, header.first); });
        into.push_back(header);
    }
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    auto port = [](const QUrl& url) { return url.port(url.scheme() == "https" ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

std::string sizeText(size_t bytes) {
    constexpr size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// One request with its redirects. Owned by the manager until it ends.
class Transfer : public QObject {
public:
    Transfer(QNetworkAccessManager* manager, HttpRequest request, HttpClient::Completion done,
             std::shared_ptr<bool> alive)
        : QObject(manager),
          manager_(manager),
          request_(std::move(request)),
          done_(std::move(done)),
          alive_(std::move(alive)) {
        origin_ = QUrl(QString::fromStdString(request_.url));
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this,
                [this] { finish(fail(HttpError{"the request timed out"})); });
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(request_.timeout));
    }

    void start(const QUrl& url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        HttpHeaders headers = request_.headers;
        if (sameOrigin(url, origin_)) setHeaders(headers, request_.originHeaders);
        for (const auto& [name, value] : headers)
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

        body_.clear();
        reply_ = manager_->get(request);
        reply_->setReadBufferSize(kReadBuffer);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
            reply_->setReadBufferSize(kReadBuffer);
            bool known = false;
            qlonglong length =
                reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > static_cast<qlonglong>(request_.bodyLimit)) tooLarge();
        });
        connect(reply_, &QNetworkReply::readyRead, this, [this] {
            body_ += reply_->readAll();
            if (static_cast<size_t>(body_.size()) > request_.bodyLimit) tooLarge();
        });
        connect(reply_, &QNetworkReply::finished, this, [this] { ended(); });
    }

    void cancel() {
        done_ = nullptr;
        stop();
    }

private:
    void tooLarge() {
        finish(fail(HttpError{"the response is larger than " + sizeText(request_.bodyLimit)}));
    }

    void ended() {
        QVariant statusValue = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        auto error = reply_->error();
        // Errors below 100 are the network's own (refused, closed early, timed
        // out, TLS); the others stand for an HTTP status, which is answered as such.
        if (!statusValue.isValid() || (error != QNetworkReply::NoError && error < 100)) {
            return finish(fail(HttpError{reply_->errorString().toStdString()}));
        }
        int status = statusValue.toInt();
        QByteArray location = reply_->rawHeader("Location");
        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            !location.isEmpty()) {
            QUrl next = reply_->url().resolved(QUrl::fromEncoded(location));
            if (next.scheme() != "http" && next.scheme() != "https")
                return finish(
                    fail(HttpError{"redirected to an address that is not http or https"}));
            if (++redirects_ > maxRedirects) return finish(fail(HttpError{"too many redirects"}));
            releaseReply();
            return start(next);
        }
        body_ += reply_->readAll();
        if (static_cast<size_t>(body_.size()) > request_.bodyLimit) return tooLarge();
        HttpResponse response;
        response.status = status;
        for (const auto& [name, value] : reply_->rawHeaderPairs())
            response.headers.emplace_back(name.toStdString(), value.toStdString());
        response.body = body_.toStdString();
        finish(std::move(response));
    }

    void finish(Result<HttpResponse, HttpError> result) {
        auto done = std::move(done_);
        done_ = nullptr;
        stop();
        if (done) done(std::move(result));
    }

    void releaseReply() {
        if (!reply_) return;
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }

    void stop() {
        if (stopped_) return;
        stopped_ = true;
        *alive_ = false;
        timer_.stop();
        releaseReply();
        deleteLater();
    }

    QNetworkAccessManager* manager_;
    HttpRequest request_;
    HttpClient::Completion done_;
    std::shared_ptr<bool> alive_;
    QUrl origin_;
    QTimer timer_;
    QNetworkReply* reply_ = nullptr;
    QByteArray body_;
    int redirects_ = 0;
    bool stopped_ = false;
};

}  // namespace

QtHttpClient::QtHttpClient() = default;

QtHttpClient::~QtHttpClient() = default;

TaskHandle QtHttpClient::get(HttpRequest request, Completion done) {
    // Made with the first request: an app that fetches nothing keeps no
    // network state.
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        // Nothing on disk, nothing remembered between requests.
        manager_->setCache(nullptr);
    }
    auto alive = std::make_shared<bool>(true);
    QUrl url(QString::fromStdString(request.url));
    auto* transfer = new Transfer(manager_.get(), std::move(request), std::move(done), alive);
    transfer->start(url);
    QPointer<Transfer> weak(transfer);
    return TaskHandle(alive, [weak] {
        if (weak) weak->cancel();
    });
}

}  // namespace tarn
