#pragma once
// Emoji as the device shows them: as 28 x 28 bitmaps, since its font has
// none. Which characters count as emoji; the drawing itself is the platform
// layer's (BitmapRenderer).
#include <optional>
#include <string>
#include <string_view>

namespace tarn::EmojiIconRenderer {

inline constexpr int iconSize = 28;
// The emoji's type size on the 28 x 28 surface.
inline constexpr double emojiPointSize = 22;

// True when some scalar of the character has Emoji_Presentation or is a skin
// tone modifier; false for the empty text.
bool isEmoji(std::string_view character);
// The first character (grapheme cluster) that is an emoji: isEmoji, or a
// first scalar with the Emoji property followed by more scalars (a heart with
// a variation selector, a keycap). None when there is none.
std::optional<std::string> firstEmoji(std::string_view text);

}  // namespace tarn::EmojiIconRenderer
