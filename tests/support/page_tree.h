#pragma once
// Applies page operations to an emulated page slot as the device would, and
// checks that each create names the exact next child index of its parent, so
// a page's index arithmetic cannot hide behind the device's appending.
#include <gtest/gtest.h>

#include <span>
#include <variant>
#include <vector>

#include "emulator/node_tree.h"
#include "link/frame.h"

namespace tarn {

inline void applyToTree(NodeTree& tree, std::span<const PatchOp> ops) {
    for (const auto& op : ops) {
        if (const auto* create = std::get_if<PatchOp::Create>(&op.op)) {
            if (const auto* parent = tree.find(create->parentId)) {
                EXPECT_EQ(create->index, parent->children.size()) << "create " << create->id;
            }
        }
        EXPECT_EQ(tree.apply(op), std::nullopt);
    }
}

inline void applyToTree(NodeTree& tree, const Frame& frame) {
    applyToTree(tree, std::get<PatchPayload>(frame.p).ops);
}

// A fresh page slot holding the operations.
inline NodeTree pageTree(std::span<const PatchOp> ops) {
    NodeTree tree;
    applyToTree(tree, ops);
    return tree;
}

inline const std::vector<PatchOp>& opsOf(const Frame& frame) {
    return std::get<PatchPayload>(frame.p).ops;
}

// The properties of the first setProps of the node.
inline std::vector<PropEntry> propsOf(std::span<const PatchOp> ops, uint32_t id) {
    for (const auto& op : ops)
        if (const auto* set = std::get_if<PatchOp::SetProps>(&op.op); set && set->id == id)
            return set->props;
    ADD_FAILURE() << "no properties for " << id;
    return {};
}

}  // namespace tarn
