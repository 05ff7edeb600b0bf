#pragma once
// The app's HTTP client: HTTP/1.1 over Qt Network's sockets, one connection
// per request, so that a slow or hostile server holds up no other request.
// Nothing is kept between requests: no cookies, no cache. Redirects are
// followed here (at most 10, to http or https only) so that a request's
// origin headers go to its first origin alone. The time-out covers the whole
// request, redirects included; an answer's head (status and header lines) of
// more than 64 KiB fails it, and a header that would change the request's
// meaning on the wire (a name that is no token, a value with CR, LF or NUL)
// is never sent. Lives and answers on the main thread.
#include <memory>

#include "platform/http_client.h"

class QObject;

namespace tarn {

class QtHttpClient : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    TaskHandle get(HttpRequest request, Completion done) override;

private:
    // Holds the requests under way, which end with it.
    std::unique_ptr<QObject> owner_;
};

}  // namespace tarn
