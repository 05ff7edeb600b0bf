#pragma once
// The device font's metrics (Montserrat with the device's symbols merged in, at
// 14, 18, 24 and 34 px), so text is measured, truncated and aligned exactly as
// the device will draw it. The tables are compiled in and immutable; any thread
// may measure.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarn {

// One size of the device font. Advances and kerning are in 1/16 px; class 0
// takes part in no kerning. The kerning entry of left class L and right class R
// (both from 1) is kerning[(L - 1) * rightClassCount + (R - 1)].
struct MontserratFontData {
    int lineHeight = 0;
    std::span<const uint32_t> codePoints;  // ascending; position = glyph index
    std::span<const uint16_t> advances;
    std::span<const uint8_t> leftClasses;
    std::span<const uint8_t> rightClasses;
    int rightClassCount = 0;
    std::span<const int8_t> kerning;
};

namespace MontserratMetrics {

struct Font {
    MontserratFontData data;
    std::unordered_map<uint32_t, uint32_t> glyphIndex;

    // True when some scalar of the text has no glyph; false for an empty text.
    bool lacksGlyph(std::string_view text) const;
};

// Sizes 14, 18, 24 and 34; any other size gives the size-14 font.
const Font& font(int size);
// Pixel width the device gives the text; a character without a glyph counts
// lineHeight / 2 + 2 and breaks kerning on both sides.
int width(std::string_view text, int size);
int width(std::string_view text, const Font& font);
// True when the device font has a glyph for the scalar at every size.
bool canRender(char32_t scalar);
// The text's scalars in order, each as its glyph index in the font, or none.
std::vector<std::optional<uint32_t>> glyphs(std::string_view text, const Font& font);

}  // namespace MontserratMetrics
}  // namespace tarn
