/*
 * Splits incoming bytes at zero bytes and turns each piece into an event. feed gathers a piece in
 * pending_, which outlives the call so that a frame may span several calls, and finishFrame undoes
 * the COBS framing and decodes the result.
 */
#include "link/frame_parser.h"

#include <algorithm>
#include <cstring>

#include "link/cobs.h"

namespace tarn {

std::vector<FrameParser::Event> FrameParser::feed(std::span<const uint8_t> bytes) {
    std::vector<Event> events;
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    while (p < end) {
        const auto* zero = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p)));
        const uint8_t* runEnd = zero ? zero : end;
        // Collect the non-zero run; the byte after a full buffer is dropped
        // together with what the buffer held.
        while (p < runEnd) {
            // Cannot wrap below zero, because no more than room bytes are ever inserted.
            const size_t room = kMaxPending - pending_.size();
            const size_t take = std::min(room, size_t(runEnd - p));
            pending_.insert(pending_.end(), p, p + take);
            p += take;
            if (p < runEnd) {
                pending_.clear();
                ++p;
                events.emplace_back(Dropped{"frame exceeded 8192 bytes without a delimiter"});
            }
        }
        // Without a delimiter the loop above has already moved p to end, and the partial piece
        // waits in pending_ for the next call.
        if (zero) {
            if (!pending_.empty()) finishFrame(events);
            p = zero + 1;
        }
    }
    return events;
}

void FrameParser::finishFrame(std::vector<Event>& events) {
    auto unstuffed = Cobs::decode(pending_);
    // Cleared before either outcome, so a piece that fails cannot leak into the next one.
    pending_.clear();
    if (!unstuffed) {
        events.emplace_back(Dropped{std::string(description(unstuffed.error()))});
        return;
    }
    auto frame = Frame::decode(*unstuffed);
    if (frame)
        events.emplace_back(std::move(frame).value());
    else
        events.emplace_back(Dropped{frame.error().description()});
}

}  // namespace tarn
