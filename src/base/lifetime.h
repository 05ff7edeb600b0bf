#pragma once
// Whether something still lives, for callbacks that may run after it has gone.
//
// The owner keeps a LifetimeGuard and hands its callbacks a Lifetime, which
// only observes: the lifetime ends when the owner ends it (a cancel, a task
// that ran) or when the last guard is destroyed, and never comes back.
// Copies of a guard share one lifetime, so a task and the handle that cancels
// it may each keep one; a callback that only asks keeps a Lifetime, since a
// guard it held would keep the lifetime going.
//
// Guards and lifetimes may be copied, asked and ended on any thread. An
// answer of alive() holds only at the moment it is given: touch the owner
// only on the thread that ends it.
#include <atomic>
#include <memory>

namespace tarn {

class Lifetime {
public:
    // A lifetime that is already over.
    Lifetime() = default;

    bool alive() const {
        auto state = state_.lock();
        return state && state->load(std::memory_order_acquire);
    }
    bool expired() const { return !alive(); }

private:
    friend class LifetimeGuard;
    explicit Lifetime(std::weak_ptr<const std::atomic<bool>> state) : state_(std::move(state)) {}

    std::weak_ptr<const std::atomic<bool>> state_;
};

class LifetimeGuard {
public:
    LifetimeGuard() = default;

    Lifetime lifetime() const { return Lifetime(state_); }
    bool alive() const { return state_ && state_->load(std::memory_order_acquire); }
    // Ends the lifetime for every guard and observer; true if this call ended it,
    // so of several paths that may finish one task exactly one goes on.
    bool end() const { return state_ && state_->exchange(false, std::memory_order_acq_rel); }

private:
    // Null only in a guard moved from.
    std::shared_ptr<std::atomic<bool>> state_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace tarn
