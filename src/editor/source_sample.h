#pragma once
// What one try of a web address or a shell command gave, as the source picker
// shows it: one line of text, the tree of a JSON object or array whose leaves
// can be picked by their dotted path, or a failure message.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarn {

class JSONValue;

// One value of a JSON answer, identified by its path.
struct JSONTreeNode {
    std::string name;  // key, or index in decimal; empty for the root
    std::string path;  // keys and indices joined by "."; empty for the root
    std::string preview;
    // Present (maybe empty) for objects and arrays.
    std::optional<std::vector<JSONTreeNode>> children;

    // Object keys in byte order; only the first 50 elements of an array,
    // while the preview counts them all.
    static JSONTreeNode build(std::string name, std::string path, const JSONValue& value);
    static constexpr size_t kArrayLimit = 50;

    // A leaf whose path can follow a source name inside a placeholder.
    bool isPickable() const;
    // The path, or why it cannot be picked.
    std::string tooltip() const;

    bool operator==(const JSONTreeNode&) const = default;
};

struct Sample {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Text {
        std::string line;
        bool operator==(const Text&) const = default;
    };
    struct Json {
        JSONTreeNode root;
        bool operator==(const Json&) const = default;
    };
    struct Failure {
        std::string message;
        bool operator==(const Failure&) const = default;
    };
    std::variant<None, Text, Json, Failure> value;

    // A JSON object or array becomes a tree; anything else the first
    // non-blank line of the first 64 KiB, invalid UTF-8 replaced; never None.
    static Sample fromBytes(std::string_view bytes);
    static constexpr const char* kNothing = "It gave back nothing.";

    bool operator==(const Sample&) const = default;
};

}  // namespace tarn
