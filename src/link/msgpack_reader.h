#pragma once
// Reads the link's MessagePack subset front to back and refuses every other
// form: an integer must carry exactly the tag of its width, keys are named in
// order. Every read throws MsgpackError; a failed read ends the decoding.
// The reader views the caller's bytes, which must outlive it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/msgpack_error.h"

namespace tarn {

class MsgpackReader {
public:
    explicit MsgpackReader(std::span<const uint8_t> bytes) : buf_(bytes) {}
    // A temporary buffer would be gone before the first read.
    explicit MsgpackReader(std::vector<uint8_t>&&) = delete;

    uint32_t readMapHeader();
    uint32_t readArrayHeader();
    // Ill-formed UTF-8 is repaired (U+FFFD), never refused.
    std::string readString();
    std::vector<uint8_t> readBinary();
    bool readBool();
    void expect(uint8_t tag, std::string_view name) {
        const uint8_t read = next();
        if (read != tag) throwUnexpectedTag(name, read);
    }
    uint8_t readUInt8() {
        expect(0xcc, "uint8");
        return next();
    }
    uint16_t readUInt16() {
        expect(0xcd, "uint16");
        return static_cast<uint16_t>(readBig(2));
    }
    uint32_t readUInt32() {
        expect(0xce, "uint32");
        return readBig(4);
    }
    int8_t readInt8() {
        expect(0xd0, "int8");
        return static_cast<int8_t>(next());
    }
    int16_t readInt16() {
        expect(0xd1, "int16");
        return static_cast<int16_t>(readBig(2));
    }
    int32_t readInt32() {
        expect(0xd2, "int32");
        return static_cast<int32_t>(readBig(4));
    }
    // Keys are short fixed texts: compare them in place, and take the general
    // path (any string form, or the error) only when the quick look fails.
    void expectKey(std::string_view key) {
        const size_t n = key.size();
        if (n <= 31 && buf_.size() - pos_ > n && buf_[pos_] == (0xa0 | n)) {
            const uint8_t* p = buf_.data() + pos_ + 1;
            size_t i = 0;
            while (i < n && p[i] == static_cast<uint8_t>(key[i])) ++i;
            if (i == n) {
                pos_ += n + 1;
                return;
            }
        }
        expectKeySlowly(key);
    }
    std::span<const uint8_t> readBytes(size_t n) {
        if (n > buf_.size() - pos_) throwUnexpectedEnd();
        auto out = buf_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

    size_t position() const { return pos_; }

private:
    uint8_t next() {
        if (pos_ >= buf_.size()) throwUnexpectedEnd();
        return buf_[pos_++];
    }
    uint32_t readBig(size_t width) {
        auto bytes = readBytes(width);
        uint32_t value = 0;
        for (uint8_t b : bytes) value = (value << 8) | b;
        return value;
    }
    void expectKeySlowly(std::string_view key);
    // The bytes of a string value whose tag has been read.
    std::string_view readStringBytes(uint8_t tag);

    [[noreturn]] static void throwUnexpectedTag(std::string_view name, uint8_t tag);
    [[noreturn]] static void throwUnexpectedEnd();

    std::span<const uint8_t> buf_;
    size_t pos_ = 0;
};

}  // namespace tarn
