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

// The destructor drops the queued work and waits for the work that is running.
class ThreadPool final : public BackgroundExecutor {
public:
    // 0 threads picks a small number from the machine's cores.
    explicit ThreadPool(size_t threads = 0);
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void run(std::function<void()> work) override;
    size_t threadCount() const { return workers_.size(); }

private:
    void workLoop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tarn
