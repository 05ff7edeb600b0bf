#pragma once
// Time and the main thread, as the decision-making code sees them. The app runs
// these on the Qt event loop; tests use a ManualScheduler with virtual time.
#include <chrono>
#include <functional>
#include <memory>

#include "base/lifetime.h"

namespace tarn {

using Duration = std::chrono::steady_clock::duration;
using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// The longest delay anything is scheduled for: about a century, which a clock
// can still add to its present time.
inline constexpr Duration kLongestDelay = std::chrono::hours(24 * 365 * 100);

// A count of seconds from a file or a user as a delay: zero for a negative or
// NaN count, kLongestDelay for a larger or infinite one (converting those
// directly would overflow).
inline Duration secondsDuration(double seconds) {
    if (!(seconds > 0)) return Duration::zero();
    if (seconds >= std::chrono::duration<double>(kLongestDelay).count()) return kLongestDelay;
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// What pure code needs of time: a monotonic clock for intervals and the wall
// clock for what the user reads.
class Clock {
public:
    virtual ~Clock() = default;
    virtual MonoTime now() const = 0;
    virtual WallTime wallNow() const = 0;
};

// A scheduled task. Destroying or cancelling the handle stops the task from
// running again; replacing a handle field therefore cancels the old task.
// Must be used on the main thread. `task` is the task's own lifetime, which
// its runner ends when the task is done and `cancel` ends too.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(Lifetime task, std::function<void()> cancel)
        : task_(std::move(task)), cancel_(std::move(cancel)) {}
    TaskHandle(TaskHandle&& other) noexcept { *this = std::move(other); }
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            task_ = std::move(other.task_);
            cancel_ = std::move(other.cancel_);
            other.cancel_ = nullptr;
        }
        return *this;
    }
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle() { cancel(); }

    void cancel() {
        if (cancel_) {
            auto c = std::move(cancel_);
            cancel_ = nullptr;
            c();
        }
        task_ = Lifetime();
    }
    // True while the task may still run (a one-shot task that has run is inactive).
    bool active() const { return task_.alive(); }

private:
    Lifetime task_;
    std::function<void()> cancel_;
};

class Scheduler : public Clock {
public:
    // Runs fn soon on the main thread. The only member safe to call from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once, delay from now.
    [[nodiscard]] virtual TaskHandle after(Duration delay, std::function<void()> fn) = 0;
    // Runs fn every interval, the first time one interval from now; each run is
    // followed by a sleep of one interval.
    [[nodiscard]] virtual TaskHandle every(Duration interval, std::function<void()> fn) = 0;
};

}  // namespace tarn
