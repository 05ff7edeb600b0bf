/*
 * Picks the answer to a refusal from the phase and the time. After a resend, Pending absorbs
 * further refusals until the caller replaces the phase.
 */
#include "link/rejection_recovery.h"

namespace tarn {

RejectionRecovery::Action RejectionRecovery::noteRejection(uint16_t seq, WallTime now) {
    if (std::holds_alternative<Idle>(phase)) {
        phase = Pending{};
        return Action::resend;
    }
    if (std::holds_alternative<Pending>(phase)) return Action::ignore;
    if (const auto* resent = std::get_if<Resent>(&phase)) {
        if (now - resent->at >= kResendWindow) {
            phase = Pending{};
            return Action::resend;
        }
        // With from 65534, seq 65533 is older and ignored; seq 1 is 3 past it and gives up.
        if (isOlder(seq, resent->from)) return Action::ignore;
        phase = GaveUp{now};
        return Action::giveUp;
    }
    const auto& gaveUp = std::get<GaveUp>(phase);
    if (now - gaveUp.at < kGiveUpWindow) return Action::ignore;
    phase = Pending{};
    return Action::resend;
}

}  // namespace tarn
