#pragma once
// Bytes as hexadecimal text and back.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// 0 to 15 for a hexadecimal digit in either case, else -1.
int hexDigitValue(char c);
enum class HexLetters { lower, upper };
// The byte's two digits, high first.
void appendHexByte(std::string& out, uint8_t byte, HexLetters letters = HexLetters::lower);
// Two lower-case digits per byte, no separators.
std::string lowerHex(std::span<const uint8_t> bytes);
// Pairs of digits in either case; none for an odd length or any other character.
std::optional<std::vector<uint8_t>> bytesFromHex(std::string_view text);

}  // namespace tarn
