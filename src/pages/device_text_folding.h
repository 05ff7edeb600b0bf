#pragma once
// Turns any text into text the device font can draw, character for character
// where it can: drawable scalars stay, a few get fixed replacements, zero-width
// ones vanish, whitespace becomes a space and Latin letters are transliterated
// to ASCII. What cannot be folded stays (the device draws an empty box).
// Never fails; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarn::DeviceTextFolding {

// Fixed replacements, consulted before whitespace and transliteration.
const std::unordered_map<char32_t, std::string>& replacements();

// The text itself when nothing needs folding, else the folded copy.
std::string fold(std::string text);
// True when some scalar of the text is not drawable by the device font.
bool needsFolding(std::string_view text);
// What stands for one undrawable scalar: a replacement, a space for
// whitespace, or its drawable transliteration; none when nothing fits.
std::optional<std::string> foldScalar(char32_t scalar);
// The scalar's Latin-ASCII transliteration, trimmed, when it is drawable.
std::optional<std::string> transliterate(char32_t scalar);

// The text without spaces and tabs at either end.
std::string_view trimSpacesAndTabs(std::string_view text);

}  // namespace tarn::DeviceTextFolding

namespace tarn {

// One line of at most `limit` user-perceived characters that the device font
// can draw: each line break becomes a space, the text is folded and its ends
// are trimmed of spaces and tabs. Only the first kCollapseScanBytes of a text
// are looked at: nothing beyond them could be shown.
inline constexpr size_t kCollapseScanBytes = 64 * 1024;
std::string collapseToOneLine(std::string_view text, size_t limit);

}  // namespace tarn
