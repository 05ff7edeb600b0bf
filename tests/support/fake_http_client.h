#pragma once
// Records requests; each stays pending until the test answers it.
#include <memory>
#include <vector>

#include "platform/http_client.h"

namespace tarn {

class FakeHttpClient : public HttpClient {
public:
    struct Call {
        HttpRequest request;
        Completion done;
        std::shared_ptr<bool> alive;
    };

    TaskHandle get(HttpRequest request, Completion done) override {
        auto alive = std::make_shared<bool>(true);
        calls.push_back({std::move(request), std::move(done), alive});
        return TaskHandle(alive, [alive] { *alive = false; });
    }

    void answer(size_t index, Result<HttpResponse, HttpError> result) {
        Call& call = calls.at(index);
        if (!*call.alive) return;
        *call.alive = false;
        call.done(std::move(result));
    }
    void answerLast(int status, std::string body) {
        answer(calls.size() - 1, HttpResponse{status, {}, std::move(body)});
    }

    std::vector<Call> calls;
};

}  // namespace tarn
