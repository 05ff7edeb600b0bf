#pragma once
// What to do when the device refuses a frame: draw the page on show again,
// ignore the refusal, or give up for a minute. A burst of refusals of one page
// leads to one resend; a device that refuses the resent page (or anything
// sent after it) within 5 s gets no resend for 60 s.
#include <cstdint>
#include <variant>

#include "base/scheduler.h"

namespace tarn {

struct RejectionRecovery {
    struct Resent {
        uint16_t from = 0;  // the number the resend's first frame took
        WallTime at;
        bool operator==(const Resent&) const = default;
    };
    struct GaveUp {
        WallTime at;
        bool operator==(const GaveUp&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    using Phase = std::variant<Resent, GaveUp, Idle, Pending>;
    enum class Action { resend, giveUp, ignore };

    static constexpr Duration kResendWindow = std::chrono::seconds(5);
    static constexpr Duration kGiveUpWindow = std::chrono::seconds(60);

    Phase phase = Idle{};

    Action noteRejection(uint16_t seq, WallTime now);

    // In 16-bit serial-number order, so that numbers just past a wrap count as newer.
    static bool isOlder(uint16_t seq, uint16_t from) {
        return static_cast<uint16_t>(seq - from) >= 32768;
    }

    bool operator==(const RejectionRecovery&) const = default;
};

}  // namespace tarn
