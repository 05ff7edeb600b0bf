#pragma once
// Cuts the received byte stream into frames at each 0x00 and decodes them.
// A piece that fails to decode becomes a Dropped event carrying the decoder's
// description; a run of more than 8192 bytes without a delimiter is dropped
// whole. Bytes may arrive split anywhere; empty frames are skipped silently.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "link/frame.h"

namespace tarn {

class FrameParser {
public:
    static constexpr size_t kMaxPending = 8192;

    struct Dropped {
        std::string reason;
        bool operator==(const Dropped&) const = default;
    };
    using Event = std::variant<Frame, Dropped>;

    // The events that these bytes complete, in the order of their delimiters.
    std::vector<Event> feed(std::span<const uint8_t> bytes);

    // The bytes received since the last 0x00.
    const std::vector<uint8_t>& pending() const { return pending_; }

private:
    void finishFrame(std::vector<Event>& events);

    std::vector<uint8_t> pending_;  // cleared without giving up its storage
};

}  // namespace tarn
