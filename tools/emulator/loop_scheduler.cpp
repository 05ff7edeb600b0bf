/*
 * Runs posted functions and timed tasks on the thread that calls runDue(). Other threads add work
 * under the mutex and write a byte to a pipe, which wakes a poll on its read end. Timed tasks wait
 * in a map ordered by due time, and runDue() returns how long the caller may sleep.
 */
#include "emulator/loop_scheduler.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarn {

LoopScheduler::LoopScheduler() {
    int fds[2] = {-1, -1};
    // Non-blocking on both ends: the drain loop in runDue() must stop at an empty pipe, and post()
    // must not hang on a full one.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

LoopScheduler::~LoopScheduler() {
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

MonoTime LoopScheduler::now() const {
    return std::chrono::steady_clock::now();
}

WallTime LoopScheduler::wallNow() const {
    return std::chrono::system_clock::now();
}

void LoopScheduler::post(std::function<void()> fn) {
    {
        std::lock_guard guard(mutex_);
        posted_.push_back(std::move(fn));
    }
    char byte = 1;
    // A write failing on a full pipe loses nothing, because the unread bytes already wake the
    // loop.
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
}

TaskHandle LoopScheduler::after(Duration delay, std::function<void()> fn) {
    return schedule(delay, Duration::zero(), std::move(fn));
}

TaskHandle LoopScheduler::every(Duration interval, std::function<void()> fn) {
    return schedule(interval, interval, std::move(fn));
}

TaskHandle LoopScheduler::schedule(Duration delay, Duration interval, std::function<void()> fn) {
    LifetimeGuard pending;
    {
        std::lock_guard guard(mutex_);
        // The sequence number keeps keys unique and runs tasks due at the same instant in the
        // order they were scheduled.
        tasks_.emplace(Key{now() + delay, nextSeq_++}, Task{std::move(fn), pending, interval});
    }
    post([] {});  // the loop recomputes its next wake-up
    return TaskHandle(pending.lifetime(), [pending] { pending.end(); });
}

std::optional<Duration> LoopScheduler::runDue() {
    char drain[64];
    // Drained before the queue is taken; the other way round, a post in between could lose its
    // wake-up.
    while (::read(wakeRead_, drain, sizeof drain) > 0) {
    }
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard guard(mutex_);
        // Swapped out so the functions run without the lock and may call post() themselves; what
        // they add waits for the next runDue().
        posted.swap(posted_);
    }
    for (auto& fn : posted) fn();

    for (;;) {
        Task task;
        {
            std::lock_guard guard(mutex_);
            if (tasks_.empty()) return std::nullopt;
            auto first = tasks_.begin();
            // Cancelling only marks a task, and it is removed once it reaches the front.
            if (!first->second.pending.alive()) {
                tasks_.erase(first);
                continue;
            }
            if (first->first.first > now()) return first->first.first - now();
            task = std::move(first->second);
            tasks_.erase(first);
        }
        if (task.interval == Duration::zero()) task.pending.end();
        task.fn();
        // A task may cancel itself while running. The next run counts from the end of this one: a
        // 100 ms interval with 30 ms of work starts about every 130 ms.
        if (task.interval != Duration::zero() && task.pending.alive()) {
            std::lock_guard guard(mutex_);
            tasks_.emplace(Key{now() + task.interval, nextSeq_++}, std::move(task));
        }
    }
}

}  // namespace tarn
