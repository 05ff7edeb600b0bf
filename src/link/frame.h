#pragma once
// One message on the device link: a sequence number and the payload of one of
// the 29 kinds. On the wire it is a map of exactly "t" (the kind's code), "q"
// and "p" (the payload's map), before any COBS framing.
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "base/result.h"
#include "link/message_payloads.h"
#include "link/msgpack_error.h"

namespace tarn {

struct Frame {
    // The kinds the device sends first, then those the app sends.
    using Payload = std::variant<
        HelloPayload, TouchPayload, ButtonPayload, AckPayload, LogPayload, SnapshotBeginPayload,
        SnapshotChunkPayload, SnapshotEndPayload, FwStatusPayload, PageTurnPayload, RejectedPayload,
        HelloAckPayload, PatchPayload, AssetBeginPayload, AssetChunkPayload, AssetEndPayload,
        HidEmitPayload, BacklightPayload, PingPayload, SnapshotRequestPayload, OrientationPayload,
        FwBeginPayload, FwChunkPayload, FwEndPayload, FwAbortPayload, PagePatchPayload,
        PageIndicatorPayload, GridIndicatorPayload, PageGuardPayload>;

    uint16_t q = 0;
    Payload p;

    // Out of line: copying or destroying the variant of 29 kinds is a lot of
    // code, written once here rather than in every file that handles frames.
    Frame();
    Frame(uint16_t q, Payload p);
    Frame(const Frame&);
    Frame(Frame&&) noexcept;
    Frame& operator=(const Frame&);
    Frame& operator=(Frame&&) noexcept;
    ~Frame();

    MessageType messageType() const {
        return std::visit([](const auto& payload) { return payload.type; }, p);
    }
    uint16_t sequence() const { return q; }

    template <typename P>
    const P* get() const {
        return std::get_if<P>(&p);
    }

    // Fails only with tooManyElements, when a list exceeds its maximum.
    Result<std::vector<uint8_t>, MsgpackError> encode() const;
    // Bytes after a complete frame are ignored.
    static Result<Frame, MsgpackError> decode(std::span<const uint8_t> bytes);

    bool operator==(const Frame&) const;
};

}  // namespace tarn
