/*
 * Reads the values whose size or meaning depends on their tag: headers, strings, binaries and
 * booleans. The tag gives a length or the value itself, and readBytes checks a payload's length
 * against the remaining bytes before moving past it. The position never goes back, so after a
 * throw the reader stands behind the offending tag.
 */
#include "link/msgpack_reader.h"

#include "base/unicode.h"

namespace tarn {
namespace {


}  // namespace

void MsgpackReader::throwUnexpectedTag(std::string_view name, uint8_t tag) {
    throw MsgpackError::unexpectedTag(std::string(name), tag);
}

void MsgpackReader::throwUnexpectedEnd() {
    throw MsgpackError::unexpectedEnd();
}

uint32_t MsgpackReader::readMapHeader() {
    const uint8_t tag = next();
    // The low four bits are the count: 0x83 opens a map of 3 entries.
    if (tag >= 0x80 && tag <= 0x8f) return tag & 0x0f;
    if (tag == 0xde) return readBig(2);
    if (tag == 0xdf) return readBig(4);
    throwUnexpectedTag("map header", tag);
}

uint32_t MsgpackReader::readArrayHeader() {
    const uint8_t tag = next();
    if (tag >= 0x90 && tag <= 0x9f) return tag & 0x0f;
    if (tag == 0xdc) return readBig(2);
    if (tag == 0xdd) return readBig(4);
    throwUnexpectedTag("array header", tag);
}

std::string_view MsgpackReader::readStringBytes(uint8_t tag) {
    uint32_t length;
    if (tag >= 0xa0 && tag <= 0xbf) {
        length = tag & 0x1f;
    } else if (tag == 0xd9) {
        length = readBig(1);
    } else if (tag == 0xda) {
        length = readBig(2);
    } else if (tag == 0xdb) {
        length = readBig(4);
    } else {
        throwUnexpectedTag("str", tag);
    }
    auto bytes = readBytes(length);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string MsgpackReader::readString() {
    return unicode::stringFromUTF8Data(readStringBytes(next()));
}

// The quick look moves nothing when it fails, so this starts again at the key's tag. The key "id"
// sent as 0xd9 0x02 'i' 'd' misses the quick look but matches here.
void MsgpackReader::expectKeySlowly(std::string_view key) {
    const std::string_view read = readStringBytes(next());
    if (read != key)
        throw MsgpackError::keyMismatch(std::string(key), unicode::stringFromUTF8Data(read));
}

std::vector<uint8_t> MsgpackReader::readBinary() {
    const uint8_t tag = next();
    size_t width;
    if (tag == 0xc4) {
        width = 1;
    } else if (tag == 0xc5) {
        width = 2;
    } else if (tag == 0xc6) {
        width = 4;
    } else {
        throwUnexpectedTag("bin", tag);
    }
    // A length beyond the buffer throws in readBytes, before the vector allocates anything.
    auto bytes = readBytes(readBig(width));
    return {bytes.begin(), bytes.end()};
}

bool MsgpackReader::readBool() {
    const uint8_t tag = next();
    if (tag == 0xc3) return true;
    if (tag == 0xc2) return false;
    throwUnexpectedTag("bool", tag);
}

}  // namespace tarn
