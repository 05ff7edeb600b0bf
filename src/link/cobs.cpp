#include "link/cobs.h"

#include <cstring>

namespace tarn {

std::string_view description(CobsError error) {
    switch (error) {
        case CobsError::zeroInFrame:
            return "0x00 inside a COBS frame";
        case CobsError::overheadOutOfRange:
            return "overhead byte points past end of frame";
    }
    return {};
}

namespace Cobs {

std::vector<uint8_t> encode(std::span<const uint8_t> data) {
    const size_t n = data.size();
    std::vector<uint8_t> out(n + (n + 253) / 254 + 1);
    uint8_t* const start = out.data();
    uint8_t* code = start;  // where the open block's code byte goes
    uint8_t* dst = start + 1;
    const uint8_t* src = data.data();
    const uint8_t* const end = src + n;
    while (src < end) {
        // Copy the run of non-zero bytes up to the next 0x00 or the block's
        // limit of 254 data bytes.
        const size_t limit = std::min<size_t>(254, static_cast<size_t>(end - src));
        const auto* zero = static_cast<const uint8_t*>(std::memchr(src, 0, limit));
        const size_t run = zero ? static_cast<size_t>(zero - src) : limit;
        std::memcpy(dst, src, run);
        src += run;
        dst += run;
        if (zero) {
            // The 0x00 closes the block and is carried by its code byte.
            *code = static_cast<uint8_t>(run + 1);
            ++src;
        } else if (run == 254) {
            *code = 0xff;
        } else {
            break;  // the input ended inside this block
        }
        code = dst++;
    }
    // The open block is always written, even when empty.
    *code = static_cast<uint8_t>(dst - code);
    out.resize(static_cast<size_t>(dst - start));
    return out;
}

Result<std::vector<uint8_t>, CobsError> decode(std::span<const uint8_t> data) {
    const size_t n = data.size();
    std::vector<uint8_t> out(n);
    uint8_t* dst = out.data();
    size_t i = 0;
    while (i < n) {
        const uint8_t c = data[i];
        if (c == 0) return fail(CobsError::zeroInFrame);
        if (c != 1 && i + c > n) return fail(CobsError::overheadOutOfRange);
        std::memcpy(dst, data.data() + i + 1, c - 1u);
        dst += c - 1;
        i += c;
        if (c != 0xff && i < n) *dst++ = 0;
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

}  // namespace Cobs
}  // namespace tarn
