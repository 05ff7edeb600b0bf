/*
 * Feeds one refusal per table row to a fresh RejectionRecovery, set to the row's starting phase,
 * and checks both the returned action and the phase left behind.
 */
#include "link/rejection_recovery.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using namespace std::chrono_literals;
using R = RejectionRecovery;
using Action = R::Action;

const WallTime t0{std::chrono::seconds(1'800'000'000)};

struct DecisionCase {
    const char* name;
    R::Phase before;
    uint16_t seq;
    Duration sinceStart;
    R::Phase after;
    Action action;
};

// Numbers are compared on a 16-bit circle: from 65530 to 3 is 9 steps forward, so 3 is newer,
// while 32768 steps from 0 is exactly half-way and counts as older. Both time limits include their
// end: 4999 ms after a resend gives up but 5 s resends, and 59999 ms after giving up is ignored
// but 60 s resends.
const DecisionCase kDecisions[] = {
    {"first refusal", R::Idle{}, 812, 0s, R::Pending{}, Action::resend},
    {"burst while pending", R::Pending{}, 813, 50ms, R::Pending{}, Action::ignore},
    {"older frame soon after the resend", R::Resent{900, t0}, 899, 1s, R::Resent{900, t0},
     Action::ignore},
    {"the resent page itself", R::Resent{900, t0}, 900, 1s, R::GaveUp{t0 + 1s}, Action::giveUp},
    {"a later frame", R::Resent{900, t0}, 950, 4999ms, R::GaveUp{t0 + 4999ms}, Action::giveUp},
    {"5 s after the resend", R::Resent{900, t0}, 950, 5s, R::Pending{}, Action::resend},
    {"an older frame 6 s after", R::Resent{900, t0}, 10, 6s, R::Pending{}, Action::resend},
    {"past the wrap counts as newer", R::Resent{65530, t0}, 3, 1s, R::GaveUp{t0 + 1s},
     Action::giveUp},
    {"before the wrap counts as older", R::Resent{3, t0}, 65530, 1s, R::Resent{3, t0},
     Action::ignore},
    {"half the counter away is older", R::Resent{0, t0}, 32768, 1s, R::Resent{0, t0},
     Action::ignore},
    {"within the minute after giving up", R::GaveUp{t0}, 5, 59999ms, R::GaveUp{t0}, Action::ignore},
    {"a minute after giving up", R::GaveUp{t0}, 5, 60s, R::Pending{}, Action::resend},
};

TEST(RejectionRecovery, DecidesEachRefusalByPhaseTimeAndNumber) {
    for (const auto& c : kDecisions) {
        R recovery{c.before};
        EXPECT_EQ(recovery.noteRejection(c.seq, t0 + c.sinceStart), c.action) << c.name;
        EXPECT_EQ(recovery.phase, c.after) << c.name;
    }
}

}  // namespace
}  // namespace tarn
