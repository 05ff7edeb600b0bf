#pragma once
// Appends values in the link's MessagePack subset: integers always carry the
// tag of their width (no fixints), headers and lengths take their shortest form.
// Nothing here fails; counts and lengths must fit in 32 bits.
#include <cassert>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tarn {

class MsgpackWriter {
public:
    MsgpackWriter() { buf_.reserve(kInitialCapacity); }

    void writeMapHeader(int64_t count) { writeHeader(count, 0x80, 15, 0xde, 0xdf); }
    void writeArrayHeader(int64_t count) { writeHeader(count, 0x90, 15, 0xdc, 0xdd); }

    void writeString(std::string_view text) {
        const size_t n = text.size();
        assert(n <= 0xffffffffu);
        if (n <= 31) {
            buf_.push_back(static_cast<uint8_t>(0xa0 | n));
        } else if (n <= 0xff) {
            put2(0xd9, static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            buf_.push_back(0xda);
            putBig(n, 2);
        } else {
            buf_.push_back(0xdb);
            putBig(n, 4);
        }
        append(reinterpret_cast<const uint8_t*>(text.data()), n);
    }

    void writeBinary(std::span<const uint8_t> bytes) {
        const size_t n = bytes.size();
        assert(n <= 0xffffffffu);
        if (n <= 0xff) {
            put2(0xc4, static_cast<uint8_t>(n));
        } else if (n <= 0xffff) {
            buf_.push_back(0xc5);
            putBig(n, 2);
        } else {
            buf_.push_back(0xc6);
            putBig(n, 4);
        }
        append(bytes.data(), n);
    }

    void writeBool(bool value) { buf_.push_back(value ? 0xc3 : 0xc2); }
    void writeUInt8(uint8_t value) { put2(0xcc, value); }
    void writeUInt16(uint16_t value) {
        buf_.push_back(0xcd);
        putBig(value, 2);
    }
    void writeUInt32(uint32_t value) {
        buf_.push_back(0xce);
        putBig(value, 4);
    }
    void writeInt8(int8_t value) { put2(0xd0, static_cast<uint8_t>(value)); }
    void writeInt16(int16_t value) {
        buf_.push_back(0xd1);
        putBig(static_cast<uint16_t>(value), 2);
    }
    void writeInt32(int32_t value) {
        buf_.push_back(0xd2);
        putBig(static_cast<uint32_t>(value), 4);
    }

    const std::vector<uint8_t>& data() const& { return buf_; }
    std::vector<uint8_t> data() && { return std::move(buf_); }

private:
    // Most frames are small; larger ones grow the buffer a few times.
    static constexpr size_t kInitialCapacity = 128;

    void writeHeader(int64_t count, uint8_t fixBase, int64_t fixMax, uint8_t tag16, uint8_t tag32) {
        assert(count >= 0 && count <= 0xffffffffLL);
        if (count <= fixMax) {
            buf_.push_back(static_cast<uint8_t>(fixBase | count));
        } else if (count <= 0xffff) {
            buf_.push_back(tag16);
            putBig(static_cast<uint64_t>(count), 2);
        } else {
            buf_.push_back(tag32);
            putBig(static_cast<uint64_t>(count), 4);
        }
    }
    void put2(uint8_t a, uint8_t b) {
        const uint8_t bytes[2] = {a, b};
        append(bytes, 2);
    }
    void putBig(uint64_t value, int width) {
        uint8_t bytes[4];
        for (int i = 0; i < width; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
        append(bytes, static_cast<size_t>(width));
    }
    void append(const uint8_t* bytes, size_t n) { buf_.insert(buf_.end(), bytes, bytes + n); }

    std::vector<uint8_t> buf_;
};

}  // namespace tarn
