/*
 * Finds placeholders such as "{{ cpu | round 1 }}" in a screen's texts, replaces them with current
 * values and reads numbers and yes/no answers out of texts. A scanner reports each placeholder as
 * byte ranges for the whole, its key and its formatter calls; the public functions slice the
 * original text with these ranges. To render, the key is looked up and the value passes through
 * its formatters from left to right, and a formatter that cannot use a value hands it on
 * unchanged. The number pattern and the C locale are built on first use and then kept; nothing
 * else is remembered between calls.
 */
#include "screens/template.h"

#include <locale.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/unicode.h"
#include "pages/device_text_folding.h"

namespace tarn {
namespace {

// A minus directly before digits belongs to the number, so "10-20" matches as "10" and "-20". A
// fraction needs digits on both sides of the point: ".5" matches as "5".
constexpr std::string_view kNumberPattern = R"(-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)";

std::unique_ptr<icu::RegexPattern> compile(std::string_view source) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       source.data(), static_cast<int32_t>(source.size()))),
                                   0, parseError, status));
    // The patterns are constants; failing to build one is a programming error.
    if (U_FAILURE(status) || !pattern) std::abort();
    return pattern;
}

const icu::RegexPattern& numberPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(kNumberPattern);
    return *pattern;
}

// Every match of the pattern over the UTF-8 text, each as the byte ranges of
// the whole match and of its groups (an empty range for a group that took no
// part).
std::vector<std::vector<Template::TextRange>> matches(const icu::RegexPattern& pattern,
                                                      std::string_view text) {
    std::vector<std::vector<Template::TextRange>> out;
    UErrorCode status = U_ZERO_ERROR;
    // An empty view may carry a null data pointer, so a real empty string is passed instead.
    UText* utext = utext_openUTF8(nullptr, text.empty() ? "" : text.data(),
                                  static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    // One check covers both calls above, since ICU functions do nothing when handed a status that
    // already failed.
    if (U_FAILURE(status) || !matcher) {
        utext_close(utext);
        return out;
    }
    matcher->reset(utext);
    const int32_t groups = matcher->groupCount();
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::vector<Template::TextRange> ranges;
        for (int32_t g = 0; g <= groups; ++g) {
            // Over a UTF-8 UText these are byte offsets, so the ranges can slice the original text
            // directly. A group that took no part gives -1.
            const int64_t start = matcher->start64(g, status);
            const int64_t end = matcher->end64(g, status);
            if (start < 0 || end < start) {
                ranges.push_back({});
            } else {
                ranges.push_back({static_cast<size_t>(start), static_cast<size_t>(end)});
            }
        }
        out.push_back(std::move(ranges));
    }
    // The matcher reads the text opened above, so it is released before that text is closed.
    matcher.reset();
    utext_close(utext);
    return out;
}

// A reader of the placeholder form
//   {{ key | formatter | formatter -2 }}
// that is: "{{", white space, a key ([A-Za-z_][A-Za-z0-9_.-]*), white space,
// any number of "|" calls (white space, ASCII letters, optionally white space
// and a whole number, white space), then "}}". White space is the Unicode
// White_Space property and digits are any decimal digits, as in Unicode-aware
// regular expressions. A hand-written reader: this runs for every text of a
// screen file and the regular-expression engine dominated parsing.
class PlaceholderScanner {
public:
    // Keeps a view and no copy, so the text must outlive the scanner.
    explicit PlaceholderScanner(std::string_view text) : text_(text) {}

