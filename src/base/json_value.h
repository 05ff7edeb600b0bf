#pragma once
// The program's one JSON model. Objects keep their keys in the order they
// first appeared (or were first added), so a file read, changed in one place
// and written back keeps the author's layout of keys. Every number is a double.
//
// The reader is strict and byte based: it stops at the first error and reports
// it with a fixed message and a 0-based byte offset. The writer puts the whole
// value on one line. Equality ignores key order and compares texts under
// canonical equivalence (NFC).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/stored_value.h"
#include "base/result.h"

namespace tarn {

class JSONValue;

class JSONObject {
public:
    struct Entry;

    // Defined below, where Entry is complete.
    JSONObject();
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other) noexcept;
    JSONObject& operator=(const JSONObject& other);
    JSONObject& operator=(JSONObject&& other) noexcept;
    ~JSONObject();
    // Applies setValue for each pair in order: a repeated key keeps the place
    // of its first occurrence and the value of its last.
    JSONObject(std::initializer_list<std::pair<std::string, JSONValue>> pairs);
    explicit JSONObject(std::vector<std::pair<std::string, JSONValue>> pairs);

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<std::string> keys() const;
    // The value of the first entry whose key is equal, or nullptr.
    const JSONValue* value(std::string_view key) const;
    // An existing key keeps its place; a new key is appended; none removes it.
    void setValue(std::string_view key, std::optional<JSONValue> value);
    // The index must be valid; later entries move up by one.
    Entry removeEntry(size_t index);

    // Same entries with equal keys and values, in any order.
    bool operator==(const JSONObject& other) const;

private:
    friend class JSONReader;
    std::vector<Entry> entries_;
    // Set once a key outside ASCII is added: only then can an ASCII key be
    // equal to a key with other bytes, so lookups of ASCII keys skip NFC.
    bool nonAsciiKeys_ = false;
};

using JSONArray = std::vector<JSONValue>;

class JSONValue {
public:
    enum class Kind { boolean, number, string, array, object, null };

    struct ParseError {
        size_t offset = 0;
        std::string message;

        std::string description() const;
        bool operator==(const ParseError&) const = default;
    };

    JSONValue() : storage_(nullptr) {}
    JSONValue(std::nullptr_t) : storage_(nullptr) {}
    JSONValue(bool b) : storage_(b) {}
    template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) JSONValue(T number)
        : storage_(static_cast<double>(number)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(std::string_view text) : storage_(std::string(text)) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(JSONArray array) : storage_(std::move(array)) {}
    JSONValue(JSONObject object) : storage_(std::move(object)) {}

    // Reads a whole document; any value may stand at the top level.
    static Result<JSONValue, ParseError> parse(std::string_view bytes);
    // One-line JSON text. Numbers that are not finite are written as 0.
    std::string serialized() const;
    // The same without any spaces between tokens.
    std::string compactSerialized() const;
    // The JSON string literal for the text, quotation marks included.
    static std::string quoted(std::string_view text);

    // An integral number of magnitude below 1e15; none for anything else.
    std::optional<int64_t> intValue() const;

    // Integral numbers below 1e15 become integers, other numbers doubles;
    // object key order is lost.
    StoredValue storedValue() const;
    // None when any part has no JSON form. Object keys come out ascending.
    static std::optional<JSONValue> fromStoredValue(const StoredValue& value);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    const std::string* stringValue() const { return std::get_if<std::string>(&storage_); }
    const JSONArray* arrayValue() const { return std::get_if<JSONArray>(&storage_); }
    JSONArray* arrayValue() { return std::get_if<JSONArray>(&storage_); }
    const JSONObject* objectValue() const { return std::get_if<JSONObject>(&storage_); }
    JSONObject* objectValue() { return std::get_if<JSONObject>(&storage_); }

    bool operator==(const JSONValue& other) const;

private:
    friend class JSONReader;
    // Alternatives in the order of Kind.
    std::variant<bool, double, std::string, JSONArray, JSONObject, std::nullptr_t> storage_;
};

struct JSONObject::Entry {
    std::string key;
    JSONValue value;

    bool operator==(const Entry& other) const;
};

inline JSONObject::JSONObject() = default;
inline JSONObject::JSONObject(const JSONObject& other) = default;
inline JSONObject::JSONObject(JSONObject&& other) noexcept = default;
inline JSONObject& JSONObject::operator=(const JSONObject& other) = default;
inline JSONObject& JSONObject::operator=(JSONObject&& other) noexcept = default;
inline JSONObject::~JSONObject() = default;

// Texts are equal when their NFC forms are; plain byte equality for ASCII.
bool jsonTextEqual(std::string_view a, std::string_view b);

}  // namespace tarn
