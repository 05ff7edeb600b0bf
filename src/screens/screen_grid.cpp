/*
 * Computes the track and cell geometry of a screen grid and formats grids and placements as text.
 * tracks() does the pixel arithmetic; description() reaches it through columnTracks() and
 * rowTracks(), so the printed lengths are the computed ones.
 */
#include "screens/screen_grid.h"

#include <algorithm>
#include <cstdint>

namespace tarn {
namespace {

std::string joined(const std::vector<int>& numbers, const char* separator) {
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) out += separator;
        out += std::to_string(numbers[i]);
    }
    return out;
}

std::vector<int> lengths(const std::vector<ScreenGrid::Track>& tracks) {
    std::vector<int> out;
    for (const auto& track : tracks) out.push_back(track.length);
    return out;
}

}  // namespace

std::vector<int> GridCell::atList() const {
    if (columnSpan == 1 && rowSpan == 1) return {column, row};
    return {column, row, columnSpan, rowSpan};
}

// With length 464, gap 8 and weights 1, 1, 1 the space is 448. Each share truncates to 149, one
// pixel is left, and the lengths become 150, 149, 149 at origins 0, 158 and 315.
std::vector<ScreenGrid::Track> ScreenGrid::tracks(int length, int gap,
                                                  const std::vector<int>& weights) {
    if (weights.empty()) return {};
    const auto count = static_cast<int64_t>(weights.size());
    // 64-bit throughout: weight times space must not overflow for any input.
    int64_t space = int64_t{length} - int64_t{gap} * (count - 1);
    // When the gaps use up the length, every track gets length 0 but origins still advance by the
    // gap.
    if (space < 1) space = 0;
    int64_t weightSum = 0;
    for (int w : weights) weightSum += w;
    // Avoids dividing by zero when all weights are 0.
    weightSum = std::max<int64_t>(weightSum, 1);

    std::vector<int64_t> shares;
    int64_t leftover = space;
    for (int w : weights) {
        shares.push_back(int64_t{w} * space / weightSum);
        leftover -= shares.back();
    }
    std::vector<Track> out;
    int64_t origin = 0;
    for (int64_t share : shares) {
        // For positive weights truncation loses less than one pixel per track, so a single pass
        // hands out everything left over.
        if (leftover > 0) {
            ++share;
            --leftover;
        }
        out.push_back({static_cast<int>(origin), static_cast<int>(share)});
        origin += share + gap;
    }
    return out;
}

// Cells are not clipped to any grid; callers get the block exactly as asked.
std::vector<GridCell> ScreenGrid::cells(int column, int row, int columnSpan, int rowSpan) {
    std::vector<GridCell> out;
    if (columnSpan < 1 || rowSpan < 1) return out;
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = column; c < column + columnSpan; ++c) out.push_back({c, r, 1, 1});
    }
    return out;
}

std::string ScreenGrid::description() const {
    std::string text = std::to_string(columns.size()) + "\u00D7" + std::to_string(rows.size()) +
                       ": columns " + joined(lengths(columnTracks()), ", ") + " \u00B7 rows " +
                       joined(lengths(rowTracks()), ", ") + " \u00B7 gap ";
    // Equal gaps print as one number, different ones as column × row.
    if (gap.column == gap.row) return text + std::to_string(gap.column);
    return text + std::to_string(gap.column) + " \u00D7 " + std::to_string(gap.row);
}

std::string ScreenPlacement::description() const {
    std::string text = path + " " + type;
    if (at) text += " at [" + joined(at->atList(), ",") + "]";
    return text + " \u2192 x " + std::to_string(rect.x) + " y " + std::to_string(rect.y) + " w " +
           std::to_string(rect.w) + " h " + std::to_string(rect.h);
}

}  // namespace tarn
