#include "platform/linux/qt_scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace tarn {

QtScheduler::QtScheduler() : context_(new QObject) {}

QtScheduler::~QtScheduler() {
    delete context_;
}

MonoTime QtScheduler::now() const {
    return std::chrono::steady_clock::now();
}

WallTime QtScheduler::wallNow() const {
    return std::chrono::system_clock::now();
}

void QtScheduler::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

TaskHandle QtScheduler::after(Duration delay, std::function<void()> fn) {
    return start(delay, false, std::move(fn));
}

TaskHandle QtScheduler::every(Duration interval, std::function<void()> fn) {
    return start(interval, true, std::move(fn));
}

Duration QtScheduler::coarseSlack(Duration interval) {
    using namespace std::chrono_literals;
    if (interval < 1s) return 1ms;
    // Qt's coarse timers fire up to 5 % early; a little more is taken as due,
    // so an early timeout is not armed again for the rest.
    return std::min<Duration>(interval / 16, 1s);
}

std::chrono::milliseconds QtScheduler::armingStep(Duration left) {
    return std::min(std::chrono::ceil<std::chrono::milliseconds>(std::max(left, Duration::zero())),
                    kLongestStep);
}

TaskHandle QtScheduler::start(Duration interval, bool repeat, std::function<void()> fn) {
    using namespace std::chrono_literals;
    LifetimeGuard task;
    auto* timer = new QTimer(context_);
    timer->setSingleShot(true);
    interval = std::min(std::max(interval, Duration::zero()), kLongestDelay);
    // Delays of a second or more may move by a few per cent so that Qt wakes
    // the thread once for the heartbeat, the tick and the polls together.
    const Duration slack = coarseSlack(interval);
    timer->setTimerType(slack > 1ms ? Qt::CoarseTimer : Qt::PreciseTimer);
    auto due = std::make_shared<MonoTime>(now() + interval);
    // Each run re-arms after the task finished: a fixed sleep between runs.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, timer, task, repeat, interval, slack, due, fn = std::move(fn)] {
                         if (!task.alive()) return;
                         if (const Duration left = *due - now(); left >= slack) {
                             timer->start(armingStep(left));
                             return;
                         }
                         if (!repeat) {
                             task.end();
                             timer->deleteLater();
                         }
                         QPointer<QTimer> guard(timer);
                         fn();
                         if (repeat && guard && task.alive()) {
                             *due = now() + interval;
                             timer->start(armingStep(interval));
                         }
                     });
    timer->start(armingStep(interval));
    QPointer<QTimer> weakTimer(timer);
    return TaskHandle(task.lifetime(), [task, weakTimer] {
        task.end();
        if (weakTimer) weakTimer->deleteLater();
    });
}

}  // namespace tarn
