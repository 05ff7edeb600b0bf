/*
 * UTF-8 is processed in two ways: the U8_ macros walk the bytes directly, while case mapping,
 * normalization and grapheme splitting go through a UTF-16 UnicodeString and back. The functions
 * share no state except a break iterator kept per thread. Where an ICU service cannot be had,
 * splitting falls back to code points, normalization to the unchanged input and sorting to byte
 * order, so callers get a result instead of an error.
 */
#include "base/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace tarn::unicode {

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    // A scalar takes at least one byte, so the byte count is an upper bound and the vector never
    // grows in the loop.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    int32_t i = 0;
    const auto length = static_cast<int32_t>(utf8.size());
    while (i < length) {
        UChar32 c;
        // The macro advances i past what it read, which is what ends the loop.
        U8_NEXT_OR_FFFD(s, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string_view prefix(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    // Reading utf8[end] is in range because the text is longer than maxBytes. For the bytes C3 A9
    // and a limit of 1, the byte at 1 is a continuation, so end drops to 0 and the result is
    // empty.
    size_t end = maxBytes;
    // Back off the continuation bytes of a scalar that the cut would split.
    while (end > 0 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

std::string toUtf8(char32_t codePoint) {
    char buffer[4];
    int32_t i = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), i, 4, static_cast<UChar32>(codePoint), error);
    // Surrogates and values above 0x10FFFF have no UTF-8 form; they come out as the three bytes of
    // U+FFFD.
    if (error) return "\xEF\xBF\xBD";
    return std::string(buffer, static_cast<size_t>(i));
}

std::string toUtf8(const std::vector<char32_t>& points) {
    std::string out;
    for (char32_t c : points) out += toUtf8(c);
    return out;
}

std::vector<std::string> graphemes(std::string_view utf8) {
    std::vector<std::string> out;
    if (utf8.empty()) return out;
    // In ASCII every character stands alone except CR LF.
    if (utf8.find('\r') == std::string_view::npos &&
        std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
        out.reserve(utf8.size());
        for (char c : utf8) out.emplace_back(1, c);
        return out;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Making an iterator loads its rules; one per thread is kept.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failure is kept too: the initializer runs once per thread, so later calls on this
        // thread also take the fallback below.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!it) {
        // Without an iterator each code point stands alone, so a letter and its combining accent
        // become two pieces.
        for (char32_t c : codePoints(utf8)) out.push_back(toUtf8(c));
        return out;
    }
    // The kept iterator still has its state from the previous call, so it must be given the new
    // text before first() is asked for.
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string piece;
        // The boundaries are UTF-16 offsets, valid in text but not in utf8. The temporary
        // substring borrows text's storage, which stays unchanged during the loop.
        text.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

size_t graphemeCount(std::string_view utf8) {
    // This costs a full split. An "e" followed by U+0301 counts as 1.
    return graphemes(utf8).size();
}

std::string nfc(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(utf8);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    icu::UnicodeString normal = n->normalize(text, status);
    if (U_FAILURE(status)) return std::string(utf8);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t i = 0;
    const auto length = static_cast<int32_t>(bytes.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // A negative value marks an ill-formed sequence, which includes overlong forms and encoded
        // surrogates. Empty input never enters the loop and counts as valid.
        if (c < 0) return false;
    }
    return true;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text made up only of blanks has to leave here, since the length below needs two real
    // positions. For two spaces, "ab" and a space, first is 2 and last is 3, giving length 2.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string stringFromUTF8Data(std::string_view bytes) {
    // Valid input is copied byte for byte; only invalid input pays for decoding and encoding
    // again.
    if (isValidUtf8(bytes)) return std::string(bytes);
    return toUtf8(codePoints(bytes));
}

// The result is a view into the argument and lives no longer than its bytes. Invalid bytes read as
// U+FFFD, which is not white space, so they stop the trimming at either end.
std::string_view trimWhiteSpace(std::string_view utf8) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t start = 0;
    while (start < length) {
        // The macro moves its index even past a character that must stay, so start advances only
        // once the character proves to be white space.
        int32_t next = start;
        UChar32 c;
        U8_NEXT_OR_FFFD(s, next, length, c);
        if (!u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Bounded by start, the backward read cannot reach into what the first loop removed.
        U8_PREV_OR_FFFD(s, start, previous, c);
        if (!u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string foldCase(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    // Folding can change the length, as a sharp s becomes "ss", so positions in the result do not
    // hold in the input.
    text.foldCase().toUTF8String(out);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal bytes skip the folding. Neither side is normalized, so a composed accented letter
    // differs from the same letter with a combining accent.
    return a == b || foldCase(a) == foldCase(b);
}

bool isNumeric(char32_t codePoint) {
    return u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_NUMERIC_TYPE) !=
           U_NT_NONE;
}

namespace {

std::string caseMapped(std::string_view utf8, bool upper) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The root locale keeps the user's language out of it: "i" becomes "I" even under a Turkish
    // locale, which would otherwise give a dotted capital.
    if (upper) {
        text.toUpper(icu::Locale::getRoot());
    } else {
        text.toLower(icu::Locale::getRoot());
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string upperCase(std::string_view utf8) {
    return caseMapped(utf8, true);
}

std::string lowerCase(std::string_view utf8) {
    return caseMapped(utf8, false);
}

std::string asciiLowerCase(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters are all 0x80 or above, so this range test cannot touch them.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetterOrNumber(char32_t codePoint) {
    // The mask covers upper, lower, title-case, modifier and other letters. Combining marks are in
    // none of these, so a lone accent gives false.
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_L_MASK) != 0 ||
           isNumeric(codePoint);
}

std::vector<size_t> localizedCaseInsensitiveOrder(const std::vector<std::string>& texts) {
    std::vector<size_t> order(texts.size());
    // Positions are sorted and the texts stay put: "b", "A", "a" gives 1, 2, 0, with "A" and "a"
    // equal and so in their given order.
    std::iota(order.begin(), order.end(), size_t{0});
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    // The C locale's collation orders by code, capitals first: not what a reader expects.
    if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return texts[a] < texts[b]; });
        return order;
    }
    // Secondary strength: letter case does not count, accents do.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Fresh for each comparison, because ICU functions do nothing when handed a status that
        // already holds a failure.
        UErrorCode error = U_ZERO_ERROR;
        return collator->compareUTF8(texts[a], texts[b], error) == UCOL_LESS;
    });
    return order;
}

}  // namespace tarn::unicode
