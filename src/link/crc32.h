#pragma once
// The CRC-32 of zlib, PNG and Ethernet, as the device checks image assets,
// snapshots and firmware images.
#include <cstdint>
#include <span>

namespace tarn {

uint32_t crc32(std::span<const uint8_t> bytes);

}  // namespace tarn
