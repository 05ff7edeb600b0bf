/*
 * Stands in for the network: get() stores the request with its callback, and the test later
 * supplies the result. The stored call and the returned handle hold copies of one guard, so
 * whichever ends it first, answer or cancellation, decides whether the callback runs.
 */
#pragma once
// Records requests; each stays pending until the test answers it.
#include <memory>
#include <vector>

#include "base/lifetime.h"
#include "platform/http_client.h"

namespace tarn {

class FakeHttpClient : public HttpClient {
public:
    struct Call {
        HttpRequest request;
        Completion done;
        LifetimeGuard pending;
    };

    TaskHandle get(HttpRequest request, Completion done) override {
        LifetimeGuard pending;
        calls.push_back({std::move(request), std::move(done), pending});
        return TaskHandle(pending.lifetime(), [pending] { pending.end(); });
    }

    void answer(size_t index, Result<HttpResponse, HttpError> result) {
        Call& call = calls.at(index);
        if (!call.pending.end()) return;
        call.done(std::move(result));
    }
    void answerLast(int status, std::string body) {
        // With no calls, size() - 1 wraps to the largest size_t and at() throws std::out_of_range.
        answer(calls.size() - 1, HttpResponse{status, {}, std::move(body)});
    }

    std::vector<Call> calls;
};

}  // namespace tarn
