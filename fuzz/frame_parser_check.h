#pragma once
// The property the frame parser is fuzzed for, shared with the test that
// replays the saved corpus: any byte stream, fed whole or in pieces, gives the
// same events, and what waits for a delimiter never exceeds the bound.
#include <cstdint>
#include <span>
#include <string>

#include "link/frame_parser.h"

namespace tarn {

// Empty when the property holds, else what went wrong. The first byte chooses
// the piece sizes for the split feeding.
inline std::string frameParserProblem(std::span<const uint8_t> input) {
    if (input.empty()) return "";
    const size_t piece = 1 + input[0] % 64;
    const auto stream = input.subspan(1);

    FrameParser whole;
    const auto expected = whole.feed(stream);
    if (whole.pending().size() > FrameParser::kMaxPending) return "pending exceeds its bound";

    FrameParser split;
    std::vector<FrameParser::Event> events;
    for (size_t at = 0; at < stream.size(); at += piece) {
        for (auto& e : split.feed(stream.subspan(at, std::min(piece, stream.size() - at))))
            events.push_back(std::move(e));
        if (split.pending().size() > FrameParser::kMaxPending) return "pending exceeds its bound";
    }
    if (events != expected) return "split feeding gives other events";
    for (const auto& e : events) {
        if (const auto* d = std::get_if<FrameParser::Dropped>(&e); d && d->reason.empty())
            return "a dropped piece without a reason";
    }
    return "";
}

}  // namespace tarn
