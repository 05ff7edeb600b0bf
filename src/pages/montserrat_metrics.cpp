#include "pages/montserrat_metrics.h"

#include "base/unicode.h"
#include "pages/montserrat_font_tables.h"

namespace tarn::MontserratMetrics {
namespace {

Font makeFont(const MontserratFontData& data) {
    Font font{data, {}};
    font.glyphIndex.reserve(data.codePoints.size());
    for (uint32_t i = 0; i < data.codePoints.size(); ++i)
        font.glyphIndex.emplace(data.codePoints[i], i);
    return font;
}

struct Fonts {
    Font size14 = makeFont(montserrat_tables::size14);
    Font size18 = makeFont(montserrat_tables::size18);
    Font size24 = makeFont(montserrat_tables::size24);
    Font size34 = makeFont(montserrat_tables::size34);
};

const Fonts& fonts() {
    static const Fonts instance;  // built once, thread-safe
    return instance;
}

}  // namespace

bool Font::lacksGlyph(std::string_view text) const {
    if (text.empty()) return false;
    if (glyphIndex.empty()) return true;
    for (char32_t c : unicode::codePoints(text)) {
        if (!glyphIndex.contains(static_cast<uint32_t>(c))) return true;
    }
    return false;
}

const Font& font(int size) {
    const Fonts& all = fonts();
    switch (size) {
        case 18:
            return all.size18;
        case 24:
            return all.size24;
        case 34:
            return all.size34;
        default:
            return all.size14;
    }
}

std::vector<std::optional<uint32_t>> glyphs(std::string_view text, const Font& font) {
    const std::vector<char32_t> scalars = unicode::codePoints(text);
    std::vector<std::optional<uint32_t>> out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) {
        auto it = font.glyphIndex.find(static_cast<uint32_t>(c));
        out.push_back(it == font.glyphIndex.end() ? std::nullopt : std::optional(it->second));
    }
    return out;
}

int width(std::string_view text, int size) {
    return width(text, font(size));
}

int width(std::string_view text, const Font& f) {
    const MontserratFontData& d = f.data;
    const auto indices = glyphs(text, f);
    int total = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (!indices[i]) {
            total += d.lineHeight / 2 + 2;
            continue;
        }
        const uint32_t g = *indices[i];
        int advance = d.advances[g];
        if (i + 1 < indices.size() && indices[i + 1]) {
            const int left = d.leftClasses[g];
            const int right = d.rightClasses[*indices[i + 1]];
            if (left != 0 && right != 0) {
                advance +=
                    d.kerning[static_cast<size_t>((left - 1) * d.rightClassCount + (right - 1))];
            }
        }
        // Each glyph is rounded to whole pixels on its own, halves up.
        const int pixels = (advance + 8) >> 4;
        if (pixels > 0) total += pixels;
    }
    return total;
}

bool canRender(char32_t scalar) {
    const Fonts& all = fonts();
    for (const Font* f : {&all.size14, &all.size18, &all.size24, &all.size34}) {
        if (!f->glyphIndex.contains(static_cast<uint32_t>(scalar))) return false;
    }
    return true;
}

}  // namespace tarn::MontserratMetrics
