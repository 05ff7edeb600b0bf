/*
 * Queues work under a mutex and runs it oldest first, only when runNext() or runAll() is called.
 */
#include "support/manual_executor.h"

namespace tarn {

void ManualExecutor::run(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

bool ManualExecutor::runNext() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        work = std::move(queue_.front());
        queue_.pop_front();
    }
    // The lock is released by now, so the work may queue more through run().
    runBackgroundWork(work);
    return true;
}

size_t ManualExecutor::runAll() {
    size_t ran = 0;
    while (runNext()) ++ran;
    return ran;
}

size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace tarn
