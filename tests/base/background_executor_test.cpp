/*
 * Checks how work is run on a thread pool, directly and through queues that are serial or
 * concurrent, and how results come back to the main thread. Where real threads are used, promises,
 * latches and gates fix the moment at which something is looked at, so the tests do not rely on
 * sleeping. Where the order of single steps matters, a manual executor runs one item at a time.
 * Results wait in a manual scheduler until the test runs it, which stands for the main thread's
 * loop.
 */
#include "base/background_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "base/thread_pool.h"
#include "support/manual_executor.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Order = BackgroundQueue::Order;

// Opens a gate when the last copy of the work that holds it is destroyed.
struct GateOpener {
    std::promise<void> gate;
    // A promise can be set just once, so nothing else may open this gate. The tests hold the
    // opener in a shared_ptr, which lets the work be copied and still opens the gate a single
    // time, with the last copy.
    ~GateOpener() { gate.set_value(); }
};

TEST(BackgroundExecutor, StrandsKeepTheirOrderUnderLoad) {
    constexpr int kStrands = 6, kItems = 400, kNoisePerItem = 4;
    ThreadPool pool(4);
    ManualScheduler main;
    // Counts each item exactly: 6 * 400 = 2400 on the strands and 400 * 4 = 1600 of noise, 4000 in
    // all. One dropped item would leave the wait below hanging.
    std::latch done(kStrands * kItems + kItems * kNoisePerItem);
    // Plain vectors without a lock, although the items run on several threads: a strand's items
    // may not overlap, and that is the very rule under test.
    std::vector<std::vector<int>> seen(kStrands);
    std::vector<std::atomic<int>> inFlight(kStrands);
    std::atomic<int> overlaps = 0;
    {
        std::vector<std::unique_ptr<BackgroundQueue>> strands;
        for (int s = 0; s < kStrands; ++s)
            strands.push_back(std::make_unique<BackgroundQueue>(pool, main, Order::serial));
        BackgroundQueue noise(pool, main, Order::concurrent);
        for (int i = 0; i < kItems; ++i) {
            for (int s = 0; s < kStrands; ++s) {
                strands[s]->run([&, s, i] {
                    // fetch_add() returns the value before it, so 0 means that no other item of
                    // this strand is inside. The yield below widens the window in which a second
                    // one could slip in.
                    if (inFlight[s].fetch_add(1) != 0) ++overlaps;
                    seen[s].push_back(i);
                    std::this_thread::yield();
                    inFlight[s].fetch_sub(1);
                    done.count_down();
                });
            }
            for (int n = 0; n < kNoisePerItem; ++n) noise.run([&] { done.count_down(); });
        }
        // Has to come before the queues go out of scope, as closing a queue drops what it has not
        // yet run.
        done.wait();
    }
    EXPECT_EQ(overlaps, 0);
    for (int s = 0; s < kStrands; ++s) {
        ASSERT_EQ(seen[s].size(), size_t(kItems)) << "strand " << s;
        for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[s][i], i) << "strand " << s;
    }
}

TEST(BackgroundExecutor, PoolStartsThreadsOnlyAsWorkNeedsThem) {
    ThreadPool pool(3);
    EXPECT_EQ(pool.threadCount(), 0u);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> entered = 0;
    std::latch finished(5);
    for (int i = 0; i < 5; ++i) {
        pool.run([&] {
            ++entered;
            // The time limit lets a broken pool fail the test and not hang it.
            gate.wait_for(10s);
            finished.count_down();
        });
    }
    while (entered < 3) std::this_thread::yield();
    // Three items hold every thread the limit allows; the other two wait.
    EXPECT_EQ(pool.threadCount(), 3u);
    EXPECT_EQ(entered, 3);
    release.set_value();
    finished.wait();  // the two queued items ran once a thread was free
    EXPECT_EQ(pool.threadCount(), 3u);
}

