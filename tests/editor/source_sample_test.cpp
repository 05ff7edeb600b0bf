/*
 * Checks how the raw output of a source becomes a Sample, and how JSON becomes the tree a user
 * picks a key from. Objects and arrays give a tree, other output gives its first line of text, and
 * blank output gives a failure message. In the tree each node has a preview and a dotted path, and
 * the path decides whether the node can be written in a {{key}}.
 */
#include "editor/source_sample.h"

#include <gtest/gtest.h>

#include "base/json_value.h"

namespace tarn {
namespace {

// The root gets an empty name and path, so paths below it start with the member name or index and
// have no leading dot.
JSONTreeNode tree(std::string_view json) {
    auto value = JSONValue::parse(json);
    EXPECT_TRUE(value.ok()) << json;
    return JSONTreeNode::build({}, {}, value.ok() ? *value : JSONValue());
}

// Flattens a sample to a prefix and its text, so a wrong kind fails as clearly as wrong content.
// The last line assumes Json is what remains; std::get would throw for another alternative.
std::string described(const Sample& sample) {
    if (std::holds_alternative<Sample::None>(sample.value)) return "none";
    if (auto* text = std::get_if<Sample::Text>(&sample.value)) return "text:" + text->line;
    if (auto* failure = std::get_if<Sample::Failure>(&sample.value)) return "failure:" + failure->message;
    return "json:" + std::get<Sample::Json>(sample.value).root.preview;
}

TEST(SampleFromBytes, JsonTreesOtherwiseTheFirstLine) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // A bare 42 or "hello" is valid JSON but has nothing to open, so it stays text, quotes
    // included. The bytes FF and FE are not valid UTF-8 and each becomes one U+FFFD (EF BF BD).
    const Case cases[] = {
        {R"({"b": 1, "a": 2})", "json:{ 2 }"},
        {"[1, 2, 3]", "json:[ 3 ]"},
        {"42", "text:42"},
        {R"("hello")", "text:\"hello\""},
        {"\n  \n\t  first one  \nsecond", "text:first one"},
        {"caf\xC3\xA9 \xFF\xFE ok", "text:caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD ok"},
        {"", "failure:It gave back nothing."},
        {" \n\t\r\n", "failure:It gave back nothing."},
        {"{not json", "text:{not json"},
    };
    for (const auto& c : cases) EXPECT_EQ(described(Sample::fromBytes(c.bytes)), c.expected) << c.bytes;
}

TEST(SampleFromBytes, LooksAtTheFirst64KiBOnly) {
    // The spaces fill the 65536-byte window exactly, so "late" starts just past it and the part
    // examined is blank.
    std::string bytes(65536, ' ');
    bytes += "late";
    EXPECT_EQ(described(Sample::fromBytes(bytes)), "failure:It gave back nothing.");
    // A character cut at the limit becomes a replacement character.
    std::string cut(65535, 'x');
    // C3 is byte 65536, the last one read, and A9 falls outside. The lone lead byte gives one
    // replacement character.
    cut += "\xC3\xA9";
    EXPECT_EQ(described(Sample::fromBytes(cut)), "text:" + std::string(65535, 'x') + "\xEF\xBF\xBD");
}

TEST(JSONTree, PreviewsNamesAndPaths) {
    auto root = tree(R"({"b": {"z": null, "y": [true, false]}, "a": {"c": [1, 2.5, "three"]},
                        "e": {}, "f": []})");
    EXPECT_EQ(root.preview, "{ 4 }");
    ASSERT_TRUE(root.children);
    std::vector<std::string> names;
    for (const auto& child : *root.children) names.push_back(child.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "e", "f"}));

    // Follows a, then c. Array elements use their index as name, so the third element of c has the
    // path "a.c.2".
    const auto& c = root.children->at(0).children->at(0);
    EXPECT_EQ(c.path, "a.c");
    EXPECT_EQ(c.preview, "[ 3 ]");
    const auto& third = c.children->at(2);
    EXPECT_EQ(third.name, "2");
    EXPECT_EQ(third.path, "a.c.2");
    EXPECT_EQ(third.preview, "three");
    // A leaf has no children value at all, whereas an empty container has one that holds an empty
    // list. That difference tells them apart.
    EXPECT_FALSE(third.children);
    EXPECT_TRUE(third.isPickable());
    EXPECT_EQ(third.tooltip(), "a.c.2");
    EXPECT_EQ(c.children->at(1).preview, "2.5");

    const auto& b = root.children->at(1);
    EXPECT_EQ(b.children->at(0).name, "y");  // byte order, not file order
    EXPECT_EQ(b.children->at(0).children->at(0).preview, "true");
    EXPECT_EQ(b.children->at(0).children->at(1).preview, "false");
    EXPECT_EQ(b.children->at(1).preview, "null");

    // Empty containers open to nothing and are never picked.
    for (size_t i : {2u, 3u}) {
        const auto& empty = root.children->at(i);
        ASSERT_TRUE(empty.children);
        EXPECT_TRUE(empty.children->empty());
        EXPECT_FALSE(empty.isPickable());
    }
    EXPECT_EQ(root.children->at(2).preview, "{ 0 }");
    EXPECT_EQ(root.children->at(3).preview, "[ 0 ]");
}

TEST(JSONTree, LongArraysKeepFiftyElementsAndTheFullCount) {
    std::string json = R"({"items": [)";
    // Each value is ten times its index, so a mix-up of name and value would show: element 2 has
    // the path "items.2" and the preview "20".
    for (int i = 0; i < 120; ++i) json += (i ? "," : "") + std::to_string(i * 10);
    json += "]}";
    const auto root = tree(json);
    const auto& items = root.children->at(0);
    // The preview counts all 120 elements although just the first 50, named 0 to 49, are kept as
    // children.
    EXPECT_EQ(items.preview, "[ 120 ]");
    ASSERT_EQ(items.children->size(), 50u);
    EXPECT_EQ(items.children->front().name, "0");
    EXPECT_EQ(items.children->back().name, "49");
    EXPECT_EQ(items.children->at(2).path, "items.2");
    EXPECT_EQ(items.children->at(2).preview, "20");

    auto top = tree("[[1], 2]");
    EXPECT_EQ(top.children->at(0).children->at(0).path, "0.0");
    EXPECT_TRUE(top.children->at(1).isPickable());
}

TEST(JSONTree, LeavesOnlyPickableWhenThePathFitsAKey) {
    // Letters, digits, "_", "-" and "." pass, while the space and the accented letter do not.
    // Members are sorted by bytes, which puts "émoji" last because its first byte is above ASCII.
    auto root = tree(R"({"has space": 1, "ok_name-1.x": 2, "émoji": 3})");
    const auto& space = root.children->at(0);
    EXPECT_EQ(space.name, "has space");
    EXPECT_FALSE(space.isPickable());
    EXPECT_EQ(space.tooltip(), "has space cannot be written in a {{key}}");
    EXPECT_TRUE(root.children->at(1).isPickable());
    EXPECT_EQ(root.children->at(1).tooltip(), "ok_name-1.x");
    EXPECT_FALSE(root.children->at(2).isPickable());
}

}  // namespace
}  // namespace tarn
