#pragma once
// The app's HTTP client on Qt Network. Nothing is kept between requests: no
// cookies are sent or stored, no cache is read or written. Redirects are
// followed here (at most 10, to http or https only) so that a request's
// origin headers go to its first origin alone. The time-out covers the whole
// request, redirects included. Lives and answers on the main thread.
#include <memory>

#include "platform/http_client.h"

class QNetworkAccessManager;

namespace tarn {

class QtHttpClient : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    TaskHandle get(HttpRequest request, Completion done) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace tarn
