/*
 * Checks that a listener is called from connect until its Connection is disconnected or destroyed,
 * and that a Connection may outlive its Signal.
 */
#include "base/signal.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tarn {
namespace {

TEST(Signal, ListenersHearUntilTheirConnectionEnds) {
    Signal<int> changed;
    std::vector<int> a, b;
    Connection first = changed.connect([&](int v) { a.push_back(v); });
    {
        Connection second = changed.connect([&](int v) { b.push_back(v); });
        changed(1);
    }
    changed(2);
    first.disconnect();
    changed(3);
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_EQ(b, (std::vector<int>{1}));
    EXPECT_EQ(changed.listenerCount(), 0u);
}

TEST(Signal, ListenerMayDisconnectAnotherWhileEmitting) {
    Signal<> changed;
    int later = 0;
    std::optional<Connection> victim;
    Connection killer = changed.connect([&] { victim.reset(); });
    victim.emplace(changed.connect([&] { ++later; }));
    // The killer was connected first, so it resets the victim before the victim's turn in this
    // same emission. The count stays 0 only if the signal skips a listener removed midway.
    changed();
    changed();
    EXPECT_EQ(later, 0);
}

TEST(Signal, ConnectionOutlivingTheSignalIsHarmless) {
    Connection c;
    {
        Signal<> s;
        c = s.connect([] {});
    }
    c.disconnect();
}

}  // namespace
}  // namespace tarn
