#pragma once
// The app's scheduler: tasks run on the thread of the Qt event loop that owns
// this object (the main thread); post() is safe from any thread.
#include <QObject>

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

private:
    TaskHandle start(Duration interval, bool repeat, std::function<void()> fn);
    QObject* context_;
};

}  // namespace tarn
