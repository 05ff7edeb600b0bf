/*
 * Drives a LoopScheduler by hand to check that timers and work posted from another thread run
 * inside runDue, which returns the time until the next task, or none when nothing waits. The loop
 * sleeps in poll on the wake descriptor for that long and then calls runDue again. A five second
 * limit keeps a failure from hanging the test.
 */
#include "emulator/loop_scheduler.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

using namespace std::chrono_literals;

namespace tarn {
namespace {

TEST(LoopScheduler, RunsPostedWorkAndDueTasksOnTheLoopThread) {
    LoopScheduler loop;
    std::vector<std::string> ran;
    EXPECT_EQ(loop.runDue(), std::nullopt);

    auto later = loop.after(300ms, [&] { ran.push_back("later"); });
    auto sooner = loop.after(10ms, [&] { ran.push_back("sooner"); });
    auto cancelled = loop.after(5ms, [&] { ran.push_back("cancelled"); });
    cancelled.cancel();
    int ticks = 0;
    TaskHandle tick;
    // tick is declared before its task so that the task can cancel its own handle on the third
    // run.
    tick = loop.every(4ms, [&] {
        if (++ticks == 3) tick.cancel();
    });
    std::thread other([&] { loop.post([&] { ran.push_back("posted"); }); });
    other.join();

    const auto giveUpAt = std::chrono::steady_clock::now() + 5s;
    while ((ran.size() < 3 || ticks < 3) && std::chrono::steady_clock::now() < giveUpAt) {
        auto next = loop.runDue();
        // The wait is rounded up to whole milliseconds; rounded down, poll could return before the
        // task is due and the loop would spin.
        pollfd wake{loop.wakeDescriptor(), POLLIN, 0};
        ::poll(&wake, 1,
               next ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next).count())
                    : 100);
    }
    // Posted work may share a pass with due tasks on a slow machine; timers keep their order.
    ASSERT_EQ(ran.size(), 3u);
    std::erase(ran, "posted");
    EXPECT_EQ(ran, (std::vector<std::string>{"sooner", "later"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.runDue(), std::nullopt);
}

}  // namespace
}  // namespace tarn
