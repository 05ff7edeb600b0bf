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

struct StoredValue {
    using Array = std::vector<StoredValue>;
    using Dictionary = std::map<std::string, StoredValue>;
    using Data = std::vector<uint8_t>;
    using Storage =
        std::variant<std::nullptr_t, bool, int64_t, double, std::string, Data, Array, Dictionary>;

    StoredValue() : storage(nullptr) {}
    StoredValue(std::nullptr_t) : storage(nullptr) {}
    StoredValue(bool b) : storage(b) {}
    StoredValue(int i) : storage(int64_t{i}) {}
    StoredValue(int64_t i) : storage(i) {}
    StoredValue(double d) : storage(d) {}
    StoredValue(const char* s) : storage(std::string(s)) {}
    StoredValue(std::string s) : storage(std::move(s)) {}
    StoredValue(Data d) : storage(std::move(d)) {}
    StoredValue(Array a) : storage(std::move(a)) {}
    StoredValue(Dictionary d) : storage(std::move(d)) {}

    bool operator==(const StoredValue&) const = default;

    Storage storage;
};

}  // namespace tarn
