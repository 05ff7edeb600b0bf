#pragma once
// Work off the main thread. Everything that blocks (file reads, decoding,
// lookups, slow system calls) runs on the one BackgroundExecutor and hands its
// result back to the main thread through Scheduler::post.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarn {

class Scheduler;

// Runs work somewhere other than the caller, in no particular order. run() is
// safe from any thread. Work still queued when the executor is destroyed is
// dropped, never run.
class BackgroundExecutor {
public:
    virtual ~BackgroundExecutor() = default;
    virtual void run(std::function<void()> work) = 0;
};

// Runs one item for an executor; a failure is logged rather than let loose on
// a worker thread, where it would end the app.
void runBackgroundWork(const std::function<void()>& work);

// A main-thread owner's lane onto the executor. A serial queue (a strand) runs
// its work one item at a time in the order given; a concurrent one hands each
// item to the executor as it comes. With a done callback, the work's result is
// posted to the main thread and given to done there.
//
// Destroying the queue (on the main thread) drops its queued work, waits for
// the item that is running, and drops results not yet delivered, so work and
// callbacks may capture the owner. The executor and the scheduler must outlive
// the queue.
class BackgroundQueue {
public:
    enum class Order { serial, concurrent };

    BackgroundQueue(BackgroundExecutor& executor, Scheduler& main, Order order);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void run(std::function<void()> work);

    // done(result) runs on the main thread; the result may be move-only.
    template <class Work, class Done>
    void run(Work work, Done done) {
        using R = std::invoke_result_t<Work&>;
        run([state = state_, work = std::move(work), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<R>) {
                work();
                deliver(state, std::move(done));
            } else {
                auto result = std::make_shared<R>(work());
                deliver(state, [done = std::move(done), result]() mutable {
                    done(std::move(*result));
                });
            }
        });
    }

    struct State;

private:
    // Posts fn to the main thread, where it runs only while the queue exists.
    static void deliver(const std::shared_ptr<State>& state, std::function<void()> fn);

    std::shared_ptr<State> state_;
};

}  // namespace tarn
