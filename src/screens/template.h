#pragma once
// The template language of screen texts: ordinary text with {{key}}
// placeholders, each optionally followed by formatter calls, as in
// {{cpu | round 1}} or {{uptime | duration}}. Pure functions; nothing here
// fails: text that is no placeholder stays as written, a missing value renders
// as "--" and a formatter that needs a number leaves other texts unchanged.
//
// Positions in a text (Placeholder::range) are UTF-8 byte offsets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "macros/stored_enum.h"
#include "pages/device_text_folding.h"  // collapseToOneLine

namespace tarn {

// The one rule by which numbers become texts in templates, data sources and
// approval texts: whole numbers as integers, others with at most four decimals
// (trailing zeros dropped, the point kept), huge or non-finite ones in the
// shortest exponent form ("1e+15", "inf", "nan").
std::string numberText(double number);

namespace Template {

// Key to text, as the data sources fill it.
using Values = std::map<std::string, std::string, std::less<>>;

// Where the values keep the readings of a key drawn as a sparkline: U+0000,
// "history.", then the key, so that no template key can name it.
std::string historyKey(std::string_view key);

enum class Formatter { short_, percent, round, duration, upper, lower };

// Named in templates by rawValue(), read back by fromRawValue<Formatter>():
// exactly the six lower-case names.
// Formats one value. A formatter that needs a number returns the value as it
// came (untrimmed) when it holds none.
std::string apply(Formatter formatter, std::string_view value, std::optional<int64_t> argument);

// Half-open range of UTF-8 byte offsets.
struct TextRange {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const TextRange&) const = default;
};

struct Placeholder {
    TextRange range;  // from its "{{" to its "}}"
    std::string key;
    // Each call as written, its words joined by single spaces ("round 1").
    std::vector<std::string> formatters;

    // The canonical text: {{key}} or {{key | f1 | f2}}.
    std::string description() const;
    bool operator==(const Placeholder&) const = default;
};

// One key per placeholder, in text order, duplicates kept.
std::vector<std::string> keys(std::string_view text);
std::vector<Placeholder> placeholders(std::string_view text);
// Whether the text on its own is exactly one key.
bool isValidKey(std::string_view text);

// A key resolved against a screen's sources: the source and, when the key goes
// below it, the dotted path (possibly empty, for a key that ends in ".").
struct Resolution {
    std::string source;
    std::optional<std::string> path;
    bool operator==(const Resolution&) const = default;
};
std::optional<Resolution> resolve(std::string_view key,
                                  const std::set<std::string, std::less<>>& sourceNames);

// Fills every placeholder, then collapses the result to one line of at most
// 64 characters.
std::string render(std::string_view text, const Values& values);
// Fills every placeholder with its value trimmed of white space; none as soon
// as a key has no value. No folding, no limit, no escaping.
std::optional<std::string> renderForURL(std::string_view text, const Values& values);

// Every number standing in the text, in order.
std::vector<double> numbers(std::string_view text);
// The first number in a text such as "42.5 %" or "CPU -3.2C".
std::optional<double> leadingNumber(std::string_view text);
// False for "", "0", "false", "no", "off", "none", "null" and "--" (trimmed,
// any case); true otherwise.
bool isTruthy(std::string_view rendered);

}  // namespace Template

template <>
struct StoredTexts<Template::Formatter> {
    static constexpr std::string_view texts[] = {"short",    "percent", "round",
                                                 "duration", "upper",   "lower"};
};

}  // namespace tarn
