/*
 * Checks that an observed lifetime lasts while some copy of its guard exists and none has been
 * ended, and that observing does not prolong it.
 */
#include "base/lifetime.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarn {
namespace {

TEST(Lifetime, EndsWithTheLastGuardOrTheFirstEnd) {
    std::optional<LifetimeGuard> owner(std::in_place);
    Lifetime observed = owner->lifetime();
    std::optional<LifetimeGuard> copy(*owner);
    owner.reset();
    EXPECT_TRUE(observed.alive()) << "a copy still holds it";
    copy.reset();
    EXPECT_TRUE(observed.expired());

    // Copies share one end, so ending handle also expires task, and a second end returns false.
    LifetimeGuard task;
    LifetimeGuard handle = task;
    Lifetime watched = task.lifetime();
    EXPECT_TRUE(handle.end());
    EXPECT_FALSE(task.end()) << "only the first end goes on";
    EXPECT_FALSE(task.alive());
    EXPECT_TRUE(watched.expired());

    EXPECT_TRUE(Lifetime().expired());
}

}  // namespace
}  // namespace tarn
