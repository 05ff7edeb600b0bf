#include "base/thread_pool.h"

#include <algorithm>

namespace tarn {

ThreadPool::ThreadPool(size_t threads)
    : limit_(threads != 0 ? threads
                          : std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4)) {
    workers_.reserve(limit_);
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
        if (queue_.size() > idle_ && workers_.size() < limit_) {
            workers_.emplace_back([this] { workLoop(); });
            // Free until it takes an item, so the next item waits for it
            // rather than starting yet another thread.
            ++idle_;
        }
    }
    wake_.notify_one();
}

size_t ThreadPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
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
            --idle_;
        }
        runBackgroundWork(work);
        work = nullptr;  // captured objects go before the thread counts as free
        std::lock_guard lock(mutex_);
        ++idle_;
    }
}

}  // namespace tarn
