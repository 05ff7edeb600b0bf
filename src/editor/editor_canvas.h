#pragma once
// What the editor's canvas decides without drawing: the free cells it offers
// for adding, where a drop lands on a wide tile, and how a tile previews its
// widget (colour, bar length, sparkline, text sizes) against the screen's
// values. Fields of the wrong type fall back to the defaults. Pure.
#include <optional>
#include <vector>

#include "editor/screen_document.h"
#include "screens/screen_grid.h"
#include "screens/template.h"

namespace tarn {

class ScreenEditorModel;

namespace EditorCanvas {

// Every 1 x 1 cell no widget covers, row by row; none without a document.
std::vector<GridCell> freeCells(const ScreenEditorModel& model);
// The pixels of a free cell; none when its column or row has no track.
std::optional<ScreenRect> cellRect(const ScreenGrid& grid, const GridCell& cell);

struct SizeF {
    double width = 0;
    double height = 0;
};
struct PointF {
    double x = 0;
    double y = 0;
    bool operator==(const PointF&) const = default;
};

// The 1 x 1 cell a drop at (x, y) in the target's own points aims at. A
// tile spanning several cells (span: its size on the canvas) picks the
// covered cell under the pointer; anything else is its own first cell.
GridCell targetCell(const GridCell& cell, std::optional<SizeF> span, double x, double y);

// Where the keyboard is on the canvas: the header, or one cell of the grid,
// free or under a widget.
struct Place {
    bool header = false;
    int column = 0;
    int row = 0;
    static Place cell(int column, int row) { return {false, column, row}; }
    bool operator==(const Place&) const = default;
};
enum class Step { left, right, up, down };

// Whether the place is on the page: a header the document has, or a cell of its grid.
bool isOnPage(const ScreenEditorModel& model, const Place& place);
// Where the keyboard starts: the selected widget's first cell, the header
// when it is selected, else the first cell, else the header; none on a page
// without either.
std::optional<Place> startPlace(const ScreenEditorModel& model);
// Where an arrow key goes: past the edge of the widget under the place to the
// next cell, up from the top row to the header and down from it to the top
// row; none at the edge of the page.
std::optional<Place> step(const ScreenEditorModel& model, const Place& from, Step step);
// The widget the selection goes to when this one is deleted: the next in
// reading order (row by row, then column), else the one before; none when it
// is the only one or not there.
std::optional<UUID> neighbourAfterDelete(const ScreenEditorModel& model, const UUID& id);

}  // namespace EditorCanvas

// One widget previewed on the canvas.
namespace EditorTile {

using Widget = ScreenDocument::Widget;

// "color" when it names a colour, else amber for bars and sparklines and
// near-white for the rest.
CustomScreen::Color tint(const Widget& widget);
// A colour field ("bg", "border", "captionColor") when it names a colour.
std::optional<CustomScreen::Color> colorField(const Widget& widget, std::string_view key);
// A text field rendered against the values; none when it is not a text.
std::optional<std::string> renderedField(const Widget& widget, std::string_view key,
                                         const Template::Values& values);
// The first number of the rendered "value" over "max" (100 by default, at
// least 0.0001), limited to 0...1.
double barFraction(const Widget& widget, const Template::Values& values);
// The numbers of the first key's history when the values keep one, else
// those of the rendered "value".
std::vector<double> sparklineSamples(const Widget& widget, const Template::Values& values);
// The line through the samples in the rectangle, highest sample at the top;
// fewer than 2 samples, or all equal, give a flat line through the middle.
std::vector<EditorCanvas::PointF> sparklinePath(const std::vector<double>& samples, double minX,
                                                double minY, double width, double height);
// Point sizes before scaling: "size" when it is a whole number, else the
// kind's default (a card's by its height in pixels, a button's by whether an
// icon is shown).
int cardValueSize(const Widget& widget, int pixelHeight);
int buttonLabelSize(const Widget& widget, bool showsIcon);
int textSize(const Widget& widget);
// A text tile's vertical place: "valign" "middle" or "bottom", else top.
enum class VerticalPlace { top, middle, bottom };
VerticalPlace textVerticalPlace(const Widget& widget);

}  // namespace EditorTile

}  // namespace tarn
