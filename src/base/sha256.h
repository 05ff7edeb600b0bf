#pragma once
// SHA-256 digests (firmware images, screen approvals). Our own few lines
// rather than a crypto library: loading and initialising one cost the idle
// app more memory than everything else it hashes.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarn {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes);
std::array<uint8_t, 32> sha256(std::string_view bytes);

}  // namespace tarn
