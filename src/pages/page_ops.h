#pragma once
// Small makers for building a page node by node: each node is its create
// followed by its properties, geometry first, and a label's text after them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "link/patch_op.h"
#include "pages/page_vocabulary.h"

namespace tarn::PageOps {

// "x", "y", "w", "h", then the further properties in the order given.
inline std::vector<PropEntry> placed(int x, int y, int w, int h,
                                     std::initializer_list<PropEntry> further = {}) {
    std::vector<PropEntry> props{intProp(PropKey::x, x), intProp(PropKey::y, y),
                                 intProp(PropKey::w, w), intProp(PropKey::h, h)};
    props.insert(props.end(), further.begin(), further.end());
    return props;
}

inline void addNode(std::vector<PatchOp>& ops, uint32_t id, std::string_view kind, uint32_t parent,
                    uint16_t index, std::vector<PropEntry> props) {
    ops.push_back(PatchOp::create(id, std::string(kind), parent, index));
    ops.push_back(PatchOp::setProps(id, std::move(props)));
}

inline void addLabel(std::vector<PatchOp>& ops, uint32_t id, uint32_t parent, uint16_t index,
                     std::vector<PropEntry> props, std::string text) {
    addNode(ops, id, NodeKind::label, parent, index, std::move(props));
    ops.push_back(PatchOp::setText(id, std::move(text)));
}

}  // namespace tarn::PageOps
