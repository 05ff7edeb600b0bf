#pragma once
// The property the JSON reader is fuzzed for, shared with the test that
// replays the saved corpus: reading never crashes, and what was read, once
// written and read again, is an equal value whose text does not change.
#include <cmath>
#include <string>
#include <string_view>

#include "base/json_value.h"

namespace tarn {

// Infinite numbers (1e999) are written as 0, so they cannot survive a round trip.
inline bool hasInfiniteNumber(const JSONValue& value) {
    if (auto number = value.numberValue()) return !std::isfinite(*number);
    if (const auto* array = value.arrayValue()) {
        for (const auto& element : *array) {
            if (hasInfiniteNumber(element)) return true;
        }
    }
    if (const auto* object = value.objectValue()) {
        for (const auto& entry : object->entries()) {
            if (hasInfiniteNumber(entry.value)) return true;
        }
    }
    return false;
}

// Empty when the property holds, else what went wrong.
inline std::string jsonRoundTripProblem(std::string_view bytes) {
    auto first = JSONValue::parse(bytes);
    if (!first) return {};
    std::string text = first->serialized();
    auto second = JSONValue::parse(text);
    if (!second) return "written text does not read: " + second.error().description() + ": " + text;
    if (second->serialized() != text) return "written text changes when rewritten: " + text;
    if (!hasInfiniteNumber(*first) && !(*second == *first)) {
        return "value changes in a round trip: " + text;
    }
    return {};
}

}  // namespace tarn
