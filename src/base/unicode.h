#pragma once
// The project's one set of UTF-8 and Unicode helpers (ICU underneath).
// Invalid UTF-8 is read as U+FFFD per bad byte, never rejected.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::unicode {

std::vector<char32_t> codePoints(std::string_view utf8);
std::string toUtf8(char32_t codePoint);
std::string toUtf8(const std::vector<char32_t>& codePoints);
// User-perceived characters (extended grapheme clusters), in order.
std::vector<std::string> graphemes(std::string_view utf8);
size_t graphemeCount(std::string_view utf8);
// Canonical composition (NFC).
std::string nfc(std::string_view utf8);
bool isValidUtf8(std::string_view bytes);
// Bytes from a process or a socket as text, each invalid sequence read as U+FFFD.
std::string stringFromUTF8Data(std::string_view bytes);
// At most maxBytes of the text, never ending inside a scalar's bytes.
std::string_view prefix(std::string_view utf8, size_t maxBytes);
// The text without White_Space characters (spaces, tabs, line breaks and the
// other Unicode spaces) at either end.
std::string_view trimWhiteSpace(std::string_view utf8);
// The text without spaces and tabs at either end.
std::string_view trimSpacesAndTabs(std::string_view text);
// Full Unicode case folding, for comparing texts without regard to case.
std::string foldCase(std::string_view utf8);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// The positions of the texts in the order the user's language sorts them,
// letter case aside (accents count); equal texts keep their order. The POSIX
// locale sorts as the root order does, not by code.
std::vector<size_t> localizedCaseInsensitiveOrder(const std::vector<std::string>& texts);
// Has a Unicode numeric type: digits of any script, fractions, Roman numerals...
bool isNumeric(char32_t codePoint);
// Full case mapping, the same in every locale (a sharp s upper-cases to SS).
std::string upperCase(std::string_view utf8);
std::string lowerCase(std::string_view utf8);
// A to Z lowered and every other byte kept, so a position found in the result
// holds in the text: for keys, schemes and digests that are ASCII by rule.
std::string asciiLowerCase(std::string_view text);
// LF, VT, FF, CR, NEL, LS or PS.
bool isLineBreak(char32_t codePoint);
// A letter (by its general category) or numeric, in any script.
bool isLetterOrNumber(char32_t codePoint);

}  // namespace tarn::unicode
