/*
 * Decides from Unicode properties which characters of a text count as emoji.
 */
#include "pages/emoji_icon_renderer.h"

#include <unicode/uchar.h>

#include "base/unicode.h"

namespace tarn::EmojiIconRenderer {

bool isEmoji(std::string_view character) {
    for (char32_t c : unicode::codePoints(character)) {
        const auto scalar = static_cast<UChar32>(c);
        // The plain Emoji property won't do here, as it also covers the digits, # and *.
        if (u_hasBinaryProperty(scalar, UCHAR_EMOJI_PRESENTATION) ||
            u_hasBinaryProperty(scalar, UCHAR_EMOJI_MODIFIER))
            return true;
    }
    return false;
}

std::optional<std::string> firstEmoji(std::string_view text) {
    for (std::string& character : unicode::graphemes(text)) {
        if (isEmoji(character)) return character;
        const auto scalars = unicode::codePoints(character);
        // Needs a second scalar: a bare "1" is passed over, a keycap 1 is taken.
        if (scalars.size() > 1 &&
            u_hasBinaryProperty(static_cast<UChar32>(scalars.front()), UCHAR_EMOJI))
            return character;
    }
    return std::nullopt;
}

}  // namespace tarn::EmojiIconRenderer
