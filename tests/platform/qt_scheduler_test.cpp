#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <thread>
#include <vector>

#include "platform/linux/qt_scheduler.h"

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
    TaskHandle tick;
    tick = scheduler.every(2ms, [&] {
        if (++ticks == 3) tick.cancel();
    });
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

}  // namespace
}  // namespace tarn
