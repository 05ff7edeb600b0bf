/*
 * Encodes and decodes every payload type from one table of fields per struct. A fieldsOf overload
 * returns the table as a constexpr tuple, and encodePayload and decodePayload walk it in order, so
 * both directions agree on keys, order and limits. For each entry writeValue or readValue picks
 * the wire form from the member's type at compile time. Failures leave as thrown MsgpackError
 * values, not as results.
 */
#include "link/message_payloads.h"

#include <tuple>
#include <type_traits>

#include "link/msgpack_reader.h"
#include "link/msgpack_writer.h"

namespace tarn {
namespace {

// One entry of a payload's map: its wire key (the field's name), the member,
// and for a list the most elements it may hold.
template <typename P, typename T>
struct Field {
    // Views a string literal made by the macros below, so it stays valid for the whole run.
    std::string_view key;
    // A pointer to member lets the same entry read the field when encoding and assign it when
    // decoding.
    T P::*member;
    // Consulted only for lists of key codes or patch operations. A list entered with F instead of
    // LIST would keep 0 here and be refused unless empty.
    size_t maxCount = 0;
};
// These guides let the macros write Field{...} without template arguments: P and T come from the
// member pointer. This one serves entries without a maximum.
template <typename P, typename T>
Field(std::string_view, T P::*) -> Field<P, T>;
template <typename P, typename T>
Field(std::string_view, T P::*, size_t) -> Field<P, T>;

// The type_identity argument is an empty tag that selects the overload without building a payload.
// Self gives F and LIST a fixed name for the struct, so they need not repeat it.
#define TARN_FIELDS(P, ...)                          \
    constexpr auto fieldsOf(std::type_identity<P>) { \
        using Self = P;                              \
        return std::tuple{__VA_ARGS__};              \
    }
// The key is the member's own name turned into a string: in the HelloPayload table F(fw) becomes
// Field{"fw", &Self::fw}. Renaming a member therefore changes the protocol.
#define F(key)           \
    Field {              \
#key, &Self::key \
    }
#define LIST(key, max)        \
    Field {                   \
#key, &Self::key, max \
    }

// The order of the entries is the order on the wire, and the decoder asks for the keys in that
// same order. Adding, removing or moving an entry breaks exchange with a peer that uses the old
// table.
TARN_FIELDS(HelloPayload, F(fw), F(pv), F(pw), F(ph), F(psram))
TARN_FIELDS(TouchPayload, F(x), F(y), F(phase))
TARN_FIELDS(ButtonPayload, F(id), F(phase))
TARN_FIELDS(AckPayload, F(seq))
TARN_FIELDS(LogPayload, F(level), F(text))
TARN_FIELDS(HelloAckPayload, F(pv), F(ok), F(msg))
TARN_FIELDS(PatchPayload, LIST(ops, kMaxOpsPerPatch))
TARN_FIELDS(AssetBeginPayload, F(id), F(size), F(name))
TARN_FIELDS(AssetChunkPayload, F(id), F(offset), F(data))
TARN_FIELDS(AssetEndPayload, F(id), F(crc32))
TARN_FIELDS(HidEmitPayload, F(report), F(mods), LIST(keys, kMaxHidKeys))
TARN_FIELDS(BacklightPayload, F(level))
TARN_FIELDS(PingPayload, F(nonce))
TARN_FIELDS(SnapshotRequestPayload, F(id))
TARN_FIELDS(SnapshotBeginPayload, F(id), F(w), F(h), F(format), F(size))
TARN_FIELDS(SnapshotChunkPayload, F(id), F(offset), F(data))
TARN_FIELDS(SnapshotEndPayload, F(id), F(ok), F(crc32))
TARN_FIELDS(OrientationPayload, F(flipped))
TARN_FIELDS(FwBeginPayload, F(id), F(size), F(version), F(sha256))
TARN_FIELDS(FwChunkPayload, F(id), F(offset), F(data))
TARN_FIELDS(FwEndPayload, F(id), F(crc32))
TARN_FIELDS(FwAbortPayload, F(id))
TARN_FIELDS(FwStatusPayload, F(id), F(state), F(offset), F(msg))
TARN_FIELDS(PagePatchPayload, F(slot), F(gen), LIST(ops, kMaxOpsPerPatch))
TARN_FIELDS(PageTurnPayload, F(slot), F(gen))
TARN_FIELDS(PageGuardPayload, F(slot), F(gen), F(x), F(y), F(w), F(h))
TARN_FIELDS(RejectedPayload, F(seq), F(index), F(reason))
TARN_FIELDS(PageIndicatorPayload, F(pages), F(index), F(visible), F(gen))
TARN_FIELDS(GridIndicatorPayload, F(grids), F(index), F(gen))

#undef LIST
#undef F
#undef TARN_FIELDS

template <typename T>
void writeValue(MsgpackWriter& w, const T& value, std::string_view key, size_t maxCount) {
    // Tested by trait and not by type, so a new enumeration needs no branch of its own here.
    if constexpr (std::is_enum_v<T>) {
        w.writeUInt8(rawValue(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        w.writeBool(value);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        w.writeUInt8(value);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        w.writeUInt16(value);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        w.writeUInt32(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.writeString(value);
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        // Bytes go out as one binary value and not as an array of numbers, so maxCount does not
        // apply to them.
        w.writeBinary(value);
    } else {
        // A list of exactly maxCount elements passes. The map header and this key are already
        // written when the throw happens, so the writer then holds an incomplete map that must not
        // be sent.
        if (value.size() > maxCount)
            throw MsgpackError::tooManyElements(std::string(key), static_cast<int64_t>(maxCount));
        w.writeArrayHeader(static_cast<int64_t>(value.size()));
        for (const auto& element : value) {
            if constexpr (std::is_same_v<T, std::vector<uint16_t>>)
                w.writeUInt16(element);
            else
                element.encode(w);
        }
    }
}

template <typename T>
void readValue(MsgpackReader& r, T& value, std::string_view key, size_t maxCount) {
    if constexpr (std::is_enum_v<T>) {
        const uint8_t raw = r.readUInt8();
        // The raw value is checked before the cast, so a decoded payload never holds an enumerator
        // without a name; a PageSlot of 6 is refused because its cases end at 5.
        const auto parsed = enumFromRaw<T>(raw);
        if (!parsed) throw MsgpackError::unknownEnumCase(std::string(EnumInfo<T>::name), raw);
        value = *parsed;
    } else if constexpr (std::is_same_v<T, bool>) {
        value = r.readBool();
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        value = r.readUInt8();
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        value = r.readUInt16();
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        value = r.readUInt32();
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = r.readString();
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        value = r.readBinary();
    } else {
        // The announced length is checked before reserve, so a header claiming 65 operations fails
        // before memory is set aside or an element is read.
        const uint32_t m = r.readArrayHeader();
        if (m > maxCount)
            throw MsgpackError::tooManyElements(std::string(key), static_cast<int64_t>(maxCount));
        value.reserve(m);
        for (uint32_t i = 0; i < m; ++i) {
            if constexpr (std::is_same_v<T, std::vector<uint16_t>>)
                value.push_back(r.readUInt16());
            else
                value.push_back(PatchOp::decode(r));
        }
    }
}

}  // namespace

template <typename P>
void encodePayload(const P& payload, MsgpackWriter& w) {
    constexpr auto fields = fieldsOf(std::type_identity<P>{});
    // The map's size is the number of table entries, for example 5 for HelloPayload.
    w.writeMapHeader(std::tuple_size_v<decltype(fields)>);
    // A fold over the comma operator runs strictly left to right, which puts each key directly
    // before its value and keeps the table's order.
    std::apply(
        [&](const auto&... f) {
            ((w.writeString(f.key), writeValue(w, payload.*(f.member), f.key, f.maxCount)), ...);
        },
        fields);
}

template <typename P>
P decodePayload(MsgpackReader& r) {
    constexpr auto fields = fieldsOf(std::type_identity<P>{});
    constexpr auto count = static_cast<int64_t>(std::tuple_size_v<decltype(fields)>);
    const uint32_t n = r.readMapHeader();
    // Checked before any key is read, so a map with a field too many is reported by its count and
    // not as a stray key.
    if (n != count) throw MsgpackError::wrongFieldCount(std::string(P::typeName), count, n);
    P payload{};
    // Same left-to-right fold as in encodePayload. A throw from any field abandons the payload, so
    // callers never see one that is half filled.
    std::apply(
        [&](const auto&... f) {
            ((r.expectKey(f.key), readValue(r, payload.*(f.member), f.key, f.maxCount)), ...);
        },
        fields);
    return payload;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new payload needs a line below as well as its TARN_FIELDS entry.
#define TARN_INSTANTIATE(P)                                   \
    template void encodePayload<P>(const P&, MsgpackWriter&); \
    template P decodePayload<P>(MsgpackReader&);
TARN_INSTANTIATE(HelloPayload)
TARN_INSTANTIATE(TouchPayload)
TARN_INSTANTIATE(ButtonPayload)
TARN_INSTANTIATE(AckPayload)
TARN_INSTANTIATE(LogPayload)
TARN_INSTANTIATE(HelloAckPayload)
TARN_INSTANTIATE(PatchPayload)
TARN_INSTANTIATE(AssetBeginPayload)
TARN_INSTANTIATE(AssetChunkPayload)
TARN_INSTANTIATE(AssetEndPayload)
TARN_INSTANTIATE(HidEmitPayload)
TARN_INSTANTIATE(BacklightPayload)
TARN_INSTANTIATE(PingPayload)
TARN_INSTANTIATE(SnapshotRequestPayload)
TARN_INSTANTIATE(SnapshotBeginPayload)
TARN_INSTANTIATE(SnapshotChunkPayload)
TARN_INSTANTIATE(SnapshotEndPayload)
TARN_INSTANTIATE(OrientationPayload)
TARN_INSTANTIATE(FwBeginPayload)
TARN_INSTANTIATE(FwChunkPayload)
TARN_INSTANTIATE(FwEndPayload)
TARN_INSTANTIATE(FwAbortPayload)
TARN_INSTANTIATE(FwStatusPayload)
TARN_INSTANTIATE(PagePatchPayload)
TARN_INSTANTIATE(PageTurnPayload)
TARN_INSTANTIATE(PageGuardPayload)
TARN_INSTANTIATE(RejectedPayload)
TARN_INSTANTIATE(PageIndicatorPayload)
TARN_INSTANTIATE(GridIndicatorPayload)
#undef TARN_INSTANTIATE

}  // namespace tarn
