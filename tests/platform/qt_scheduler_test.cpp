/*
 * Drives the scheduler with a real Qt event loop: one-shot, repeating, cancelled and cross-thread
 * tasks, then delays longer than a Qt timer's int of milliseconds can hold. The tests with a loop
 * create the application before the scheduler and end exec() through a scheduled quit. A
 * ten-second single shot exits with 1, so a lost task fails the assertion. The splitting of long
 * delays is checked without a loop.
 */
#include "platform/linux/qt_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace tarn {
namespace {

TEST(QtScheduler, RunsTasksOnTheEventLoop) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QtScheduler scheduler;
    std::vector<std::string> ran;
    int ticks = 0;

    auto once = scheduler.after(5ms, [&] { ran.push_back("after"); });
    auto cancelled = scheduler.after(1ms, [&] { ran.push_back("cancelled"); });
    cancelled.cancel();
    // Declared ahead of the assignment because the task captures the handle by reference and
    // cancels it from inside its own third run.
    TaskHandle tick;
    tick = scheduler.every(2ms, [&] {
        if (++ticks == 3) tick.cancel();
    });
    // The worker has ended before exec() starts, so its task must wait in the queue for the loop.
    std::thread worker([&] { scheduler.post([&] { ran.push_back("posted"); }); });
    worker.join();
    // Quit once everything expected has run, however slowly the machine goes.
    auto done = scheduler.every(1ms, [&] {
        if (ticks == 3 && ran.size() == 2) app.quit();
    });
    QTimer::singleShot(10000, &app, [&] { app.exit(1); });  // never hang the suite

    ASSERT_EQ(app.exec(), 0);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"after", "posted"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(once.active());
}

TEST(QtScheduler, ArmsLongDelaysInStepsTheTimerCanCount) {
    constexpr auto day = std::chrono::hours(24);
    struct Case {
        Duration left;
        std::chrono::milliseconds step;
    } cases[] = {
        {-5ms, 0ms},
        {0ms, 0ms},
        {1500us, 2ms},
        {20 * day, 20 * day},
        {30 * day, QtScheduler::kLongestStep},
        {kLongestDelay, QtScheduler::kLongestStep},
    };
    // An int holds about 24.8 days of milliseconds, so 20 days fit in one step and 30 do not. 1500
    // us rounds up to 2 ms, since rounding down would wake too early.
    for (const auto& c : cases)
        EXPECT_EQ(QtScheduler::armingStep(c.left), c.step) << c.left.count();
    EXPECT_EQ(QtScheduler::kLongestStep.count(), std::numeric_limits<int>::max());
}

TEST(QtScheduler, ADelayOfMonthsDoesNotRunEarly) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QtScheduler scheduler;
    bool ran = false;
    auto month = scheduler.after(std::chrono::hours(24 * 30), [&] { ran = true; });
    auto ever = scheduler.every(kLongestDelay * 2, [&] { ran = true; });
    auto quit = scheduler.after(300ms, [&] { app.quit(); });
    QTimer::singleShot(10000, &app, [&] { app.exit(1); });
    ASSERT_EQ(app.exec(), 0);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(month.active());
    EXPECT_TRUE(ever.active());
}

}  // namespace
}  // namespace tarn
