/*
 * Checks that a ScreenLockObserver passes lock and unlock events from its source to onChange
 * listeners after start(), and that a state the source cannot tell reads as unlocked.
 */
#include "macros/screen_lock_observer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "support/fake_screen_lock_source.h"

namespace tarn {
namespace {

TEST(ScreenLockObserver, PassesOnEachLockAndUnlockOnceStarted) {
    auto fake = std::make_unique<FakeScreenLockSource>();
    // Taken before the move; the observer then owns the fake this refers to.
    FakeScreenLockSource& source = *fake;
    auto observer = std::make_unique<ScreenLockObserver>(std::move(fake));
    std::vector<bool> told;
    Connection telling = observer->onChange.connect([&](bool locked) { told.push_back(locked); });

    source.lock();  // not started yet
    observer->start();
    observer->start();  // registers once
    source.lock();
    // A second lock without an unlock between is passed on too; repeated states are not filtered
    // out.
    source.lock();
    source.unlock();
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));

    telling.disconnect();
    source.lock();  // no listener: nothing happens
    EXPECT_EQ(told.size(), 3u);
}

TEST(ScreenLockObserver, ReadsTheStateAsFalseWhenItCannot) {
    const std::optional<bool> states[] = {std::nullopt, false, true};
    for (auto state : states) {
        auto fake = std::make_unique<FakeScreenLockSource>();
        fake->locked = state;
        ScreenLockObserver observer(std::move(fake));
        EXPECT_EQ(observer.isScreenLocked(), state.value_or(false));
    }
}

}  // namespace
}  // namespace tarn
