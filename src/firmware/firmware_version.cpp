/*
 * Reads dotted version texts into lists of 64-bit numbers, orders two such lists and writes one
 * back as text. Parsing first drops everything before the first number, then converts piece by
 * piece and gives up at the first bad one, so no partial version comes out. The comparison and the
 * text form work on the parsed numbers alone and keep no state.
 */
#include "firmware/firmware_version.h"

#include <algorithm>
#include <charconv>

#include "base/unicode.h"

namespace tarn {
namespace {

// The digits are checked apart from the sign because from_chars stops quietly at the first
// character it cannot use. The check also rejects "+-5", which would otherwise lose its "+" and be
// read as -5.
std::optional<int64_t> parseComponent(std::string_view piece) {
    std::string_view digits = piece;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // from_chars takes a "-" but not a "+".
    if (piece[0] == '+') piece.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number beyond 64 bits, such as 9223372036854775808, ends here as none.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// The text from its first numeric character on; empty when there is none.
std::string fromFirstNumber(std::string_view text) {
    auto ascii = std::find_if(text.begin(), text.end(),
                              [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    // The search covers only the ASCII prefix. A "-" before the first digit is skipped with the
    // rest, so "-1.2" reads as 1.2.
    auto digit = std::find_if(text.begin(), ascii, [](char c) { return c >= '0' && c <= '9'; });
    if (digit != ascii) return std::string(digit, text.end());
    // Past the ASCII prefix a digit of another script may come first.
    auto points = unicode::codePoints(text.substr(static_cast<size_t>(ascii - text.begin())));
    auto number = std::find_if(points.begin(), points.end(), unicode::isNumeric);
    // A number of another script stays at the front, where parseComponent rejects it; an empty
    // result is rejected there as well.
    return unicode::toUtf8(std::vector<char32_t>(number, points.end()));
}

}  // namespace

std::optional<FirmwareVersion> parseFirmwareVersion(std::string_view text) {
    const std::string rest = fromFirstNumber(text);
    std::string_view remaining = rest;
    FirmwareVersion components;
    for (;;) {
        size_t dot = remaining.find('.');
        auto value = parseComponent(remaining.substr(0, dot));
        if (!value) return std::nullopt;
        components.push_back(*value);
        if (dot == std::string_view::npos) return components;
        // After a trailing dot an empty remainder is left, which the next pass turns into none.
        remaining.remove_prefix(dot + 1);
    }
}

bool firmwareVersionLess(const FirmwareVersion& a, const FirmwareVersion& b) {
    size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        int64_t left = i < a.size() ? a[i] : 0;
        int64_t right = i < b.size() ? b[i] : 0;
        // The first difference decides: 0.10 is above 0.9, while 0.5 and 0.5.0 run through without
        // one.
        if (left != right) return left < right;
    }
    return false;
}

std::string firmwareVersionText(const FirmwareVersion& version) {
    std::string text;
    for (size_t i = 0; i < version.size(); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(version[i]);
    }
    return text;
}

}  // namespace tarn
