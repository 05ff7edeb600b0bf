/*
 * Plays the screenshot tool without capturing anything. capture() stores the request, its callback
 * and a guard shared with the returned handle, so a cancelled capture never reports an outcome.
 */
#pragma once
// Records captures; each stays pending until the test finishes it.
#include <memory>
#include <vector>

#include "base/lifetime.h"
#include "platform/screenshot_tool.h"

namespace tarn {

class FakeScreenshotTool : public ScreenshotTool {
public:
    // Only answers the question: capture() does not look at allowed and records the request either
    // way.
    bool mayCapture() override { return allowed; }
    void requestCaptureAccess() override { ++accessRequests; }
    std::optional<std::string> savedLocation() override { return location; }
    TaskHandle capture(ScreenshotRequest request, std::function<void(Outcome)> done) override {
        LifetimeGuard pending;
        captures.push_back({std::move(request), std::move(done), pending});
        return TaskHandle(pending.lifetime(), [pending] { pending.end(); });
    }

    void finishLast(Outcome outcome) {
        // Needs an earlier capture(), since back() on an empty vector is undefined.
        auto& capture = captures.back();
        if (!capture.pending.end()) return;
        capture.done(std::move(outcome));
    }

    bool allowed = true;
    int accessRequests = 0;
    std::optional<std::string> location;
    struct Capture {
        ScreenshotRequest request;
        std::function<void(Outcome)> done;
        LifetimeGuard pending;
    };
    std::vector<Capture> captures;
};

}  // namespace tarn
