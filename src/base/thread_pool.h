#pragma once
// The app's background executor: a small pool of worker threads.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/background_executor.h"

namespace tarn {

// Threads start as work comes, one whenever no started thread is free, up to
// the limit; an idle app keeps none it never needed. The destructor drops the
// queued work and waits for the work that is running.
class ThreadPool final : public BackgroundExecutor {
public:
    // A limit of 0 picks a small number from the machine's cores.
    explicit ThreadPool(size_t threads = 0);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void run(std::function<void()> work) override;
    // The threads started so far.
    size_t threadCount() const;

private:
    void workLoop();

    size_t limit_;
    size_t idle_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tarn
