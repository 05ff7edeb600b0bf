#pragma once
// Records captures; each stays pending until the test finishes it.
#include <memory>
#include <vector>

#include "platform/screenshot_tool.h"

namespace tarn {

class FakeScreenshotTool : public ScreenshotTool {
public:
    bool mayCapture() override { return allowed; }
    void requestCaptureAccess() override { ++accessRequests; }
    std::optional<std::string> savedLocation() override { return location; }
    TaskHandle capture(std::vector<std::string> arguments,
                       std::function<void(Outcome)> done) override {
        auto alive = std::make_shared<bool>(true);
        captures.push_back({std::move(arguments), std::move(done), alive});
        return TaskHandle(alive, [alive] { *alive = false; });
    }

    void finishLast(Outcome outcome) {
        auto& capture = captures.back();
        if (!*capture.alive) return;
        *capture.alive = false;
        capture.done(std::move(outcome));
    }

    bool allowed = true;
    int accessRequests = 0;
    std::optional<std::string> location;
    struct Capture {
        std::vector<std::string> arguments;
        std::function<void(Outcome)> done;
        std::shared_ptr<bool> alive;
    };
    std::vector<Capture> captures;
};

}  // namespace tarn
