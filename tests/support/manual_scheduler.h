#pragma once
// Virtual time for tests: nothing runs until advance() or runPending(), and
// then tasks run in deadline order (equal deadlines in the order scheduled),
// including tasks scheduled by the tasks that run.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"

namespace tarn {

class ManualScheduler : public Scheduler {
public:
    explicit ManualScheduler(WallTime wallStart = WallTime(std::chrono::seconds(1'800'000'000)));

    MonoTime now() const override { return now_; }
    WallTime wallNow() const override;
    void post(std::function<void()> fn) override;
    TaskHandle after(Duration delay, std::function<void()> fn) override;
    TaskHandle every(Duration interval, std::function<void()> fn) override;

    // Moves virtual time forward by d, running every task that falls due.
    void advance(Duration d);
    // Runs what is due now (posted work included) without moving time.
    void runPending() { advance(Duration::zero()); }
    // Moves the wall clock alone (the user changed the time).
    void shiftWallClock(Duration d) { wallOffset_ += d; }
    size_t pendingCount() const;

private:
    struct Task {
        std::function<void()> fn;
        LifetimeGuard pending;
        Duration interval{};  // zero for one-shot tasks
    };
    using Key = std::pair<MonoTime, uint64_t>;
    TaskHandle schedule(MonoTime due, Duration interval, std::function<void()> fn);
    void drainPosted();

    MonoTime now_{std::chrono::hours(1)};
    WallTime wallStart_;
    Duration wallOffset_{};
    uint64_t nextSeq_ = 0;
    std::map<Key, Task> tasks_;
    mutable std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace tarn
