/*
 * Applies patch operations straight to a NodeTree, with no device or line around it, and checks
 * both the refusal texts and the state left behind. apply returns none on success and a reason on
 * refusal. The tree starts with node 0, the root, which counts towards the size and the node limit
 * and cannot be created, moved or removed. Two of the tests first build the sample page of nodes
 * 100, 101 and 102.
 */
#include "emulator/node_tree.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// A page root (100) with a box (101) holding a label (102).
std::vector<PatchOp> samplePage() {
    return {PatchOp::create(100, "cont", 0, 0), PatchOp::create(101, "cont", 100, 0),
            PatchOp::create(102, "label", 101, 0)};
}

struct RefusalCase {
    const char* name;
    PatchOp op;
    // None means that the operation must be accepted, as when a missing node is removed.
    std::optional<std::string> reason;
};

TEST(NodeTree, RefusesWhatTheDeviceRefuses) {
    const RefusalCase kCases[] = {
        {"create under a missing parent", PatchOp::create(5, "label", 77, 0), "unknown parent 77"},
        {"create twice", PatchOp::create(101, "cont", 100, 0), "node 101 already exists"},
        {"create the root", PatchOp::create(0, "cont", 100, 0), "node 0 already exists"},
        {"move a missing node", PatchOp::move(5, 100, 0), "unknown node 5"},
        {"move under a missing parent", PatchOp::move(102, 77, 0), "unknown parent 77"},
        {"move under itself", PatchOp::move(101, 101, 0), "cannot move node 101 under itself"},
        {"move under a descendant", PatchOp::move(100, 102, 0),
         "cannot move node 100 under itself"},
        {"move the root", PatchOp::move(0, 100, 0), "cannot move the root"},
        {"props of a missing node", PatchOp::setProps(5, {{"x", PropValue::int32(1)}}),
         "unknown node 5"},
        {"text of a missing node", PatchOp::setText(5, "hi"), "unknown node 5"},
        {"text over the limit", PatchOp::setText(102, std::string(17, 'a')),
         "text longer than 16 bytes"},
        {"remove the root", PatchOp::remove(0), "cannot remove the root"},
        {"remove a missing node", PatchOp::remove(5), std::nullopt},
        {"create up to the limit", PatchOp::create(103, "label", 100, 9), std::nullopt},
    };
    for (const auto& c : kCases) {
        // A fresh tree for each case keeps them independent. The root and the sample page make 4
        // nodes, so the limit of 5 leaves room for exactly one create, and 17 letters are one more
        // than the 16 bytes allowed.
        NodeTree tree(NodeLimits{5, 16});
        for (const auto& op : samplePage()) ASSERT_EQ(tree.apply(op), std::nullopt);
        const size_t before = tree.size();
        EXPECT_EQ(tree.apply(c.op), c.reason) << c.name;
        if (c.reason) {
            EXPECT_EQ(tree.size(), before) << c.name;
        }
    }
}

TEST(NodeTree, RefusesACreatePastTheNodeLimit) {
    NodeTree tree(NodeLimits{2, 1024});
    EXPECT_EQ(tree.apply(PatchOp::create(100, "cont", 0, 0)), std::nullopt);
    // The root and 100 already fill the limit of 2. Removing 100 frees its place, and the same
    // create then succeeds.
    EXPECT_EQ(tree.apply(PatchOp::create(101, "cont", 0, 1)), "node limit of 2 reached");
    tree.apply(PatchOp::remove(100));
    EXPECT_EQ(tree.apply(PatchOp::create(101, "cont", 0, 1)), std::nullopt);
}

TEST(NodeTree, KeepsChildOrderPropertiesAndText) {
    NodeTree tree;
    for (const auto& op : samplePage()) ASSERT_EQ(tree.apply(op), std::nullopt);
    // The index is the place among the siblings: 0 puts 103 ahead of 101, and 40 is cut to the end
    // of the list.
    ASSERT_EQ(tree.apply(PatchOp::create(103, "btn", 100, 0)), std::nullopt);     // before 101
    ASSERT_EQ(tree.apply(PatchOp::create(104, "image", 100, 40)), std::nullopt);  // past the end
    EXPECT_EQ(tree.find(100)->children, (std::vector<uint32_t>{103, 101, 104}));

    // A move takes 102 out of 101's children as well as inserting it at index 1 of 100's.
    ASSERT_EQ(tree.apply(PatchOp::move(102, 100, 1)), std::nullopt);
    EXPECT_EQ(tree.find(100)->children, (std::vector<uint32_t>{103, 102, 101, 104}));
    EXPECT_TRUE(tree.find(101)->children.empty());
    EXPECT_EQ(tree.find(102)->parent, 100u);

    ASSERT_EQ(tree.apply(PatchOp::setProps(
                  102, {{"x", PropValue::int32(4)}, {"textColor", PropValue::color(0xFFB020)}})),
              std::nullopt);
    // Setting props merges by name: x goes from 4 to 9 while textColor keeps its value.
    ASSERT_EQ(tree.apply(PatchOp::setProps(102, {{"x", PropValue::int32(9)}})), std::nullopt);
    ASSERT_EQ(tree.apply(PatchOp::setText(102, "Hello")), std::nullopt);
    const auto* label = tree.find(102);
    EXPECT_EQ(label->props.at("x"), PropValue::int32(9));
    EXPECT_EQ(label->props.at("textColor"), PropValue::color(0xFFB020));
    EXPECT_EQ(label->text, "Hello");
    EXPECT_EQ(label->kind, "label");

    // Removing the page root takes its whole subtree.
    ASSERT_EQ(tree.apply(PatchOp::remove(100)), std::nullopt);
    EXPECT_EQ(tree.size(), 1u);
    EXPECT_TRUE(tree.find(0)->children.empty());
}

}  // namespace
}  // namespace tarn
