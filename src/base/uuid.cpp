/*
 * Identifiers are made, read and written as 16 bytes in text order, the high half of each byte
 * first. fromString and uuidString therefore undo each other, except that lower-case letters come
 * back in upper case.
 */
#include "base/uuid.h"

#include <random>

#include "base/hex.h"

namespace tarn {

namespace {

bool isHyphenPosition(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

UUID UUID::random() {
    // Seeded once from the system's entropy source; one generator per thread.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(),
                           device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    std::array<uint8_t, 16> bytes;
    for (size_t i = 0; i < 16; i += 8) {
        uint64_t word = generator();
        // Each of the two 64-bit words fills eight bytes, lowest byte first.
        for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    // The high half of byte 6 holds the version: 0xFF becomes 0x4F.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become the variant 10, so 0xFF turns into 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    // With 36 characters and four fixed hyphens exactly 32 digits remain, which keeps nibble / 2
    // within the array.
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        int digit = hexDigitValue(text[i]);
        if (digit < 0) return std::nullopt;
        // Even digits go to the high half: "A7" first gives A0, then A7. The OR relies on the
        // bytes starting at zero.
        bytes[nibble / 2] =
            static_cast<uint8_t>(bytes[nibble / 2] | (digit << (nibble % 2 ? 0 : 4)));
        ++nibble;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        appendHexByte(text, bytes_[i], HexLetters::upper);
    }
    return text;
}

}  // namespace tarn
