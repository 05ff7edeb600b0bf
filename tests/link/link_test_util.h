#pragma once
// Byte vectors written as hexadecimal text, and the description of a thrown
// codec error, for the link's golden tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/msgpack_error.h"

namespace tarn::test {

// "83 a1 74" -> {0x83, 0xa1, 0x74}; blanks are ignored.
inline std::vector<uint8_t> hex(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string toHex(const std::vector<uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The description of the MsgpackError that f throws, or "no error".
template <typename F>
std::string thrownBy(F&& f) {
    try {
        f();
    } catch (const MsgpackError& e) {
        return e.description();
    }
    return "no error";
}

}  // namespace tarn::test
