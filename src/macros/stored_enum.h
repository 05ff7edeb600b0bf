#pragma once
// Enumerations stored by a fixed text per case (the "raw value"). A type opts
// in by specialising StoredTexts with its texts in case order; its cases must
// be 0, 1, 2... in that order. Texts compare exactly (case matters).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_decoding.h"
#include "base/json_value.h"

namespace tarn {

template <typename E>
struct StoredTexts;

template <typename E>
concept StoredEnum = std::is_enum_v<E> && requires {
    StoredTexts<E>::texts;
};

template <StoredEnum E>
constexpr std::string_view rawValue(E value) {
    return StoredTexts<E>::texts[static_cast<size_t>(value)];
}

template <StoredEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    const auto& texts = StoredTexts<E>::texts;
    for (size_t i = 0; i < std::size(texts); ++i) {
        if (texts[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case, in order.
template <StoredEnum E>
constexpr auto allCases() {
    std::array<E, std::size(StoredTexts<E>::texts)> cases{};
    for (size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<E>(i);
    return cases;
}

template <StoredEnum E>
JSONValue toJSON(E value) {
    return JSONValue(rawValue(value));
}

// None when absent (optional keys); fails on a text outside the list.
template <StoredEnum E>
std::optional<E> decodeStoredTextIfPresent(const JSONDecoder::Node& node) {
    auto text = node.stringIfPresent();
    if (!text) return std::nullopt;
    auto value = fromRawValue<E>(*text);
    if (!value) node.fail("unknown value \"" + *text + "\"");
    return value;
}

template <StoredEnum E>
std::optional<E> decodeStoredText(const JSONDecoder::Node& node) {
    if (node.isAbsent()) {
        (void)node.string();  // records the missing value
        return std::nullopt;
    }
    return decodeStoredTextIfPresent<E>(node);
}

}  // namespace tarn
