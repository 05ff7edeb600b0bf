#pragma once
// What the header and page inspectors show, worked out without a toolkit:
// the grid's value texts and footer, the header a new toggle makes and the
// rows of the Values list. Pure.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/screen_document.h"

namespace tarn {

struct ScreenGrid;

namespace PageInspectorTexts {

inline constexpr std::string_view kCustomWidths = ", custom widths";
inline constexpr std::string_view kCustomHeights = ", custom heights";
inline constexpr std::string_view kNoValues = "None yet. Insert one from any value field.";
inline constexpr std::string_view kHeaderCaption =
    "The title at the top left and a muted detail at the right, under the status bar.";

// The count; weights that are not all equal add the suffix.
std::string trackValueText(const ScreenDocument::GridSpec::Tracks& tracks,
                           std::string_view customSuffix);
// The grid's description with each "·" (and the spaces around it) a line
// break; empty without a grid.
std::string gridFooter(const std::optional<ScreenGrid>& grid);
// The header the toggle adds: the document's title when it has one, else the
// file name without its extension.
ScreenDocument::Header newHeader(const ScreenDocument& document,
                                 const std::filesystem::path& filePath);

struct ValueRow {
    std::string label;  // "{{name}}"
    std::string description;
    bool operator==(const ValueRow&) const = default;
};
// One row per source, in file order.
std::vector<ValueRow> valueRows(const JSONObject& sources);

}  // namespace PageInspectorTexts

}  // namespace tarn
