/*
 * Keeps the tree as a flat map from id to node, where a link is stored twice: as the child's
 * parent field and as an entry in the parent's child list. apply picks the handling by the
 * operation's type, and create and move finish their checks before they change the map. detach and
 * insertChild edit only the child lists, so their callers set the parent field. clear makes the
 * root, and apply refuses to move or remove it, so a climb through the parents has a place to end.
 */
#include "emulator/node_tree.h"

#include <algorithm>

namespace tarn {
namespace {

std::string unknownNode(uint32_t id) {
    return "unknown node " + std::to_string(id);
}
std::string unknownParent(uint32_t id) {
    return "unknown parent " + std::to_string(id);
}

}  // namespace

NodeTree::NodeTree(Limits limits) : limits_(limits) {
    clear();
}

void NodeTree::clear() {
    nodes_.clear();
    nodes_[kRoot].kind = "root";
}

const NodeTree::Node* NodeTree::find(uint32_t id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<std::string> NodeTree::apply(const PatchOp& op) {
    return std::visit(
        [this](const auto& o) -> std::optional<std::string> {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, PatchOp::Create>) {
                return create(o);
            } else if constexpr (std::is_same_v<T, PatchOp::Move>) {
                return move(o);
            } else if constexpr (std::is_same_v<T, PatchOp::Remove>) {
                if (o.id == kRoot) return std::string("cannot remove the root");
                remove(o.id);
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, PatchOp::SetProps>) {
                auto it = nodes_.find(o.id);
                if (it == nodes_.end()) return unknownNode(o.id);
                // Merges into what is there: keys the operation does not name keep their values,
                // and of a key given twice the later entry wins.
                for (const auto& entry : o.props) it->second.props[entry.key] = entry.value;
                return std::nullopt;
            } else {
                auto it = nodes_.find(o.id);
                if (it == nodes_.end()) return unknownNode(o.id);
                // Counted in bytes, not characters, and a text of exactly the limit is accepted.
                if (o.text.size() > limits_.maxTextBytes)
                    return "text longer than " + std::to_string(limits_.maxTextBytes) + " bytes";
                it->second.text = o.text;
                return std::nullopt;
            }
        },
        op.op);
}

std::optional<std::string> NodeTree::create(const PatchOp::Create& op) {
    if (nodes_.contains(op.id)) return "node " + std::to_string(op.id) + " already exists";
    if (!nodes_.contains(op.parentId)) return unknownParent(op.parentId);
    // The root counts too: a limit of 1024 leaves room for 1023 created nodes.
    if (nodes_.size() >= limits_.maxNodes)
        return "node limit of " + std::to_string(limits_.maxNodes) + " reached";
    Node& node = nodes_[op.id];
    node.kind = op.kind;
    node.parent = op.parentId;
    insertChild(op.parentId, op.id, op.index);
    return std::nullopt;
}

std::optional<std::string> NodeTree::move(const PatchOp::Move& op) {
    if (op.id == kRoot) return std::string("cannot move the root");
    if (!nodes_.contains(op.id)) return unknownNode(op.id);
    if (!nodes_.contains(op.parentId)) return unknownParent(op.parentId);
    // Also true when the new parent is the node itself. Without this check the subtree would
    // become a ring cut off from the root, and a later climb through it could run for ever.
    if (isWithin(op.parentId, op.id))
        return "cannot move node " + std::to_string(op.id) + " under itself";
    // Taken out before the index is applied, so the index counts the remaining siblings: among 5,
    // 6, 7, moving 5 to index 2 gives 6, 7, 5.
    detach(op.id);
    nodes_[op.id].parent = op.parentId;
    insertChild(op.parentId, op.id, op.index);
    return std::nullopt;
}

void NodeTree::remove(uint32_t id) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // Must come before the erasing below, because detach reads the node's parent from the map.
    detach(id);
    std::vector<uint32_t> doomed{id};
    while (!doomed.empty()) {
        uint32_t next = doomed.back();
        doomed.pop_back();
        auto node = nodes_.find(next);
        // The children's ids are copied out first, since erasing the node frees its list. The
        // explicit stack keeps a deep tree from using up the call stack.
        doomed.insert(doomed.end(), node->second.children.begin(), node->second.children.end());
        nodes_.erase(node);
    }
}

void NodeTree::detach(uint32_t id) {
    // The brackets would create a node for an unknown id, so callers make sure that it exists
    // first.
    auto& siblings = nodes_[nodes_[id].parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
}

void NodeTree::insertChild(uint32_t parent, uint32_t id, uint16_t index) {
    // An index past the end appends, as the device's widget library does.
    auto& children = nodes_[parent].children;
    children.insert(children.begin() + std::min<size_t>(index, children.size()), id);
}

// A node counts as within itself. The climb visits one parent at a time and ends at the root,
// whose id is tested as ancestor before the loop gives up.
bool NodeTree::isWithin(uint32_t id, uint32_t ancestor) const {
    for (uint32_t at = id;; at = nodes_.at(at).parent) {
        if (at == ancestor) return true;
        if (at == kRoot) return false;
    }
}

}  // namespace tarn
