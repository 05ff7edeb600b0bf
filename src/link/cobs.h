#pragma once
// Consistent Overhead Byte Stuffing: the encoded form of a frame holds no 0x00,
// so a single 0x00 after it marks the frame's end on the serial line. Neither
// operation adds or expects that delimiter.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarn {

enum class CobsError {
    zeroInFrame,
    // A block that runs past the end of the frame.
    overheadOutOfRange,
};

std::string_view description(CobsError error);

namespace Cobs {

// Never fails; the output is at most n + ceil(n / 254) + 1 bytes.
std::vector<uint8_t> encode(std::span<const uint8_t> data);
// One frame without its delimiter. The empty input decodes to nothing.
Result<std::vector<uint8_t>, CobsError> decode(std::span<const uint8_t> data);

}  // namespace Cobs
}  // namespace tarn
