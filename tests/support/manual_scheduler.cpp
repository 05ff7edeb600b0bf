/*
 * Tasks sit in a map ordered by due time, then sequence number; advance() takes them from the
 * front and sets the clock to each one's due time before running it. Posted functions wait in a
 * list of their own, the only state under the mutex, until drainPosted() makes them tasks due at
 * the current time.
 */
#include "support/manual_scheduler.h"

namespace tarn {

ManualScheduler::ManualScheduler(WallTime wallStart) : wallStart_(wallStart) {}

WallTime ManualScheduler::wallNow() const {
    // The clock starts at one hour, so after advance(5s) `elapsed` is 5s.
    auto elapsed = now_ - MonoTime(std::chrono::hours(1));
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(elapsed + wallOffset_);
}

void ManualScheduler::post(std::function<void()> fn) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(fn));
}

TaskHandle ManualScheduler::after(Duration delay, std::function<void()> fn) {
    // Earlier posts take their sequence numbers first, so they run before a new task with no
    // delay.
    drainPosted();
    return schedule(now_ + delay, Duration::zero(), std::move(fn));
}

TaskHandle ManualScheduler::every(Duration interval, std::function<void()> fn) {
    drainPosted();
    return schedule(now_ + interval, interval, std::move(fn));
}

TaskHandle ManualScheduler::schedule(MonoTime due, Duration interval, std::function<void()> fn) {
    LifetimeGuard pending;
    tasks_.emplace(Key{due, nextSeq_++}, Task{std::move(fn), pending, interval});
    return TaskHandle(pending.lifetime(), [pending] { pending.end(); });
}

void ManualScheduler::drainPosted() {
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(postedMutex_);
        posted.swap(posted_);
    }
    for (auto& fn : posted) {
        tasks_.emplace(Key{now_, nextSeq_++}, Task{std::move(fn), {}, {}});
    }
}

void ManualScheduler::advance(Duration d) {
    const MonoTime target = now_ + d;
    for (;;) {
        drainPosted();
        auto it = tasks_.begin();
        if (it == tasks_.end() || it->first.first > target) break;
        auto [due, seq] = it->first;
        Task task = std::move(it->second);
        tasks_.erase(it);
        // A cancelled task stays in the map until its turn, then is dropped without moving the
        // clock.
        if (!task.pending.alive()) continue;
        now_ = due;
        if (task.interval == Duration::zero()) {
            task.pending.end();
            task.fn();
        } else {
            // Keep the same guard so the caller's handle still cancels it.
            auto fn = task.fn;
            // Requeued before the call and counted from the due time: an interval of 3s under
            // advance(10s) runs at 3, 6 and 9s.
            tasks_.emplace(Key{due + task.interval, nextSeq_++}, std::move(task));
            fn();
        }
    }
    now_ = target;
}

size_t ManualScheduler::pendingCount() const {
    size_t n = 0;
    for (const auto& [key, task] : tasks_)
        if (task.pending.alive()) ++n;
    std::lock_guard lock(postedMutex_);
    return n + posted_.size();
}

}  // namespace tarn
