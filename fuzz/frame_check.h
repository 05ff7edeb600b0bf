#pragma once
// The property the frame decoder is fuzzed for, shared with the test that
// replays the saved corpus: decoding never crashes, and whatever decodes
// re-encodes and decodes again to the same frame.
#include <cstdint>
#include <span>
#include <string>

#include "link/frame.h"

namespace tarn {

// Empty when the property holds, else what went wrong.
inline std::string frameRoundTripProblem(std::span<const uint8_t> bytes) {
    const auto frame = Frame::decode(bytes);
    if (!frame) return frame.error().description().empty() ? "failure without a description" : "";
    const auto encoded = frame->encode();
    if (!encoded) return "a decoded frame does not encode: " + encoded.error().description();
    const auto again = Frame::decode(*encoded);
    if (!again) return "a re-encoded frame does not decode: " + again.error().description();
    if (!(*again == *frame)) return "a re-encoded frame decodes to another frame";
    return "";
}

}  // namespace tarn