TEST(BackgroundExecutor, WorkQueuedWhenThePoolGoesIsNeverRun) {
    std::atomic<bool> queuedRan = false;
    std::promise<void> started;
    auto opener = std::make_shared<GateOpener>();
    // Taken before the opener is moved into the work, which leaves the test's own pointer empty.
    auto gate = opener->gate.get_future();
    {
        ThreadPool pool(1);
        pool.run([&] {
            started.set_value();
            gate.wait_for(10s);  // opened when the pool drops the queued item
        });
        // Moved and not copied: a copy kept by the test would hold the gate shut after the pool
        // had dropped the item, and the first item would wait out its 10 seconds.
        pool.run([&queuedRan, opener = std::move(opener)] { queuedRan = true; });
        // The first item must be running before the pool goes, or it might be dropped as well.
        started.get_future().wait();
    }
    EXPECT_FALSE(queuedRan);
}

TEST(BackgroundExecutor, ClosingAQueueDropsItsQueuedWorkAndWaitsForTheRunningItem) {
    ThreadPool pool(2);
    ManualScheduler main;
    std::atomic<bool> firstFinished = false, secondRan = false;
    std::promise<void> started;
    auto opener = std::make_shared<GateOpener>();
    auto gate = opener->gate.get_future();
    {
        // The pool has a free second thread, so it is the serial order alone that holds the second
        // item back.
        BackgroundQueue strand(pool, main, Order::serial);
        strand.run([&] {
            started.set_value();
            gate.wait_for(10s);
            std::this_thread::yield();
            // Set after the gate opens, so it is true below only if closing the queue waited for
            // the item to end.
            firstFinished = true;
        });
        strand.run([&secondRan, opener = std::move(opener)] { secondRan = true; });
        started.get_future().wait();
    }
    EXPECT_TRUE(firstFinished);
    EXPECT_FALSE(secondRan);
}

TEST(BackgroundExecutor, ResultsArriveOnTheMainThread) {
    ThreadPool pool(2);
    ManualScheduler main;
    BackgroundQueue queue(pool, main, Order::concurrent);
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workerThread, doneThread;
    int value = 0;
    bool voidDone = false;
    // The result holds a unique_ptr, so it must be moved all the way to the callback; a copy
    // anywhere would not compile.
    queue.run([] { return std::make_pair(std::this_thread::get_id(), std::make_unique<int>(7)); },
              [&](std::pair<std::thread::id, std::unique_ptr<int>> result) {
                  doneThread = std::this_thread::get_id();
                  workerThread = result.first;
                  value = *result.second;
              });
    queue.run([] {}, [&] { voidDone = true; });
    while (main.pendingCount() < 2) std::this_thread::yield();
    EXPECT_EQ(value, 0);  // nothing is delivered until the main thread runs
    main.runPending();
    EXPECT_EQ(doneThread, mainThread);
    EXPECT_NE(workerThread, mainThread);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(voidDone);
}

TEST(BackgroundExecutor, ResultsOfAClosedQueueAreDropped) {
    ManualExecutor executor;
    ManualScheduler main;
    std::vector<int> delivered;
    bool laterRan = false;
    {
        BackgroundQueue strand(executor, main, Order::serial);
        strand.run([] { return 1; }, [&](int v) { delivered.push_back(v); });
        strand.run([&] { laterRan = true; });
        EXPECT_TRUE(executor.runNext());  // the first item, its result posted
        main.runPending();
        // Result 1 is delivered by now. Result 2 is posted further down while the queue lives, but
        // the queue closes before the main thread runs, so just 1 arrives.
        strand.run([] { return 2; }, [&](int v) { delivered.push_back(v); });
        executor.runNext();  // the second item
        executor.runNext();  // the third, its result posted but not yet delivered
        EXPECT_TRUE(laterRan);
    }
    executor.runAll();
    main.runPending();
    EXPECT_EQ(delivered, std::vector<int>{1});
}

}  // namespace
}  // namespace tarn
