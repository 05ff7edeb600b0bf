/*
 * Builds the codec's errors and words them for the log. Each factory fills only the fields its
 * kind needs, and description switches on the kind to read those same fields back, so a change to
 * one side needs the other.
 */
#include "link/msgpack_error.h"

#include <cstdio>

namespace tarn {

MsgpackError MsgpackError::unexpectedTag(std::string expected, uint8_t tag) {
    MsgpackError e;
    e.kind = Kind::unexpectedTag;
    e.context = std::move(expected);
    e.tag = tag;
    return e;
}

MsgpackError MsgpackError::keyMismatch(std::string expected, std::string read) {
    MsgpackError e;
    e.kind = Kind::keyMismatch;
    e.context = std::move(expected);
    e.keyRead = std::move(read);
    return e;
}

MsgpackError MsgpackError::wrongFieldCount(std::string context, int64_t expected, int64_t count) {
    MsgpackError e;
    e.kind = Kind::wrongFieldCount;
    e.context = std::move(context);
    e.expected = expected;
    e.count = count;
    return e;
}

MsgpackError MsgpackError::unknownEnumCase(std::string context, uint8_t raw) {
    MsgpackError e;
    e.kind = Kind::unknownEnumCase;
    e.context = std::move(context);
    e.rawValue = raw;
    return e;
}

// The maximum is kept in expected, the field that wrongFieldCount uses for its field count.
MsgpackError MsgpackError::tooManyElements(std::string context, int64_t maximum) {
    MsgpackError e;
    e.kind = Kind::tooManyElements;
    e.context = std::move(context);
    e.expected = maximum;
    return e;
}

MsgpackError MsgpackError::emptyVariant(std::string context) {
    MsgpackError e;
    e.kind = Kind::emptyVariant;
    e.context = std::move(context);
    return e;
}

// Nothing is set, so this relies on a default-constructed error having the kind unexpectedEnd.
MsgpackError MsgpackError::unexpectedEnd() {
    return MsgpackError{};
}

std::string MsgpackError::description() const {
    switch (kind) {
        case Kind::unexpectedTag: {
            char hex[8];
            // A byte has at most two hex digits, so the buffer is ample. There is no zero padding:
            // tag 10 reads "0xa".
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(tag));
            return "expected " + context + ", got tag 0x" + hex;
        }
        case Kind::keyMismatch:
            return "expected key \"" + context + "\", got \"" + keyRead + "\"";
        // A HelloPayload map with one field missing reads "HelloPayload: expected 5 fields, got
        // 4".
        case Kind::wrongFieldCount:
            return context + ": expected " + std::to_string(expected) + " fields, got " +
                   std::to_string(count);
        case Kind::unknownEnumCase:
            return context + ": unknown value " + std::to_string(rawValue);
        // The context is the list's key, as in "ops: exceeds max count 64".
        case Kind::tooManyElements:
            return context + ": exceeds max count " + std::to_string(expected);
        case Kind::emptyVariant:
            return context + ": empty map";
        case Kind::unexpectedEnd:
            return "unexpected end of buffer";
    }
    // The kinds named in the switch have all returned by here.
    return {};
}

}  // namespace tarn
