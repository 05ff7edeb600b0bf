/*
 * Builds the picker's view of an answer. Sample::fromBytes first tries the bytes as JSON; an
 * object or array goes to JSONTreeNode::build, which calls itself for each child it keeps and
 * extends the dotted path on the way down, so a leaf carries the full path that isPickable later
 * tests. Other input falls back to a line of text, and then to a failure.
 */
#include "editor/source_sample.h"

#include <algorithm>

#include "base/json_value.h"
#include "base/unicode.h"
#include "screens/screen_data_fetcher.h"
#include "screens/template.h"

namespace tarn {
namespace {

constexpr size_t kSampleLineLimit = 65536;

std::string childPath(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
}

}  // namespace

JSONTreeNode JSONTreeNode::build(std::string name, std::string path, const JSONValue& value) {
    JSONTreeNode node{std::move(name), std::move(path), {}, std::nullopt};
    if (const auto* object = value.objectValue()) {
        const auto& entries = object->entries();
        node.preview = "{ " + std::to_string(entries.size()) + " }";
        // Pointers are sorted instead of entries, so the JSON value stays untouched and no entry
        // is copied.
        std::vector<const JSONObject::Entry*> sorted;
        for (const auto& entry : entries) sorted.push_back(&entry);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto* a, const auto* b) { return a->key < b->key; });
        auto& children = node.children.emplace();
        // An entry "load" under "cpu" gets the path "cpu.load"; node.path is read because path
        // itself has been moved from.
        for (const auto* entry : sorted)
            children.push_back(build(entry->key, childPath(node.path, entry->key), entry->value));
    } else if (const auto* array = value.arrayValue()) {
        node.preview = "[ " + std::to_string(array->size()) + " ]";
        auto& children = node.children.emplace();
        for (size_t i = 0; i < std::min(array->size(), kArrayLimit); ++i) {
            std::string index = std::to_string(i);
            children.push_back(build(index, childPath(node.path, index), (*array)[i]));
        }
    } else if (const auto* text = value.stringValue()) {
        node.preview = *text;
    } else if (auto flag = value.boolValue()) {
        node.preview = *flag ? "true" : "false";
    } else if (auto number = value.numberValue()) {
        node.preview = numberText(*number);
    } else {
        node.preview = "null";
    }
    return node;
}

bool JSONTreeNode::isPickable() const {
    // The check needs a whole key, so the path is tested behind a source name: "cpu.load" as
    // "value.cpu.load".
    return !children && Template::isValidKey("value." + path);
}

std::string JSONTreeNode::tooltip() const {
    return isPickable() ? path : path + " cannot be written in a {{key}}";
}

Sample Sample::fromBytes(std::string_view bytes) {
    auto parsed = JSONValue::parse(bytes);
    // A bare JSON number is not made into a tree: 42 comes out as the line "42".
    if (parsed.ok() && (parsed->objectValue() || parsed->arrayValue()))
        return {Json{JSONTreeNode::build({}, {}, *parsed)}};
    // Decoding a prefix may split a character: it becomes a replacement, as
    // any other invalid sequence does.
    auto head = bytes.substr(0, kSampleLineLimit);
    if (auto line = ScreenDataFetcher::firstLine(unicode::stringFromUTF8Data(head)))
        return {Text{*line}};
    return {Failure{kNothing}};
}

}  // namespace tarn
