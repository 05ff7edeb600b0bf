#pragma once
// An application source the test drives: it sets the front application and
// activates applications by hand.
#include <functional>
#include <optional>
#include <string>

#include "base/signal.h"
#include "platform/app_activation_source.h"

namespace tarn {

class FakeAppActivationSource : public AppActivationSource {
public:
    std::optional<RunningApp> frontmostApplication() override {
        ++frontmostQueries;
        return frontmost;
    }
    Connection observeActivations(
        std::function<void(const std::optional<RunningApp>&)> onActivate) override {
        ++observations;
        if (onObserve) onObserve();
        return activations_.connect(std::move(onActivate));
    }

    // Brings the application to the front, as the desktop would report it.
    void activate(const std::optional<RunningApp>& app) {
        frontmost = app;
        activations_(app);
    }
    size_t listeners() const { return activations_.listenerCount(); }

    std::optional<RunningApp> frontmost;
    int frontmostQueries = 0;
    int observations = 0;
    std::function<void()> onObserve;

private:
    Signal<const std::optional<RunningApp>&> activations_;
};

}  // namespace tarn
