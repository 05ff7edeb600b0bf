/*
 * Checksums a span with zlib's crc32_z, whose length is a size_t.
 */
#include "link/crc32.h"

#include <zlib.h>

namespace tarn {

uint32_t crc32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(::crc32_z(0, bytes.data(), bytes.size()));
}

}  // namespace tarn
