#pragma once
// One edit of the device's node tree, and the property values it sets. Both
// travel as variant maps: "op" (or "vk") with the case code first, then the
// case's values in order under their names.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "link/message_type.h"

namespace tarn {

class MsgpackReader;
class MsgpackWriter;

// A node property's value; the variant's index is the PropValueKind.
struct PropValue {
    using Value = std::variant<int32_t, std::string, bool, uint32_t>;
    Value value;

    static PropValue int32(int32_t v) { return {Value(std::in_place_index<0>, v)}; }
    static PropValue str(std::string v) { return {Value(std::in_place_index<1>, std::move(v))}; }
    static PropValue boolean(bool v) { return {Value(std::in_place_index<2>, v)}; }
    // 0xRRGGBB.
    static PropValue color(uint32_t rgb) { return {Value(std::in_place_index<3>, rgb)}; }

    PropValueKind kind() const { return static_cast<PropValueKind>(value.index()); }

    void encode(MsgpackWriter& w) const;
    static PropValue decode(MsgpackReader& r);

    bool operator==(const PropValue&) const = default;
};

struct PropEntry {
    std::string key;
    PropValue value;

    bool operator==(const PropEntry&) const = default;
};

inline constexpr size_t kMaxPropsPerOp = 16;

struct PatchOp {
    // Cases are aggregates: members left out of a brace initializer are zero.
    struct Create {
        uint32_t id;
        std::string kind;
        uint32_t parentId;
        uint16_t index;
        bool operator==(const Create&) const = default;
    };
    struct Remove {
        uint32_t id;
        bool operator==(const Remove&) const = default;
    };
    struct Move {
        uint32_t id;
        uint32_t parentId;
        uint16_t index;
        bool operator==(const Move&) const = default;
    };
    struct SetProps {
        uint32_t id;
        std::vector<PropEntry> props;  // at most 16 on the wire
        bool operator==(const SetProps&) const = default;
    };
    struct SetText {
        uint32_t id;
        std::string text;
        bool operator==(const SetText&) const = default;
    };

    // The variant's index is the PatchOpKind.
    std::variant<Create, Remove, Move, SetProps, SetText> op;

    static PatchOp create(uint32_t id, std::string kind, uint32_t parentId, uint16_t index) {
        return {Create{id, std::move(kind), parentId, index}};
    }
    static PatchOp remove(uint32_t id) { return {Remove{id}}; }
    static PatchOp move(uint32_t id, uint32_t parentId, uint16_t index) {
        return {Move{id, parentId, index}};
    }
    static PatchOp setProps(uint32_t id, std::vector<PropEntry> props) {
        return {SetProps{id, std::move(props)}};
    }
    static PatchOp setText(uint32_t id, std::string text) { return {SetText{id, std::move(text)}}; }

    PatchOpKind kind() const { return static_cast<PatchOpKind>(op.index()); }
    uint32_t id() const {
        return std::visit([](const auto& o) { return o.id; }, op);
    }

    // Throws MsgpackError tooManyElements for more than 16 properties.
    void encode(MsgpackWriter& w) const;
    // Throws MsgpackError.
    static PatchOp decode(MsgpackReader& r);

    bool operator==(const PatchOp&) const = default;
};

}  // namespace tarn
