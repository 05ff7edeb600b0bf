#pragma once
// The background executor for tests: work waits in a queue until the test
// runs it, on the test's own thread.
#include <deque>
#include <mutex>

#include "base/background_executor.h"

namespace tarn {

class ManualExecutor final : public BackgroundExecutor {
public:
    void run(std::function<void()> work) override;

    // Runs the oldest queued item; false when none is queued.
    bool runNext();
    // Runs queued work, and the work it queues, until none is left; returns how many ran.
    size_t runAll();
    size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace tarn
