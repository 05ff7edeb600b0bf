#pragma once
// One HTTP client for the whole app. Requests are GETs; the answer (or the
// transport error) comes back on the main thread.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/scheduler.h"

namespace tarn {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url{};
    // Sent in this order; a later header replaces an earlier one of the same name.
    HttpHeaders headers{};
    // Sent after `headers`, replacing any of the same name, but only to the
    // first request's host: a redirect elsewhere gets `headers` alone.
    HttpHeaders originHeaders{};
    Duration timeout = std::chrono::seconds(15);
    // A longer body fails the request rather than filling memory.
    size_t bodyLimit = 4 * 1024 * 1024;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers{};
    std::string body{};
};

struct HttpError {
    // A sentence for the user, such as "Connection refused".
    std::string message{};
    bool operator==(const HttpError&) const = default;
};

class HttpClient {
public:
    using Completion = std::function<void(Result<HttpResponse, HttpError>)>;

    virtual ~HttpClient() = default;
    // Cancelling or destroying the handle aborts the request and drops `done`.
    virtual TaskHandle get(HttpRequest request, Completion done) = 0;
};

}  // namespace tarn
