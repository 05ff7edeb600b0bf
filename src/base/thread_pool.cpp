#include "base/thread_pool.h"

#include <algorithm>

namespace tarn {

ThreadPool::ThreadPool(size_t threads) {
    if (threads == 0) threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
    workers_.reserve(threads);
    for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { workLoop(); });
}

ThreadPool::~ThreadPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    dropped.clear();  // outside the lock: captured objects may call back into run()
    for (auto& worker : workers_) worker.join();
}

void ThreadPool::run(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ThreadPool::workLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        runBackgroundWork(work);
    }
}

}  // namespace tarn
