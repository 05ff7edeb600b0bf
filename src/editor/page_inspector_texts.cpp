/*
 * Turns grid, document and sources into the texts and rows the inspectors show. Each function
 * works from its arguments alone and keeps no state, so they can be called in any order.
 */
#include "editor/page_inspector_texts.h"

#include <algorithm>

#include "editor/source_picker.h"
#include "screens/screen_grid.h"

namespace tarn::PageInspectorTexts {

std::string trackValueText(const ScreenDocument::GridSpec::Tracks& tracks,
                           std::string_view customSuffix) {
    std::string text = std::to_string(tracks.trackCount());
    const auto& w = tracks.weights;
    // Looks for two neighbours that differ: 1, 1, 2 adds the suffix, while 2, 2 or a single weight
    // does not.
    if (!tracks.count && std::adjacent_find(w.begin(), w.end(), std::not_equal_to<>()) != w.end())
        text += customSuffix;
    return text;
}

std::string gridFooter(const std::optional<ScreenGrid>& grid) {
    if (!grid) return {};
    constexpr std::string_view dot = "\u00B7";
    const std::string description = grid->description();
    std::string text;
    size_t start = 0;
    for (size_t found; (found = description.find(dot, start)) != std::string::npos;
         start = found + dot.size()) {
        std::string_view piece(description.data() + start, found - start);
        while (piece.ends_with(' ')) piece.remove_suffix(1);
        // Only trailing spaces are cut here; the loop below moves found past the leading ones,
        // since the next start is computed from it. "a · b" becomes "a", a line break, "b".
        text.append(piece).push_back('\n');
        while (found + dot.size() < description.size() && description[found + dot.size()] == ' ')
            ++found;
    }
    return text.append(description, start);
}

ScreenDocument::Header newHeader(const ScreenDocument& document,
                                 const std::filesystem::path& filePath) {
    ScreenDocument::Header header;
    // An empty title counts as none, so "pages/home.json" then gives "home".
    header.title =
        document.title && !document.title->empty() ? *document.title : filePath.stem().string();
    return header;
}

std::vector<ValueRow> valueRows(const JSONObject& sources) {
    std::vector<ValueRow> rows;
    for (const auto& entry : sources.entries())
        rows.push_back({"{{" + entry.key + "}}", sourceDescription(entry.value)});
    return rows;
}

}  // namespace tarn::PageInspectorTexts
