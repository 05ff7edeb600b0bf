// Encoding and decoding of patch frames, beside msgpack-cxx packing and
// unpacking the same structure (the same maps, keys and lists).
#include <benchmark/benchmark.h>

#include <msgpack.hpp>

#include "link/frame.h"

namespace tarn {
namespace {

// A page-building mix: creates, property sets and texts, as a page refresh sends.
Frame patchFrame(int opCount) {
    // The kinds take turns, starting with a property set: one op is a lone setProps, while 50 ops
    // are 17 setProps, 17 creates and 16 setTexts with ids 100 to 149.
    std::vector<PatchOp> ops;
    for (int i = 0; ops.size() < size_t(opCount); ++i) {
        const auto id = uint32_t(100 + i);
        switch (i % 3) {
            case 0:
                ops.push_back(PatchOp::setProps(id, {{"x", PropValue::int32(12 + i)},
                                                     {"y", PropValue::int32(40)},
                                                     {"textColor", PropValue::color(0xFFB020)},
                                                     {"hidden", PropValue::boolean(false)}}));
                break;
            case 1:
                ops.push_back(PatchOp::create(id, "label", 100, uint16_t(i)));
                break;
            default:
                ops.push_back(PatchOp::setText(id, "Now Playing"));
                break;
        }
    }
    return Frame{0x1234, PatchPayload{std::move(ops)}};
}

// msgpack-cxx, written the way its users write a map-based codec.
void packValue(msgpack::packer<msgpack::sbuffer>& pk, const PropValue& v) {
    // Two entries, the kind's number and then the value under a key of its own. unpackValue reads
    // them by position, so neither the order nor the keys can change on one side only.
    pk.pack_map(2);
    pk.pack("vk");
    pk.pack_uint8(uint8_t(v.kind()));
    switch (v.kind()) {
        case PropValueKind::int32:
            pk.pack("i");
            // std::get by index throws if the kind and the alternative held disagree, so the cases
            // depend on the order of the variant's types.
            pk.pack_int32(std::get<0>(v.value));
            break;
        case PropValueKind::str:
            pk.pack("s");
            pk.pack(std::get<1>(v.value));
            break;
        case PropValueKind::boolean:
            pk.pack("b");
            pk.pack(std::get<2>(v.value));
            break;
        case PropValueKind::color:
            pk.pack("c");
            pk.pack_uint32(std::get<3>(v.value));
            break;
    }
}

void packOp(msgpack::packer<msgpack::sbuffer>& pk, const PatchOp& op) {
    // Entries per op, indexed by the variant's alternative: create has op, id, kind, parentId and
    // index, so 5; remove has only op and id, so 2; move has 4; setProps and setText have 3. The
    // map header goes out before its entries, so a count that differs from the pairs packed below
    // would make a reader take the following bytes for the wrong thing.
    static constexpr uint32_t entries[] = {5, 2, 4, 3, 3};
    pk.pack_map(entries[op.op.index()]);
    pk.pack("op");
    pk.pack_uint8(uint8_t(op.op.index()));
    pk.pack("id");
    pk.pack_uint32(op.id());
    // A remove matches none of these branches: the op number and the id packed above are the whole
    // of it.
    if (auto* c = std::get_if<PatchOp::Create>(&op.op)) {
        pk.pack("kind");
        pk.pack(c->kind);
        pk.pack("parentId");
        pk.pack_uint32(c->parentId);
        pk.pack("index");
        pk.pack_uint16(c->index);
    } else if (auto* m = std::get_if<PatchOp::Move>(&op.op)) {
        pk.pack("parentId");
        pk.pack_uint32(m->parentId);
        pk.pack("index");
        pk.pack_uint16(m->index);
    } else if (auto* s = std::get_if<PatchOp::SetProps>(&op.op)) {
        pk.pack("props");
        pk.pack_array(uint32_t(s->props.size()));
        for (const auto& e : s->props) {
            pk.pack_map(2);
            pk.pack("key");
            pk.pack(e.key);
            pk.pack("value");
            packValue(pk, e.value);
        }
    } else if (auto* t = std::get_if<PatchOp::SetText>(&op.op)) {
        pk.pack("text");
        pk.pack(t->text);
    }
}

// Writes the root map in the fixed order t, q, p, with the ops as a list in a one-entry map under
// p. Only a patch frame fits: std::get throws for any other payload.
msgpack::sbuffer packWithMsgpackCxx(const Frame& frame) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    pk.pack_map(3);
    pk.pack("t");
    pk.pack_uint8(uint8_t(frame.messageType()));
    pk.pack("q");
    pk.pack_uint16(frame.q);
    pk.pack("p");
    const auto& ops = std::get<PatchPayload>(frame.p).ops;
    pk.pack_map(1);
    pk.pack("ops");
    pk.pack_array(uint32_t(ops.size()));
    for (const auto& op : ops) packOp(pk, op);
    return buffer;
}

// Takes the entry at a known position and checks its key instead of searching, so the maps must
// keep the order in which they were packed. The caller has to pass a map with more than i entries,
// as neither the type nor the size is checked here. The reference points into the unpacked message
// and lives no longer than that does.
const msgpack::object& entry(const msgpack::object& map, uint32_t i, std::string_view key) {
    const auto& kv = map.via.map.ptr[i];
    if (kv.key.as<std::string_view>() != key) throw std::runtime_error("key");
    return kv.val;
}

PropValue unpackValue(const msgpack::object& o) {
    // The numbers are those of PropValueKind as packValue casts them; whatever is not 0, 1 or 2 is
    // read as a colour.
    switch (entry(o, 0, "vk").as<uint8_t>()) {
        case 0:
            return PropValue::int32(entry(o, 1, "i").as<int32_t>());
        case 1:
            return PropValue::str(entry(o, 1, "s").as<std::string>());
        case 2:
            return PropValue::boolean(entry(o, 1, "b").as<bool>());
        default:
            return PropValue::color(entry(o, 1, "c").as<uint32_t>());
    }
}

PatchOp unpackOp(const msgpack::object& o) {
    // The number is the variant index that packOp wrote. An op added to or moved within the
    // variant needs the same change in these cases and in the entry counts of packOp.
    const auto kind = entry(o, 0, "op").as<uint8_t>();
    const auto id = entry(o, 1, "id").as<uint32_t>();
    switch (kind) {
        case 0:
            return PatchOp::create(id, entry(o, 2, "kind").as<std::string>(),
                                   entry(o, 3, "parentId").as<uint32_t>(),
                                   entry(o, 4, "index").as<uint16_t>());
        case 1:
            return PatchOp::remove(id);
        case 2:
            return PatchOp::move(id, entry(o, 2, "parentId").as<uint32_t>(),
                                 entry(o, 3, "index").as<uint16_t>());
        case 3: {
            const auto& list = entry(o, 2, "props").via.array;
            std::vector<PropEntry> props;
            props.reserve(list.size);
            for (uint32_t i = 0; i < list.size; ++i)
                props.push_back({entry(list.ptr[i], 0, "key").as<std::string>(),
                                 unpackValue(entry(list.ptr[i], 1, "value"))});
            return PatchOp::setProps(id, std::move(props));
        }
        default:
            return PatchOp::setText(id, entry(o, 2, "text").as<std::string>());
    }
}

Frame unpackWithMsgpackCxx(const char* data, size_t size) {
    // The handle owns the memory that root and the lists below refer to, so it has to stay alive
    // until the last op is read. Kinds, keys and texts are taken as std::string, which lets the
    // returned frame outlive it.
    const auto handle = msgpack::unpack(data, size);
    const auto& root = handle.get();
    // The value is not used, but the call still throws if the first key is not "t" or its value
    // does not fit a uint8_t.
    entry(root, 0, "t").as<uint8_t>();
    const auto q = entry(root, 1, "q").as<uint16_t>();
    const auto& list = entry(entry(root, 2, "p"), 0, "ops").via.array;
    PatchPayload payload;
    payload.ops.reserve(list.size);
    for (uint32_t i = 0; i < list.size; ++i) payload.ops.push_back(unpackOp(list.ptr[i]));
    return Frame{q, std::move(payload)};
}

void TarnEncode(benchmark::State& state) {
    // The frame is built ahead of the loop, so only the encoding, with the making and freeing of
    // its result, is timed.
    const auto frame = patchFrame(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(frame.encode());
}

void MsgpackCxxEncode(benchmark::State& state) {
    const auto frame = patchFrame(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(packWithMsgpackCxx(frame));
}

void TarnDecode(benchmark::State& state) {
    const auto bytes = patchFrame(int(state.range(0))).encode().value();
    for (auto _ : state) benchmark::DoNotOptimize(Frame::decode(bytes));
}

void MsgpackCxxDecode(benchmark::State& state) {
    const auto buffer = packWithMsgpackCxx(patchFrame(int(state.range(0))));
    // Reads the frame back once before timing, so that the figures belong to a codec that keeps
    // the content; after SkipWithError the loop below does not run.
    if (unpackWithMsgpackCxx(buffer.data(), buffer.size()) != patchFrame(int(state.range(0))))
        state.SkipWithError("msgpack-cxx does not read back the same frame");
    for (auto _ : state)
        benchmark::DoNotOptimize(unpackWithMsgpackCxx(buffer.data(), buffer.size()));
}

// One op shows the fixed cost of a frame, 50 the cost per op; each pair shares its sizes so that
// the rows compare directly.
BENCHMARK(TarnEncode)->Arg(1)->Arg(50);
BENCHMARK(MsgpackCxxEncode)->Arg(1)->Arg(50);
BENCHMARK(TarnDecode)->Arg(1)->Arg(50);
BENCHMARK(MsgpackCxxDecode)->Arg(1)->Arg(50);

}  // namespace
}  // namespace tarn
