/*
 * Turns tree edits and property values into variant maps and back. Encoding takes the case code
 * from the variant's index; decoding goes through readVariantHead, which settles the case and the
 * entry count before a switch reads the remaining fields. A setProps edit nests one PropValue map
 * in each of its entries. Encoder and decoder must name the same keys in the same order, because
 * the reader compares each key with the one it expects next.
 */
#include "link/patch_op.h"

#include "link/msgpack_reader.h"
#include "link/msgpack_writer.h"

namespace tarn {
namespace {

// Map entries by case code, counting "op" and "id": a create has op, id, kind, parentId and index,
// hence 5. Both directions use this table, so its order must follow the variant's, and a new field
// must raise its count.
constexpr int kPatchOpEntries[] = {5, 2, 4, 3, 3};
constexpr const char* kPatchOpContexts[] = {"PatchOp.create", "PatchOp.remove", "PatchOp.move",
                                            "PatchOp.setProps", "PatchOp.setText"};
constexpr const char* kPropValueContexts[] = {"PropValue.int32", "PropValue.str", "PropValue.bool",
                                              "PropValue.color"};

// Reads the head of a variant map: its entry count, the case key and the case
// code, checked in the order the device's decoder checks them.
template <typename Kind>
Kind readVariantHead(MsgpackReader& r, const char* type, std::string_view caseKey,
                     const int* entryCounts, const char* const* contexts) {
    // An empty map has no case key to read, so it gets its own error before expectKey could fail
    // on whatever bytes come next.
    const uint32_t n = r.readMapHeader();
    if (n == 0) throw MsgpackError::emptyVariant(type);
    r.expectKey(caseKey);
    const uint8_t code = r.readUInt8();
    const auto kind = enumFromRaw<Kind>(code);
    if (!kind) throw MsgpackError::unknownEnumCase(std::string(EnumInfo<Kind>::name), code);
    // The code indexes both tables, so this must stay behind the check for unknown codes, and each
    // table needs an entry for every accepted code.
    const int expected = entryCounts[code];
    // A move that announces 5 entries fails here with expected 4 and count 5, before its id is
    // read.
    if (n != static_cast<uint32_t>(expected))
        throw MsgpackError::wrongFieldCount(contexts[code], expected, n);
    return *kind;
}

}  // namespace

void PropValue::encode(MsgpackWriter& w) const {
    w.writeMapHeader(2);
    w.writeString("vk");
    // The index is the wire code, so reordering the alternatives of Value would change the format.
    w.writeUInt8(static_cast<uint8_t>(value.index()));
    switch (kind()) {
        case PropValueKind::int32:
            w.writeString("i");
            w.writeInt32(std::get<0>(value));
            break;
        case PropValueKind::str:
            w.writeString("s");
            w.writeString(std::get<1>(value));
            break;
        case PropValueKind::boolean:
            w.writeString("b");
            w.writeBool(std::get<2>(value));
            break;
        case PropValueKind::color:
            w.writeString("c");
            w.writeUInt32(std::get<3>(value));
            break;
    }
}

PropValue PropValue::decode(MsgpackReader& r) {
    static constexpr int kEntries[] = {2, 2, 2, 2};
    switch (readVariantHead<PropValueKind>(r, "PropValue", "vk", kEntries, kPropValueContexts)) {
        case PropValueKind::int32:
            r.expectKey("i");
            return int32(r.readInt32());
        case PropValueKind::str:
            r.expectKey("s");
            return str(r.readString());
        case PropValueKind::boolean:
            r.expectKey("b");
            return boolean(r.readBool());
        case PropValueKind::color:
            r.expectKey("c");
            return color(r.readUInt32());
    }
    return {};
}

void PatchOp::encode(MsgpackWriter& w) const {
    const auto k = static_cast<uint8_t>(op.index());
    w.writeMapHeader(kPatchOpEntries[k]);
    w.writeString("op");
    w.writeUInt8(k);
    w.writeString("id");
    w.writeUInt32(id());
    // A remove matches none of these branches: its two announced entries, op and id, are already
    // written.
    if (const auto* c = std::get_if<Create>(&op)) {
        w.writeString("kind");
        w.writeString(c->kind);
        w.writeString("parentId");
        w.writeUInt32(c->parentId);
        w.writeString("index");
        w.writeUInt16(c->index);
    } else if (const auto* m = std::get_if<Move>(&op)) {
        w.writeString("parentId");
        w.writeUInt32(m->parentId);
        w.writeString("index");
        w.writeUInt16(m->index);
    } else if (const auto* s = std::get_if<SetProps>(&op)) {
        // By now the map header, op and id are in the writer, so a throw leaves an incomplete map
        // there and the bytes must not be sent.
        if (s->props.size() > kMaxPropsPerOp)
            throw MsgpackError::tooManyElements("props", kMaxPropsPerOp);
        w.writeString("props");
        w.writeArrayHeader(static_cast<int64_t>(s->props.size()));
        for (const auto& entry : s->props) {
            w.writeMapHeader(2);
            w.writeString("key");
            w.writeString(entry.key);
            w.writeString("value");
            entry.value.encode(w);
        }
    } else if (const auto* t = std::get_if<SetText>(&op)) {
        w.writeString("text");
        w.writeString(t->text);
    }
}

PatchOp PatchOp::decode(MsgpackReader& r) {
    const auto kind =
        readVariantHead<PatchOpKind>(r, "PatchOp", "op", kPatchOpEntries, kPatchOpContexts);
    r.expectKey("id");
    const uint32_t id = r.readUInt32();
    switch (kind) {
        case PatchOpKind::create: {
            Create c{};
            c.id = id;
            r.expectKey("kind");
            c.kind = r.readString();
            r.expectKey("parentId");
            c.parentId = r.readUInt32();
            r.expectKey("index");
            c.index = r.readUInt16();
            return {std::move(c)};
        }
        case PatchOpKind::remove:
            return remove(id);
        case PatchOpKind::move: {
            r.expectKey("parentId");
            // Read into a local first: C++ does not fix the order in which function arguments are
            // evaluated, and parentId must leave the reader before index.
            const uint32_t parentId = r.readUInt32();
            r.expectKey("index");
            return move(id, parentId, r.readUInt16());
        }
        case PatchOpKind::setProps: {
            r.expectKey("props");
            const uint32_t m = r.readArrayHeader();
            // Checked before reserve, so a header announcing millions of entries costs no memory.
            if (m > kMaxPropsPerOp) throw MsgpackError::tooManyElements("props", kMaxPropsPerOp);
            SetProps s{};
            s.id = id;
            s.props.reserve(m);
            for (uint32_t i = 0; i < m; ++i) {
                const uint32_t entries = r.readMapHeader();
                if (entries != 2) throw MsgpackError::wrongFieldCount("PropEntry", 2, entries);
                r.expectKey("key");
                std::string key = r.readString();
                r.expectKey("value");
                // PropValue::decode consumes exactly the nested map, which leaves the reader at
                // the next entry's header.
                s.props.push_back({std::move(key), PropValue::decode(r)});
            }
            return {std::move(s)};
        }
        case PatchOpKind::setText:
            r.expectKey("text");
            return setText(id, r.readString());
    }
    return {};
}

}  // namespace tarn
