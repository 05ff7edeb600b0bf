#pragma once
// A generic, unordered JSON-like value: the form that key-value stores and
// generic JSON readers hand around. Dictionaries keep no key order (they
// iterate in ascending byte order, which for UTF-8 is ascending scalar order).
// Data is a value that has no JSON form; converting it to JSON gives none.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tarn {

struct FoundationValue {
    using Array = std::vector<FoundationValue>;
    using Dictionary = std::map<std::string, FoundationValue>;
    using Data = std::vector<uint8_t>;
    using Storage =
        std::variant<std::nullptr_t, bool, int64_t, double, std::string, Data, Array, Dictionary>;

    FoundationValue() : storage(nullptr) {}
    FoundationValue(std::nullptr_t) : storage(nullptr) {}
    FoundationValue(bool b) : storage(b) {}
    FoundationValue(int i) : storage(int64_t{i}) {}
    FoundationValue(int64_t i) : storage(i) {}
    FoundationValue(double d) : storage(d) {}
    FoundationValue(const char* s) : storage(std::string(s)) {}
    FoundationValue(std::string s) : storage(std::move(s)) {}
    FoundationValue(Data d) : storage(std::move(d)) {}
    FoundationValue(Array a) : storage(std::move(a)) {}
    FoundationValue(Dictionary d) : storage(std::move(d)) {}

    bool operator==(const FoundationValue&) const = default;

    Storage storage;
};

}  // namespace tarn
