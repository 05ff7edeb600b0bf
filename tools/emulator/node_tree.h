#pragma once
// The node tree of one page slot as the device keeps it, checking every patch
// operation as the device would. A refused operation leaves the tree as it was
// and gives the device's reason. Removing a node that is not there is allowed:
// the app sends such removes when it replaces a page.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/patch_op.h"

namespace tarn {

// What one page slot can hold.
struct NodeLimits {
    size_t maxNodes = 1024;  // the root included
    size_t maxTextBytes = 1024;
};

class NodeTree {
public:
    using Limits = NodeLimits;
    struct Node {
        std::string kind;
        uint32_t parent = 0;
        std::vector<uint32_t> children;
        std::map<std::string, PropValue> props;  // the last value set for each key
        std::string text;
    };
    static constexpr uint32_t kRoot = 0;

    explicit NodeTree(Limits limits = Limits());

    // Applies the operation, or returns why it is refused.
    std::optional<std::string> apply(const PatchOp& op);
    // Back to the root alone.
    void clear();

    const Node* find(uint32_t id) const;
    bool contains(uint32_t id) const { return find(id) != nullptr; }
    size_t size() const { return nodes_.size(); }

private:
    std::optional<std::string> create(const PatchOp::Create& op);
    std::optional<std::string> move(const PatchOp::Move& op);
    void remove(uint32_t id);
    void detach(uint32_t id);
    void insertChild(uint32_t parent, uint32_t id, uint16_t index);
    bool isWithin(uint32_t id, uint32_t ancestor) const;

    Limits limits_;
    std::map<uint32_t, Node> nodes_;
};

}  // namespace tarn
