#include "base/background_executor.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>

#include "base/log.h"
#include "base/scheduler.h"

namespace tarn {

struct BackgroundQueue::State {
    State(BackgroundExecutor& e, Scheduler& m, Order o) : executor(e), main(m), order(o) {}
    BackgroundExecutor& executor;
    Scheduler& main;
    const Order order;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> pending;  // serial queues only
    bool scheduled = false;                     // a serial drain sits on the executor
    size_t running = 0;
    bool open = true;
    std::atomic<bool> delivering{true};
};

void runBackgroundWork(const std::function<void()>& work) {
    static constexpr Logger log("executor");
    try {
        work();
    } catch (const std::exception& e) {
        log.error(std::string("background work failed: ") + e.what());
    } catch (...) {
        log.error("background work failed");
    }
}

namespace {

using State = BackgroundQueue::State;

// The queue whose work this thread is running, so that work which destroys its
// own queue does not wait for itself.
thread_local const State* tlsRunning = nullptr;

void runCounted(State& s, std::function<void()>& work) {
    const State* outer = tlsRunning;
    tlsRunning = &s;
    runBackgroundWork(work);
    work = nullptr;  // captures go before the owner may be released
    tlsRunning = outer;
}

void finish(State& s) {
    std::lock_guard lock(s.mutex);
    --s.running;
    s.idle.notify_all();
}

void runConcurrent(const std::shared_ptr<State>& state, std::function<void()>& work) {
    {
        std::lock_guard lock(state->mutex);
        if (!state->open) return;
        ++state->running;
    }
    runCounted(*state, work);
    finish(*state);
}

// Runs one item of a serial queue, then puts itself back on the executor for
// the next, so that a long queue does not hold a worker for all of its items.
void drain(const std::shared_ptr<State>& state) {
    std::function<void()> work;
    {
        std::lock_guard lock(state->mutex);
        if (!state->open || state->pending.empty()) {
            state->scheduled = false;
            return;
        }
        work = std::move(state->pending.front());
        state->pending.pop_front();
        ++state->running;
    }
    runCounted(*state, work);
    bool again;
    {
        std::lock_guard lock(state->mutex);
        again = state->open && !state->pending.empty();
        if (!again) state->scheduled = false;
    }
    // Still counted as running here, so the queue's owner cannot have let the
    // executor go yet.
    if (again) state->executor.run([state] { drain(state); });
    finish(*state);
}

}  // namespace

BackgroundQueue::BackgroundQueue(BackgroundExecutor& executor, Scheduler& main, Order order)
    : state_(std::make_shared<State>(executor, main, order)) {}

BackgroundQueue::~BackgroundQueue() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->open = false;
        state_->delivering = false;
        dropped.swap(state_->pending);
    }
    dropped.clear();  // outside the lock: captured objects may call back into run()
    if (tlsRunning == state_.get()) return;
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->running == 0; });
}

void BackgroundQueue::run(std::function<void()> work) {
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    if (!s.open) return;
    if (s.order == Order::concurrent) {
        lock.unlock();
        s.executor.run([state = state_, work = std::move(work)]() mutable {
            runConcurrent(state, work);
        });
        return;
    }
    s.pending.push_back(std::move(work));
    if (s.scheduled) return;
    s.scheduled = true;
    lock.unlock();
    s.executor.run([state = state_] { drain(state); });
}

void BackgroundQueue::deliver(const std::shared_ptr<State>& state, std::function<void()> fn) {
    state->main.post([state, fn = std::move(fn)] {
        if (state->delivering) fn();
    });
}

}  // namespace tarn
