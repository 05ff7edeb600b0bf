#pragma once
// The one error type of the link's MessagePack codecs. The reader throws it;
// Frame::encode and Frame::decode hand it back as a value.
#include <cstdint>
#include <string>

namespace tarn {

struct MsgpackError {
    enum class Kind : uint8_t {
        unexpectedTag,
        keyMismatch,
        wrongFieldCount,
        unknownEnumCase,
        tooManyElements,
        emptyVariant,
        unexpectedEnd,
    };

    Kind kind = Kind::unexpectedEnd;
    // What was expected (unexpectedTag), the expected key (keyMismatch) or the
    // structure or field concerned (every other case but unexpectedEnd).
    std::string context;
    std::string keyRead;   // keyMismatch
    uint8_t tag = 0;       // unexpectedTag
    uint8_t rawValue = 0;  // unknownEnumCase
    int64_t expected = 0;  // wrongFieldCount, and the maximum of tooManyElements
    int64_t count = 0;     // wrongFieldCount

    static MsgpackError unexpectedTag(std::string expected, uint8_t tag);
    static MsgpackError keyMismatch(std::string expected, std::string read);
    static MsgpackError wrongFieldCount(std::string context, int64_t expected, int64_t count);
    static MsgpackError unknownEnumCase(std::string context, uint8_t raw);
    static MsgpackError tooManyElements(std::string context, int64_t maximum);
    static MsgpackError emptyVariant(std::string context);
    static MsgpackError unexpectedEnd();

    std::string description() const;
    bool operator==(const MsgpackError&) const = default;
};

}  // namespace tarn
