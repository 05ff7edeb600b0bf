#pragma once
// Appends values in the link's MessagePack subset: integers always carry the
// tag of their width (no fixints), headers and lengths take their shortest form.
// Nothing here fails; counts and lengths must fit in 32 bits.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace tarn {

class MsgpackWriter {
public:
    // A frame's encoder passes its expected size, so that the buffer rarely grows.
    explicit MsgpackWriter(size_t capacityHint = 128) {
        buf_.resize(capacityHint);
        cur_ = buf_.data();
        end_ = cur_ + buf_.size();
    }
    MsgpackWriter(const MsgpackWriter&) = delete;
    MsgpackWriter& operator=(const MsgpackWriter&) = delete;

    void writeMapHeader(int64_t count) { writeHeader(count, 0x80, 0xde, 0xdf); }
    void writeArrayHeader(int64_t count) { writeHeader(count, 0x90, 0xdc, 0xdd); }

    [[gnu::always_inline]] void writeString(std::string_view text) {
        const size_t n = text.size();
        assert(n <= 0xffffffffu);
        uint8_t* p;
        if (n <= 31) {
            p = take(1 + n);
            *p++ = static_cast<uint8_t>(0xa0 | n);
        } else if (n <= 0xff) {
            p = take(2 + n);
            *p++ = 0xd9;
            *p++ = static_cast<uint8_t>(n);
        } else if (n <= 0xffff) {
            p = putBig(take(3 + n), 0xda, n, 2);
        } else {
            p = putBig(take(5 + n), 0xdb, n, 4);
        }
        if (n) std::memcpy(p, text.data(), n);
    }

    void writeBinary(std::span<const uint8_t> bytes) {
        const size_t n = bytes.size();
        assert(n <= 0xffffffffu);
        uint8_t* p;
        if (n <= 0xff) {
            p = putBig(take(2 + n), 0xc4, n, 1);
        } else if (n <= 0xffff) {
            p = putBig(take(3 + n), 0xc5, n, 2);
        } else {
            p = putBig(take(5 + n), 0xc6, n, 4);
        }
        if (n) std::memcpy(p, bytes.data(), n);
    }

    void writeBool(bool value) { *take(1) = value ? 0xc3 : 0xc2; }
    void writeUInt8(uint8_t value) { putBig(take(2), 0xcc, value, 1); }
    void writeUInt16(uint16_t value) { putBig(take(3), 0xcd, value, 2); }
    void writeUInt32(uint32_t value) { putBig(take(5), 0xce, value, 4); }
    void writeInt8(int8_t value) { putBig(take(2), 0xd0, static_cast<uint8_t>(value), 1); }
    void writeInt16(int16_t value) { putBig(take(3), 0xd1, static_cast<uint16_t>(value), 2); }
    void writeInt32(int32_t value) { putBig(take(5), 0xd2, static_cast<uint32_t>(value), 4); }

    // The bytes written so far.
    std::vector<uint8_t> data() const& {
        return std::vector<uint8_t>(buf_.data(), static_cast<const uint8_t*>(cur_));
    }
    std::vector<uint8_t> data() && {
        buf_.resize(size());
        return std::move(buf_);
    }
    size_t size() const { return static_cast<size_t>(cur_ - buf_.data()); }

private:
    void writeHeader(int64_t count, uint8_t fixBase, uint8_t tag16, uint8_t tag32) {
        assert(count >= 0 && count <= 0xffffffffLL);
        const auto n = static_cast<uint64_t>(count);
        if (n <= 15) {
            *take(1) = static_cast<uint8_t>(fixBase | n);
        } else if (n <= 0xffff) {
            putBig(take(3), tag16, n, 2);
        } else {
            putBig(take(5), tag32, n, 4);
        }
    }
    // Writes a tag and width bytes of value, most significant first; returns
    // the position after them.
    static uint8_t* putBig(uint8_t* p, uint8_t tag, uint64_t value, int width) {
        *p++ = tag;
        for (int i = width - 1; i >= 0; --i) *p++ = static_cast<uint8_t>(value >> (8 * i));
        return p;
    }
    // Room for n more bytes, counted as written.
    [[gnu::always_inline]] uint8_t* take(size_t n) {
        if (static_cast<size_t>(end_ - cur_) < n) grow(n);
        uint8_t* p = cur_;
        cur_ += n;
        return p;
    }
    [[gnu::noinline]] void grow(size_t n) {
        const size_t written = size();
        const size_t needed = written + n;
        buf_.resize(needed > 2 * buf_.size() ? needed : 2 * buf_.size());
        cur_ = buf_.data() + written;
        end_ = buf_.data() + buf_.size();
    }

    // Sized to its capacity: the bytes before cur_ are written.
    std::vector<uint8_t> buf_;
    uint8_t* cur_;
    uint8_t* end_;
};

}  // namespace tarn
