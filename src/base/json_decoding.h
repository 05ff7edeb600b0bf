#pragma once
// Typed reading of stored records out of a JSONValue. A read never throws and
// never stops the caller: the first failure is kept with the place where it
// happened, later reads give empty values, and the caller checks once at the
// end (JSONDecoder::decode does that). Places are written as in
// "grids[2].action.kind": keys after a point, list entries in brackets.
//
// For an optional key ("...IfPresent") an explicit null counts as absent; for
// a required one a missing key is keyNotFound and a null valueNotFound.
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_value.h"
#include "base/result.h"

namespace tarn {

struct DecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    Kind kind = Kind::dataCorrupted;
    // Where the failure is; empty for the document itself.
    std::string path;
    std::string message;

    std::string description() const { return message; }
    bool operator==(const DecodingError&) const = default;
};

class JSONDecoder {
public:
    class Node;

    explicit JSONDecoder(const JSONValue& root) : root_(root) {}
    JSONDecoder(const JSONDecoder&) = delete;
    JSONDecoder& operator=(const JSONDecoder&) = delete;

    Node root();
    bool failed() const { return error_.has_value(); }
    const std::optional<DecodingError>& error() const { return error_; }

    // Runs read (Node -> std::optional<T>) on the document: its value, or the
    // first failure recorded while reading.
    template <typename Read>
    static auto decode(const JSONValue& json, Read&& read)
        -> Result<typename std::invoke_result_t<Read, Node>::value_type, DecodingError>;

private:
    friend class Node;
    void record(DecodingError error) {
        if (!error_) error_ = std::move(error);
    }

    const JSONValue& root_;
    std::optional<DecodingError> error_;
};

class JSONDecoder::Node {
public:
    const std::string& path() const { return path_; }
    // The value here; nullptr when the key is missing.
    const JSONValue* json() const { return value_; }
    // Missing, or null.
    bool isAbsent() const { return value_ == nullptr || value_->isNull(); }

    // A member of this object. Reading a member of something that is present
    // but not an object records a type mismatch here.
    Node operator[](std::string_view key) const;

    // Required: records and returns false unless this is an object.
    bool expectObject() const;

    std::optional<std::string> string() const;
    std::optional<std::string> stringIfPresent() const;
    std::optional<bool> boolean() const;
    std::optional<bool> booleanIfPresent() const;
    std::optional<double> number() const;
    std::optional<double> numberIfPresent() const;
    // A whole number within T's range.
    template <std::integral T>
    std::optional<T> integer() const {
        return required() ? integerValue<T>() : std::nullopt;
    }
    template <std::integral T>
    std::optional<T> integerIfPresent() const {
        return isAbsent() ? std::nullopt : integerValue<T>();
    }
    // The entries of a list, each with its place.
    std::optional<std::vector<Node>> elements() const;
    std::optional<std::vector<Node>> elementsIfPresent() const;

    // Records a data-corruption failure here.
    void fail(std::string message) const;
    // Records a failure of the given kind here.
    void fail(DecodingError::Kind kind, std::string message) const;

private:
    friend class JSONDecoder;
    Node(JSONDecoder* decoder, const JSONValue* value, std::string path, std::string key)
        : decoder_(decoder), value_(value), path_(std::move(path)), key_(std::move(key)) {}

    // Records why a required value is missing; false when it is.
    bool required() const;
    void mismatch(std::string_view expected) const;
    std::optional<int64_t> wholeNumber() const;

    template <std::integral T>
    std::optional<T> integerValue() const {
        auto whole = wholeNumber();
        if (!whole) return std::nullopt;
        if (!std::in_range<T>(*whole)) {
            using Limits = std::numeric_limits<T>;
            fail("number " + std::to_string(*whole) + " does not fit in " +
                 std::to_string(Limits::digits + Limits::is_signed) + "-bit " +
                 (Limits::is_signed ? "signed" : "unsigned") + " integer");
            return std::nullopt;
        }
        return static_cast<T>(*whole);
    }

    JSONDecoder* decoder_;
    const JSONValue* value_;
    std::string path_;
    // The key this node was reached by, for messages; empty for list entries
    // and the root.
    std::string key_;
};

template <typename Read>
auto JSONDecoder::decode(const JSONValue& json, Read&& read)
    -> Result<typename std::invoke_result_t<Read, Node>::value_type, DecodingError> {
    JSONDecoder decoder(json);
    auto value = std::forward<Read>(read)(decoder.root());
    if (decoder.error_) return fail(*decoder.error_);
    if (!value) return fail(DecodingError{DecodingError::Kind::dataCorrupted, "", "unreadable"});
    return std::move(*value);
}

}  // namespace tarn
