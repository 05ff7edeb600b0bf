/*
 * Converts a frame to and from a MessagePack map with the keys t, q and p. encode() picks the
 * payload writer by the variant's alternative, while decode() picks the reader by the message code
 * through kDecoders. MsgpackError exceptions thrown on the way are caught in both functions and
 * returned as a failed Result.
 */
#include "link/frame.h"

#include <array>
#include <utility>

#include "link/msgpack_reader.h"
#include "link/msgpack_writer.h"

namespace tarn {
namespace {

using PayloadDecoder = Frame::Payload (*)(MsgpackReader&);

template <typename P>
Frame::Payload decodeAs(MsgpackReader& r) {
    return Frame::Payload(std::in_place_type<P>, decodePayload<P>(r));
}

// The payload decoder of each message code (index 0 is no kind).
template <size_t... I>
constexpr auto makeDecoders(std::index_sequence<I...>) {
    // Each slot is chosen by the payload's own type code, so the order of the variant's
    // alternatives doesn't matter. A code without a payload type stays null.
    std::array<PayloadDecoder, kMessageTypeCount + 1> table{};
    ((table[static_cast<size_t>(std::variant_alternative_t<I, Frame::Payload>::type)] =
          &decodeAs<std::variant_alternative_t<I, Frame::Payload>>),
     ...);
    return table;
}

// Built at compile time, where a code beyond the array stops the build instead of writing past its
// end.
constexpr auto kDecoders =
    makeDecoders(std::make_index_sequence<std::variant_size_v<Frame::Payload>>{});

// Roughly what a payload takes, so that the writer seldom grows.
size_t expectedSize(const Frame::Payload& payload) {
    constexpr size_t base = 64;
    return std::visit(
        [](const auto& p) -> size_t {
            using P = std::decay_t<decltype(p)>;
            // Three patch operations give 64 + 3 * 96 = 352 bytes, and a payload with 100 data
            // bytes gives 164.
            if constexpr (std::is_same_v<P, PatchPayload> || std::is_same_v<P, PagePatchPayload>)
                return base + 96 * p.ops.size();
            else if constexpr (requires { p.data; })
                return base + p.data.size();
            else
                return base;
        },
        payload);
}

}  // namespace

Frame::Frame() = default;
Frame::Frame(uint16_t q, Payload p) : q(q), p(std::move(p)) {}
Frame::Frame(const Frame&) = default;
Frame::Frame(Frame&&) noexcept = default;
Frame& Frame::operator=(const Frame&) = default;
Frame& Frame::operator=(Frame&&) noexcept = default;
Frame::~Frame() = default;
bool Frame::operator==(const Frame&) const = default;

Result<std::vector<uint8_t>, MsgpackError> Frame::encode() const {
    MsgpackWriter w(expectedSize(p));
    // decode() expects exactly these three keys in this order, so a change here needs the same
    // change there.
    w.writeMapHeader(3);
    w.writeString("t");
    w.writeUInt8(static_cast<uint8_t>(messageType()));
    w.writeString("q");
    w.writeUInt16(q);
    w.writeString("p");
    try {
        std::visit([&](const auto& payload) { encodePayload(payload, w); }, p);
    } catch (MsgpackError& e) {
        return fail(std::move(e));
    }
    return std::move(w).data();
}

Result<Frame, MsgpackError> Frame::decode(std::span<const uint8_t> bytes) {
    try {
        MsgpackReader r(bytes);
        const uint32_t n = r.readMapHeader();
        if (n != 3) throw MsgpackError::wrongFieldCount("Frame", 3, n);
        r.expectKey("t");
        const uint8_t code = r.readUInt8();
        // Must come before the table lookup, which has no bounds check of its own.
        if (!messageTypeFromCode(code)) throw MsgpackError::unknownEnumCase("MessageType", code);
        r.expectKey("q");
        const uint16_t q = r.readUInt16();
        r.expectKey("p");
        return Frame{q, kDecoders[code](r)};
    } catch (MsgpackError& e) {
        return fail(std::move(e));
    }
}

}  // namespace tarn
