/*
 * Checks the conversion of seconds to a duration, and the hand-driven clock that stands in for
 * real waiting. Tasks run inside advance, which moves virtual time through the deadlines up to its
 * target. The returned TaskHandle owns its task: once it is cancelled, destroyed or overwritten,
 * the task does not run. That is why the tests keep handles in named variables even where they do
 * not read them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/manual_scheduler.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

// The double has to be clamped before it is cast, since casting NaN or an out-of-range value to an
// integer is undefined in C++. For scale, 1e10 seconds is 1e19 nanoseconds, and a signed 64-bit
// count ends near 9.22e18.
TEST(SecondsDuration, ClampsWhatADurationCannotHold) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        Duration expected;
    } cases[] = {
        {1.5, 1500ms},
        {0, Duration::zero()},
        {-3, Duration::zero()},
        {std::numeric_limits<double>::quiet_NaN(), Duration::zero()},
        {-inf, Duration::zero()},
        {30 * 86400, std::chrono::hours(24 * 30)},
        {1e10, kLongestDelay},
        {inf, kLongestDelay},
    };
    for (const auto& c : cases) EXPECT_EQ(secondsDuration(c.seconds), c.expected) << c.seconds;
}

TEST(ManualScheduler, ATaskThirtyDaysAwayRunsThenAndNotBefore) {
    ManualScheduler clock;
    int ran = 0;
    // Thirty days is 2,592,000,000 milliseconds, more than a signed 32-bit count can hold.
    auto month = clock.after(secondsDuration(30 * 86400), [&] { ++ran; });
    clock.advance(std::chrono::hours(24 * 30) - 1ms);
    EXPECT_EQ(ran, 0);
    clock.advance(1ms);
    EXPECT_EQ(ran, 1);
}

TEST(ManualScheduler, RunsDueTasksInDeadlineThenInsertionOrder) {
    ManualScheduler clock;
    std::vector<std::string> ran;
    auto late = clock.after(2s, [&] { ran.push_back("late"); });
    auto first = clock.after(1s, [&] { ran.push_back("first"); });
    auto second = clock.after(1s, [&] { ran.push_back("second"); });
    auto beyond = clock.after(5s, [&] { ran.push_back("beyond"); });
    clock.advance(3s);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "late"}));
    EXPECT_FALSE(first.active());
    EXPECT_TRUE(beyond.active());
}

TEST(ManualScheduler, CancelledAndDroppedTasksNeverRun) {
    ManualScheduler clock;
    int runs = 0;
    auto cancelled = clock.after(1s, [&] { ++runs; });
    cancelled.cancel();
    {
        auto dropped = clock.every(1s, [&] { ++runs; });
    }
    auto replaced = clock.after(1s, [&] { ++runs; });
    // The assignment drops the one-second task, and its successor is due at 10 s, beyond the
    // advance to 5 s.
    replaced = clock.after(10s, [&] { runs += 100; });
    clock.advance(5s);
    EXPECT_EQ(runs, 0);
}

TEST(ManualScheduler, TaskScheduledDuringAdvanceRunsWhenDue) {
    ManualScheduler clock;
    std::vector<std::string> ran;
    // Declared outside the callback because a handle local to it would cancel the inner task on
    // return.
    TaskHandle inner;
    auto outer = clock.after(1s, [&] {
        inner = clock.after(1s, [&] { ran.push_back("inner"); });
        // Due at once, at 1 s, so it runs ahead of inner at 2 s although it was queued later.
        clock.post([&] { ran.push_back("posted"); });
        ran.push_back("outer");
    });
    clock.advance(2s);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "posted", "inner"}));
}

TEST(ManualScheduler, RepeatingTaskKeepsItsIntervalUntilCancelled) {
    ManualScheduler clock;
    std::vector<MonoTime> runs;
    const MonoTime start = clock.now();
    TaskHandle tick;
    tick = clock.every(1s, [&] {
        // During a callback the clock reads the task's own deadline (1, 2, then 3 s), not the
        // target of the advance.
        runs.push_back(clock.now());
        if (runs.size() == 3) tick.cancel();
    });
    clock.advance(10s);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0] - start, 1s);
    EXPECT_EQ(runs[2] - start, 3s);
    EXPECT_EQ(clock.now() - start, 10s);
}

TEST(ManualScheduler, WallClockFollowsVirtualTime) {
    ManualScheduler clock;
    const WallTime start = clock.wallNow();
    clock.advance(90s);
    EXPECT_EQ(clock.wallNow() - start, 90s);
}

}  // namespace
}  // namespace tarn
