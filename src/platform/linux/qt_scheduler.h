#pragma once
// The app's scheduler: tasks run on the thread of the Qt event loop that owns
// this object (the main thread); post() is safe from any thread.
#include <QObject>
#include <limits>

#include "base/scheduler.h"

namespace tarn {

class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    MonoTime now() const override;
    WallTime wallNow() const override;
    void post(std::function<void()> fn) override;
    TaskHandle after(Duration delay, std::function<void()> fn) override;
    TaskHandle every(Duration interval, std::function<void()> fn) override;

    // A QTimer counts milliseconds in an int: a longer delay is armed in steps
    // of at most this, until the task is due.
    static constexpr std::chrono::milliseconds kLongestStep{std::numeric_limits<int>::max()};
    // What the timer is armed with when the task is due `left` from now.
    static std::chrono::milliseconds armingStep(Duration left);
    // How early a task counts as due: delays of a second or more run on Qt's
    // coarse timers, which line up with each other to share wake-ups.
    static Duration coarseSlack(Duration interval);

private:
    TaskHandle start(Duration interval, bool repeat, std::function<void()> fn);
    QObject* context_;
};

}  // namespace tarn