    // The whole match, the key and the list of calls; nothing when no
    // placeholder starts at `start`.
    std::optional<std::vector<Template::TextRange>> matchAt(size_t start) const {
        // start must not lie past the end of the text, or substr throws. Near the end substr just
        // returns fewer bytes and the comparison fails.
        if (text_.substr(start, 2) != "{{") return std::nullopt;
        size_t i = skipSpaces(start + 2);
        if (i >= text_.size() || !(isAsciiLetter(text_[i]) || text_[i] == '_')) return std::nullopt;
        const size_t keyStart = i;
        while (i < text_.size() && isKeyByte(text_[i])) ++i;
        const size_t keyEnd = i;
        i = skipSpaces(i);
        const size_t callsStart = i;
        while (i < text_.size() && text_[i] == '|') {
            size_t j = skipSpaces(i + 1);
            // A bar needs a name after it: "{{cpu | }}" is no placeholder and stays in the text as
            // written.
            if (j >= text_.size() || !isAsciiLetter(text_[j])) return std::nullopt;
            while (j < text_.size() && isAsciiLetter(text_[j])) ++j;
            const size_t afterSpaces = skipSpaces(j);
            // An argument must be set off by white space. In "{{x | round2}}" the letters end at
            // "2", which is neither a bar nor "}}", so the whole match fails.
            if (afterSpaces > j) {
                size_t k = afterSpaces;
                if (k < text_.size() && text_[k] == '-') ++k;
                const size_t digits = skipDigits(k);
                // Without digits the position falls back to before the minus, so "{{x | round -}}"
                // fails at the "}}" test below.
                j = digits > k ? skipSpaces(digits) : afterSpaces;
            }
            i = j;
        }
        if (text_.substr(i, 2) != "}}") return std::nullopt;
        // For "{{cpu | round 1}}" the ranges are 0 to 17, 2 to 5 and 6 to 15. The calls range
        // begins with its first bar, and is empty when there are no calls.
        return std::vector<Template::TextRange>{
            {start, i + 2}, {keyStart, keyEnd}, {callsStart, i}};
    }

private:
    static bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool isKeyByte(char c) {
        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    }

    // The scalar at `i` and the index after it; bad bytes read as U+FFFD.
    std::pair<UChar32, size_t> scalarAt(size_t i) const {
        const auto* s = reinterpret_cast<const uint8_t*>(text_.data());
        const auto length = static_cast<int32_t>(text_.size());
        auto next = static_cast<int32_t>(i);
        UChar32 c;
        U8_NEXT_OR_FFFD(s, next, length, c);
        return {c, static_cast<size_t>(next)};
    }
    // Returns i itself when the first scalar fails the test; matchAt relies on this to tell
    // whether anything was skipped.
    size_t skipWhile(size_t i, UBool (*test)(UChar32)) const {
        while (i < text_.size()) {
            const auto [c, next] = scalarAt(i);
            if (!test(c)) break;
            i = next;
        }
        return i;
    }
    size_t skipSpaces(size_t i) const { return skipWhile(i, u_isUWhiteSpace); }
    // Takes non-ASCII digits as well, which templateWholeNumber refuses later. Such a placeholder
    // still matches, but its formatter runs without an argument.
    size_t skipDigits(size_t i) const { return skipWhile(i, u_isdigit); }

    std::string_view text_;
};

// Every placeholder in the text, leftmost first, as the byte ranges of the
// whole placeholder, its key and its calls.
std::vector<std::vector<Template::TextRange>> placeholderMatches(std::string_view text) {
    std::vector<std::vector<Template::TextRange>> out;
    const PlaceholderScanner scanner(text);
    size_t start = text.find("{{");
    while (start != std::string_view::npos) {
        if (auto match = scanner.matchAt(start)) {
            // Continues behind the match, so placeholders never overlap.
            start = (*match)[0].end;
            out.push_back(std::move(*match));
        } else {
            // Moves on by one byte only, so that "{{{cpu}}" fails at its first brace and then
            // matches from the second.
            ++start;
        }
        start = text.find("{{", start);
    }
    return out;
}

// The result points into text and is valid only as long as text is.
std::string_view slice(std::string_view text, Template::TextRange range) {
    return text.substr(range.start, range.end - range.start);
}

// One scalar of a UTF-8 text with its byte range; bad bytes read as U+FFFD.
struct Scalar {
    size_t start;
    size_t end;
    UChar32 value;
};

std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, length, c);
        out.push_back({static_cast<size_t>(start), static_cast<size_t>(i), c});
    }
    return out;
}

// What the pattern's \s takes: the Unicode White_Space property.
bool isPatternSpace(UChar32 c) {
    return u_isUWhiteSpace(c);
}

std::vector<std::string_view> splitAtSpaces(std::string_view text) {
    std::vector<std::string_view> words;
    size_t wordStart = 0;
    bool inWord = false;
    for (const Scalar& s : scalars(text)) {
        if (isPatternSpace(s.value)) {
            if (inWord) words.push_back(text.substr(wordStart, s.start - wordStart));
            inWord = false;
        } else if (!inWord) {
            wordStart = s.start;
            inWord = true;
        }
    }
    // The last word has no space behind it to end it, so it is added here.
    if (inWord) words.push_back(text.substr(wordStart));
    return words;
}

