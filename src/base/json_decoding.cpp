/*
 * Walks a JSONValue through nodes, each holding a pointer into the document and the path by which
 * it was reached. Stepping into a member or a list gives further nodes, and the typed reads turn a
 * node into a C++ value or none. A required read passes through required() first and then shares
 * the code of its optional twin. Failures funnel through fail into the decoder, which keeps the
 * first, so reading can go on after an error without hiding its cause.
 */
#include "base/json_decoding.h"

namespace tarn {

namespace {

std::string_view kindName(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::boolean:
            return "a boolean";
        case JSONValue::Kind::number:
            return "a number";
        case JSONValue::Kind::string:
            return "a text";
        case JSONValue::Kind::array:
            return "a list";
        case JSONValue::Kind::object:
            return "an object";
        case JSONValue::Kind::null:
            return "null";
    }
    return "a value";
}

}  // namespace

JSONDecoder::Node JSONDecoder::root() {
    return Node(this, &root_, "", "");
}

JSONDecoder::Node JSONDecoder::Node::operator[](std::string_view key) const {
    // Under "grids[2]" the key "kind" gives "grids[2].kind"; under the root, whose path is empty,
    // just "kind".
    std::string path = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    const JSONValue* member = nullptr;
    if (!isAbsent()) {
        if (const JSONObject* object = value_->objectValue()) {
            member = object->value(key);
        } else {
            // The child is still returned, without a value. A required read of it fails as well,
            // but this mismatch was recorded before that and takes precedence.
            mismatch("an object");
        }
    }
    return Node(decoder_, member, std::move(path), std::string(key));
}

bool JSONDecoder::Node::expectObject() const {
    if (!required()) return false;
    if (value_->objectValue()) return true;
    mismatch("an object");
    return false;
}

bool JSONDecoder::Node::required() const {
    // A missing value has to be ruled out first, since isNull needs a value to be called on.
    if (value_ == nullptr) {
        fail(DecodingError::Kind::keyNotFound, "no value for key \"" + key_ + "\"");
        return false;
    }
    if (value_->isNull()) {
        fail(DecodingError::Kind::valueNotFound, "expected a value but found null");
        return false;
    }
    return true;
}

void JSONDecoder::Node::mismatch(std::string_view expected) const {
    // kindName looks at the value, so callers must have ruled out a missing one.
    fail(DecodingError::Kind::typeMismatch,
         "expected " + std::string(expected) + " but found " + std::string(kindName(*value_)));
}

void JSONDecoder::Node::fail(std::string message) const {
    fail(DecodingError::Kind::dataCorrupted, std::move(message));
}

void JSONDecoder::Node::fail(DecodingError::Kind kind, std::string message) const {
    decoder_->record(DecodingError{kind, path_, std::move(message)});
}

std::optional<std::string> JSONDecoder::Node::string() const {
    return required() ? stringIfPresent() : std::nullopt;
}

std::optional<std::string> JSONDecoder::Node::stringIfPresent() const {
    if (isAbsent()) return std::nullopt;
    if (const std::string* text = value_->stringValue()) return *text;
    mismatch("a text");
    return std::nullopt;
}

std::optional<bool> JSONDecoder::Node::boolean() const {
    return required() ? booleanIfPresent() : std::nullopt;
}

std::optional<bool> JSONDecoder::Node::booleanIfPresent() const {
    if (isAbsent()) return std::nullopt;
    // This tests whether there is a boolean, not whether it is true, so false is returned as a
    // value.
    if (auto b = value_->boolValue()) return b;
    mismatch("a boolean");
    return std::nullopt;
}

std::optional<double> JSONDecoder::Node::number() const {
    return required() ? numberIfPresent() : std::nullopt;
}

std::optional<double> JSONDecoder::Node::numberIfPresent() const {
    if (isAbsent()) return std::nullopt;
    if (auto d = value_->numberValue()) return d;
    mismatch("a number");
    return std::nullopt;
}

std::optional<int64_t> JSONDecoder::Node::wholeNumber() const {
    // Callers have already excluded a missing value. Something that is no number is told apart
    // from a number that intValue refuses, such as 2.5 or 1e15.
    auto d = value_->numberValue();
    if (!d) {
        mismatch("a number");
        return std::nullopt;
    }
    if (auto whole = value_->intValue()) return whole;
    fail("number " + value_->serialized() + " is not a whole number in range");
    return std::nullopt;
}

std::optional<std::vector<JSONDecoder::Node>> JSONDecoder::Node::elements() const {
    return required() ? elementsIfPresent() : std::nullopt;
}

std::optional<std::vector<JSONDecoder::Node>> JSONDecoder::Node::elementsIfPresent() const {
    if (isAbsent()) return std::nullopt;
    const JSONArray* array = value_->arrayValue();
    if (!array) {
        mismatch("a list");
        return std::nullopt;
    }
    // An empty list gives an empty vector, not none. The nodes point at the document's own
    // elements, so they hold only while the document is left unchanged.
    std::vector<Node> nodes;
    nodes.reserve(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
        nodes.push_back(
            Node(decoder_, &(*array)[i], path_ + "[" + std::to_string(i) + "]", std::string()));
    }
    return nodes;
}

}  // namespace tarn
