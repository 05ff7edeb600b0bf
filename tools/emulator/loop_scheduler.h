#pragma once
// The emulated device's own event loop as a Scheduler: tasks run on the thread
// that calls runDue() (the device thread). post() is safe from any thread and
// makes wakeDescriptor() readable so that a poll() around the loop wakes up.
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"

namespace tarn {

class LoopScheduler : public Scheduler {
public:
    LoopScheduler();
    ~LoopScheduler() override;
    LoopScheduler(const LoopScheduler&) = delete;
    LoopScheduler& operator=(const LoopScheduler&) = delete;

    MonoTime now() const override;
    WallTime wallNow() const override;
    void post(std::function<void()> fn) override;
    TaskHandle after(Duration delay, std::function<void()> fn) override;
    TaskHandle every(Duration interval, std::function<void()> fn) override;

    int wakeDescriptor() const { return wakeRead_; }
    // Runs posted work, then every task that is due. Returns how long until
    // the next task is due, or none when no task waits.
    std::optional<Duration> runDue();

private:
    struct Task {
        std::function<void()> fn;
        LifetimeGuard pending;
        Duration interval{};  // zero for one-shot tasks
    };
    using Key = std::pair<MonoTime, uint64_t>;
    TaskHandle schedule(Duration delay, Duration interval, std::function<void()> fn);

    mutable std::mutex mutex_;
    std::map<Key, Task> tasks_;
    std::vector<std::function<void()>> posted_;
    uint64_t nextSeq_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace tarn
