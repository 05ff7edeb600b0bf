/*
 * Turns bytes into hexadecimal digits and back, with one digit reader and one byte writer that the
 * whole-string functions loop over.
 */
#include "base/hex.h"

namespace tarn {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendHexByte(std::string& out, uint8_t byte, HexLetters letters) {
    const char* digits = letters == HexLetters::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
}

std::string lowerHex(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) appendHexByte(out, byte);
    return out;
}

std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text) {
    // The loop reads text[i + 1] without a test of its own, so an odd length has to be turned away
    // first. Empty text passes and gives an empty vector, not none.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4f" gives 4 << 4 | 15 = 79.
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return out;
}

}  // namespace tarn
