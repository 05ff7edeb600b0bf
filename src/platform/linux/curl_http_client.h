#pragma once
// The app's HTTP client: libcurl's multi interface driven by the main
// thread's event loop (a socket notifier per socket, one timer, names looked
// up on libcurl's own threads), so nothing blocks and connections are kept
// for the next request to the same server (HTTP/2 where it is offered).
// Proxies come from the environment as curl reads them (http_proxy,
// https_proxy, no_proxy); answers compressed with gzip or deflate arrive
// decoded. Nothing else is kept between requests: no cookies, no cache.
//
// The policy on top is ours: redirects are followed here (at most 10, to
// http or https only), so that a request's origin headers and the address's
// own credentials go to its first origin alone. The time-out covers the
// whole request, redirects included; an answer's head of more than 64 KiB
// fails it, as does a body that decodes to more than its limit, and a header
// that would change the request's meaning on the wire (a name that is no
// token, a value with a control byte other than tab) is never sent.
// Lives and answers on the main thread.
#include <memory>

#include "platform/http_client.h"

namespace tarn {

class CurlHttpClient : public HttpClient {
public:
    CurlHttpClient();
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    TaskHandle get(HttpRequest request, Completion done) override;

private:
    class Engine;
    // Holds the requests under way, which end with it.
    std::unique_ptr<Engine> engine_;
};

}  // namespace tarn
