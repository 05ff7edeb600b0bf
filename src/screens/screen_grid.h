#pragma once
// Grid geometry of a custom screen page: the pixel tracks that weights divide
// an area into, the 1 x 1 cells a placed widget covers, and where a parsed
// widget sits. Plain values and pure functions.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// A rectangle of the 480 x 320 panel in whole pixels, top-left corner and size.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct GridCell {
    int column = 0;
    int row = 0;
    int columnSpan = 1;
    int rowSpan = 1;

    // As a file writes it: [column, row], or [column, row, columnSpan, rowSpan]
    // when either span is not 1.
    std::vector<int> atList() const;
    bool operator==(const GridCell&) const = default;
};

struct ScreenGrid {
    struct Gap {
        int column = 8;  // pixels between columns, 0 to 32
        int row = 8;     // pixels between rows, 0 to 32
        bool operator==(const Gap&) const = default;
    };
    struct Track {
        int origin = 0;  // from the area's left or top edge
        int length = 0;
        bool operator==(const Track&) const = default;
    };

    std::vector<int> columns;  // weights
    std::vector<int> rows;     // weights
    Gap gap;
    ScreenRect area;

    // Splits length minus the gaps by weight, truncating; the first tracks take
    // one pixel each of what truncation leaves over.
    static std::vector<Track> tracks(int length, int gap, const std::vector<int>& weights);
    // Every 1 x 1 cell of the block, row by row; none when a span is below 1.
    static std::vector<GridCell> cells(int column, int row, int columnSpan, int rowSpan);

    std::vector<Track> columnTracks() const { return tracks(area.w, gap.column, columns); }
    std::vector<Track> rowTracks() const { return tracks(area.h, gap.row, rows); }
    // "3×3: columns 150, 149, 149 · rows 78, 78, 78 · gap 8"
    std::string description() const;

    bool operator==(const ScreenGrid&) const = default;
};

// Where one widget entry of a screen file ended up.
struct ScreenPlacement {
    std::string path;            // "widgets[2]", "header", "header.title", "header.detail"
    std::string type;            // the entry's "type", "?" when missing
    std::optional<GridCell> at;  // only for grid placement
    ScreenRect rect;

    // "widgets[2] box at [0,1,2,1] → x 8 y 36 w 308 h 78"
    std::string description() const;
    bool operator==(const ScreenPlacement&) const = default;
};

}  // namespace tarn

template <>
struct std::hash<tarn::GridCell> {
    size_t operator()(const tarn::GridCell& cell) const noexcept {
        size_t h = 0;
        for (int v : {cell.column, cell.row, cell.columnSpan, cell.rowSpan})
            h = h * 1000003u ^ std::hash<int>()(v);
        return h;
    }
};
