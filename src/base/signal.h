/*
 * Calls registered slots in the order they were connected, for as long as their Connections last.
 * A Signal owns a shared list of entries; connect adds one and returns a Connection that knows the
 * list and the entry only weakly. Disconnecting marks the entry dead and erases it, and emission
 * walks a copy of the list while checking that mark.
 */
#pragma once
// Multi-listener change notification for main-thread models. A listener stays
// connected while its Connection lives; emitting while a listener disconnects
// itself (or another) is safe.
#include <functional>
#include <memory>
#include <vector>

namespace tarn {

class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& other) noexcept : disconnect_(std::move(other.disconnect_)) {
        // A moved-from std::function has an unspecified state, so it is emptied by hand to keep
        // the source from disconnecting too.
        other.disconnect_ = nullptr;
    }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            disconnect_ = std::move(other.disconnect_);
            other.disconnect_ = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        if (disconnect_) {
            // Moved out and cleared before the call, so a nested or repeated disconnect finds
            // nothing to run.
            auto d = std::move(disconnect_);
            disconnect_ = nullptr;
            d();
        }
    }

private:
    std::function<void()> disconnect_;
};

template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Const: listening changes nothing a listener could see.
    [[nodiscard]] Connection connect(Slot slot) const {
        auto entry = std::make_shared<Entry>(Entry{std::move(slot), true});
        entries_->push_back(entry);
        // Weak, so a Connection may outlive its Signal; its disconnect then does nothing.
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> list = entries_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Connection([list, weakEntry] {
            auto entries = list.lock();
            auto e = weakEntry.lock();
            if (!entries || !e) return;
            // A running emission may still hold this entry in its copy, where erasing cannot reach
            // it; the flag stops the call.
            e->live = false;
            std::erase(*entries, e);
        });
    }

    void operator()(Args... args) const {
        // The copy also keeps a slot alive while it disconnects itself. A listener added during
        // the emission is first called by the next one.
        auto snapshot = *entries_;  // listeners may connect or disconnect while we emit
        for (const auto& e : snapshot)
            if (e->live) e->slot(args...);
    }

    size_t listenerCount() const { return entries_->size(); }

private:
    struct Entry {
        Slot slot;
        bool live;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};

}  // namespace tarn