// The formatter list of a placeholder: one list of words per call, calls
// without words left out.
std::vector<std::vector<std::string_view>> formatterCalls(std::string_view list) {
    std::vector<std::vector<std::string_view>> calls;
    size_t start = 0;
    // With "<=" an empty last piece is visited too, and start then passes the size and ends the
    // loop. "| round 2 | upper" gives an empty piece, which is dropped, then "round", "2" and then
    // "upper".
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string_view::npos) bar = list.size();
        auto words = splitAtSpaces(list.substr(start, bar - start));
        if (!words.empty()) calls.push_back(std::move(words));
        start = bar + 1;
    }
    return calls;
}

// The whole word must be a number that fits 64 bits. A leading "+" or an overflow gives none,
// which the round formatter treats as 0 places.
std::optional<int64_t> templateWholeNumber(std::string_view word) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

using unicode::trimSpacesAndTabs;

// The C library's reading of a number in the C locale, whatever locale the
// process runs in; the whole text must be taken.
std::optional<double> parseNumber(std::string_view text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (text.empty()) return std::nullopt;
    // strtod would skip leading white space; a number may not begin with any.
    if (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) return std::nullopt;
    // strtod_l needs a terminating NUL, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // Trailing characters, even a space, refuse the text. What strtod reads beyond plain decimals
    // is accepted, such as "inf", "nan" or "0x10", so callers must expect values that are not
    // finite.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

// The upper bound is exclusive because 2^63 is exact as a double but one too large for int64_t.
// NaN fails both comparisons. Casting a value outside this range would be undefined behaviour.
bool fitsInt64(double value) {
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// The caller must have checked the range first. Negative zero comes out as "0".
std::string integerText(double whole) {
    return std::to_string(static_cast<int64_t>(whole));
}

// printf("%.*f") in the C locale: exact stored value, ties to even.
std::string templateFixedText(double number, int precision) {
    // Room for the longest finite case: a sign, 309 digits, a point and the at most 6 decimals
    // that callers ask for.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, precision);
    if (result.ec != std::errc()) return numberText(number);
    return std::string(buffer, result.ptr);
}

// Halves go away from zero: 1.25 becomes 12.5, then 13, then 1.3.
double roundedToTenths(double number) {
    return std::round(number * 10) / 10;
}

// Scales by thousands: 1234567 becomes "1.2M", 2000 becomes "2K" and 250000 becomes "250K". None
// means that the number cannot be shortened, and apply then keeps the original text.
std::optional<std::string> shortText(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    struct Scale {
        double divisor;
        const char* letter;
    };
    static constexpr Scale kScales[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    const double magnitude = std::fabs(number);
    // Runs from the largest divisor down, so the first one that fits is the right one. The
    // comparison uses the magnitude, so negative numbers scale alike.
    for (const Scale& scale : kScales) {
        if (magnitude < scale.divisor) continue;
        const double quotient = number / scale.divisor;
        // From 100 up the tenths are dropped, which keeps the text short.
        if (std::fabs(quotient) >= 100) {
            const double whole = std::round(quotient);
            if (!fitsInt64(whole)) return std::nullopt;
            return integerText(whole) + scale.letter;
        }
        return numberText(roundedToTenths(quotient)) + scale.letter;
    }
    if (std::round(number) == number) return numberText(number);
    // Below 1000 no letter is added: 3.14159 becomes "3.1".
    return numberText(roundedToTenths(number));
}

// Only rounds and adds the sign, without multiplying by 100: 42.3 becomes "42%". A half goes away
// from zero, so 2.5 gives "3%", while the round formatter gives "2".
std::optional<std::string> percentText(double number) {
    const double whole = std::round(number);
    if (!std::isfinite(whole) || !fitsInt64(whole)) return std::nullopt;
    return integerText(whole) + "%";
}

// Shows the largest unit and the one below it: 90061 seconds are 1 day, 1 hour, 1 minute and 1
// second, and give "1d 1h".
std::optional<std::string> durationText(double number) {
    // Written as a negation so that NaN is refused along with negative numbers.
    if (!(number >= 0)) return std::nullopt;
    const double whole = std::round(number);
    if (!std::isfinite(whole) || !fitsInt64(whole)) return std::nullopt;
    const auto s = static_cast<int64_t>(whole);
    const int64_t days = s / 86400;
    const int64_t hours = (s % 86400) / 3600;
    const int64_t minutes = (s % 3600) / 60;
    const int64_t seconds = s % 60;
    struct Unit {
        int64_t amount;
        char letter;
    };
    Unit first{0, 's'}, second{0, 's'};
    if (s >= 86400) {
        first = {days, 'd'}, second = {hours, 'h'};
    } else if (hours >= 1) {
        first = {hours, 'h'}, second = {minutes, 'm'};
    } else if (minutes >= 1) {
        first = {minutes, 'm'}, second = {seconds, 's'};
    } else if (seconds >= 1) {
        first = {seconds, 's'};
    } else {
        return "0s";
    }
    std::string out;
    for (const Unit& unit : {first, second}) {
        // Zero amounts are left out, so 7200 gives "2h" and not "2h 0m".
        if (unit.amount <= 0) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(unit.amount);
        out += unit.letter;
    }
    return out;
}

// The value of one placeholder match, or none when its key has no value.
std::optional<std::string> placeholderValue(std::string_view text,
                                            const std::vector<Template::TextRange>& match,
                                            const Template::Values& values) {
    const auto entry = values.find(slice(text, match[1]));
    if (entry == values.end()) return std::nullopt;
    // What lies past the part of a text that can be shown is not copied or formatted.
    std::string value(unicode::prefix(entry->second, kCollapseScanBytes));
    for (const auto& words : formatterCalls(slice(text, match[2]))) {
        const auto formatter = fromRawValue<Template::Formatter>(words[0]);
        // An unknown formatter name is skipped, and the value goes on to the next call as it is.
        if (!formatter) continue;
        const auto argument = words.size() > 1 ? templateWholeNumber(words[1]) : std::nullopt;
        // Each call gets the text the previous one made, so order matters: after percent has made
        // "42%", round finds no number and changes nothing.
        value = Template::apply(*formatter, value, argument);
    }
    return value;
}

}  // namespace

std::string numberText(double number) {
    if (!std::isfinite(number) || std::fabs(number) >= 1e15) {
        // Handled by hand so that a NaN reads the same whatever its sign bit.
        if (std::isnan(number)) return "nan";
        if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
        return std::string(buffer, result.ptr);
    }
    // The range check above keeps whole numbers here below 1e15, well within what integerText can
    // cast.
    if (std::round(number) == number) return integerText(number);
    std::string text = templateFixedText(number, 4);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

namespace Template {

std::string apply(Formatter formatter, std::string_view value, std::optional<int64_t> argument) {
    // Case changes work on any text, so they return before the value has to read as a number.
    if (formatter == Formatter::upper) return unicode::upperCase(value);
    if (formatter == Formatter::lower) return unicode::lowerCase(value);
    // Trimmed because parseNumber refuses surrounding spaces; this lets " 42 " count as 42. A text
    // that is no number comes back untrimmed.
    const auto number = parseNumber(trimSpacesAndTabs(value));
    if (!number) return std::string(value);
    std::optional<std::string> text;
    switch (formatter) {
        case Formatter::short_:
            text = shortText(*number);
            break;
        case Formatter::percent:
            text = percentText(*number);
            break;
        case Formatter::duration:
            text = durationText(*number);
            break;
        case Formatter::round: {
            // Limits the places to 0 through 6: "round -2" acts like "round 0", and "round 9" like
            // "round 6".
            const int64_t digits = std::clamp<int64_t>(argument.value_or(0), 0, 6);
            text = templateFixedText(*number, static_cast<int>(digits));
            break;
        }
        // Both have returned before the switch; these cases just name them.
        case Formatter::upper:
        case Formatter::lower:
            break;
    }
    return text ? std::move(*text) : std::string(value);
}

// Writes the placeholder in one uniform spacing: "{{cpu|round   1}}", read by placeholders(),
// comes out as "{{cpu | round 1}}".
std::string Placeholder::description() const {
    std::string out = "{{" + key;
    for (const auto& call : formatters) out += " | " + call;
    return out + "}}";
}

// Keys come in text order, and a key used twice is listed twice.
std::vector<std::string> keys(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& match : placeholderMatches(text)) {
        out.emplace_back(slice(text, match[1]));
    }
    return out;
}

// Formatter names are not checked here, so unknown ones are listed too.
std::vector<Placeholder> placeholders(std::string_view text) {
    std::vector<Placeholder> out;
    for (const auto& match : placeholderMatches(text)) {
        Placeholder placeholder{match[0], std::string(slice(text, match[1])), {}};
        for (const auto& words : formatterCalls(slice(text, match[2]))) {
            std::string call;
            for (auto word : words) {
                if (!call.empty()) call += ' ';
                call += word;
            }
            placeholder.formatters.push_back(std::move(call));
        }
        out.push_back(std::move(placeholder));
    }
    return out;
}

// Lets the scanner judge, so the rule for keys lives in one place. The comparison with the input
// is needed because the scanner skips spaces and accepts formatters: " cpu" and "cpu | upper" both
// yield the key "cpu". An input such as "a}} {{b" yields two keys.
bool isValidKey(std::string_view text) {
    const auto found = keys("{{" + std::string(text) + "}}");
    return found.size() == 1 && found[0] == text;
}

// Splits a key into a source name and the field behind it. With sources "net" and "net.eth0", the
// key "net.eth0.rx" resolves to "net.eth0" and "rx", since the longest name wins.
std::optional<Resolution> resolve(std::string_view key,
                                  const std::set<std::string, std::less<>>& sourceNames) {
    // An exact name wins over a shorter name plus field, even when it contains dots.
    if (sourceNames.contains(key)) return Resolution{std::string(key), std::nullopt};
    const std::string* best = nullptr;
    for (const auto& name : sourceNames) {
        // The point must follow the name directly, so "network" does not belong to a source "net".
        // The size test comes first and keeps key[name.size()] within the key.
        if (key.size() > name.size() && key.starts_with(name) && key[name.size()] == '.' &&
            (!best || name.size() > best->size())) {
            best = &name;
        }
    }
    if (!best) return std::nullopt;
    return Resolution{*best, std::string(key.substr(best->size() + 1))};
}

std::string render(std::string_view text, const Values& values) {
    std::string out;
    size_t copied = 0;
    for (const auto& match : placeholderMatches(text)) {
        out.append(text.substr(copied, match[0].start - copied));
        // A missing value shows as "--", which isTruthy counts as false.
        out += placeholderValue(text, match, values).value_or("--");
        copied = match[0].end;
    }
    out.append(text.substr(copied));
    return collapseToOneLine(out, 64);
}

std::string historyKey(std::string_view key) {
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. Since a NUL cannot occur in a placeholder key, no placeholder can name such an entry.
    std::string out("\0history.", 9);
    out.append(key);
    return out;
}

// Unlike render, one missing value gives up the whole text, so no address is built with "--" in
// it. The result is not collapsed to one line either.
std::optional<std::string> renderForURL(std::string_view text, const Values& values) {
    std::string out;
    size_t copied = 0;
    for (const auto& match : placeholderMatches(text)) {
        const auto value = placeholderValue(text, match, values);
        if (!value) return std::nullopt;
        out.append(text.substr(copied, match[0].start - copied));
        // Trims just the inserted value, so "42\n" goes in as "42"; the text around it is copied
        // unchanged.
        out.append(unicode::trimWhiteSpace(*value));
        copied = match[0].end;
    }
    out.append(text.substr(copied));
    return out;
}

// Collects numbers in text order: "load 1.5, 10-20" gives 1.5, 10 and -20.
std::vector<double> numbers(std::string_view text) {
    std::vector<double> out;
    for (const auto& match : matches(numberPattern(), text)) {
        // \d also takes non-ASCII digits, which the reading refuses.
        if (auto number = parseNumber(slice(text, match[0]))) out.push_back(*number);
    }
    return out;
}

// Skips ahead to the first character that can belong to a number and collects until one cannot:
// "about -12.5% of 80" gives -12.5, and "1,234" gives 1. The first run decides, so "- 5" collects
// just "-" and gives none.
std::optional<double> leadingNumber(std::string_view text) {
    std::string collected;
    for (const auto& character : unicode::graphemes(text)) {
        UChar32 first;
        int32_t i = 0;
        U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(character.data()), i,
                        static_cast<int32_t>(character.size()), first);
        // Numeric characters such as "½" are collected too, but parseNumber then refuses the run.
        // A second point ends it: "1.2.3" gives 1.2.
        const bool taken = u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
                           (character == "." && collected.find('.') == std::string::npos) ||
                           (character == "-" && collected.empty());
        if (taken) {
            collected += character;
        } else if (!collected.empty()) {
            break;
        }
    }
    return parseNumber(collected);
}

// Compares words, not numbers, ignoring case and surrounding spaces and tabs: " OFF " is false,
// while "0.0" and "0%" are true.
bool isTruthy(std::string_view rendered) {
    static constexpr std::string_view kFalseWords[] = {"",    "0",    "false", "no",
                                                       "off", "none", "null",  "--"};
    const std::string word = unicode::lowerCase(trimSpacesAndTabs(rendered));
    for (auto falseWord : kFalseWords) {
        if (word == falseWord) return false;
    }
    return true;
}

}  // namespace Template
}  // namespace tarn
