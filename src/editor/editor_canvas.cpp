/*
 * Answers the editor's questions about its grid and computes what a widget's tile shows, without
 * changing the model. The first part turns cells into rectangles and pointer positions into cells,
 * and moves the keyboard's place between cells, widgets and the header. The second part reads a
 * widget's fields, falls back to fixed values when a field is missing or unusable, and turns
 * templates into text, a bar's share or the points of a line. Nothing is stored here; each answer
 * comes from the arguments alone.
 */
#include "editor/editor_canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/screen_editor_model.h"
#include "screens/screen_parser.h"

namespace tarn {

namespace EditorCanvas {

// The cells come row by row from the top left; without a document there are none.
std::vector<GridCell> freeCells(const ScreenEditorModel& model) {
    std::vector<GridCell> cells;
    if (!model.document()) return cells;
    const auto& grid = model.document()->grid;
    const int64_t columns = grid.columns.trackCount();
    const int64_t rows = grid.rows.trackCount();
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t column = 0; column < columns; ++column) {
            const GridCell cell{static_cast<int>(column), static_cast<int>(row), 1, 1};
            if (!model.widgetCovering(cell)) cells.push_back(cell);
        }
    return cells;
}

// Only the column and row of the cell count; its spans are ignored, so the result is the size of
// one cell.
std::optional<ScreenRect> cellRect(const ScreenGrid& grid, const GridCell& cell) {
    const auto columns = grid.columnTracks();
    const auto rows = grid.rowTracks();
    if (cell.column < 0 || cell.row < 0 || static_cast<size_t>(cell.column) >= columns.size() ||
        static_cast<size_t>(cell.row) >= rows.size())
        return std::nullopt;
    const auto& column = columns[static_cast<size_t>(cell.column)];
    const auto& row = rows[static_cast<size_t>(cell.row)];
    // Track origins count from the grid's area: an area at x 10 and a column origin of 40 give x
    // 50.
    return ScreenRect{grid.area.x + column.origin, grid.area.y + row.origin, column.length,
                      row.length};
}

namespace {

// Tells which of the span's equal parts a position falls in. With length 120 and span 3 each part
// is 40: position 95 gives 2.375 and so index 2, while 130 gives 3 and is clamped to 2. A length
// of zero gives index 0 without dividing by it.
int coveredIndex(double position, double length, int span) {
    const double each = length / span;
    const double index = each > 0 ? std::trunc(position / each) : 0;
    // Clamped as a double first: a pointer far outside must not overflow int.
    return static_cast<int>(std::clamp(std::isnan(index) ? 0.0 : index, 0.0, double(span - 1)));
}

}  // namespace

// The position counts from the widget's own top left corner. For a widget at column 2 that spans 3
// columns and is 120 wide, x 95 lands in column 4. Without a size, or for a single cell, the
// answer is the widget's first cell.
GridCell targetCell(const GridCell& cell, std::optional<SizeF> span, double x, double y) {
    if (span && (cell.columnSpan > 1 || cell.rowSpan > 1))
        return {cell.column + coveredIndex(x, span->width, cell.columnSpan),
                cell.row + coveredIndex(y, span->height, cell.rowSpan), 1, 1};
    return {cell.column, cell.row, 1, 1};
}

namespace {

int columnCount(const ScreenEditorModel& model) {
    // A count of 0 without a document makes isOnPage refuse every cell.
    return model.document() ? static_cast<int>(model.document()->grid.columns.trackCount()) : 0;
}

int rowCount(const ScreenEditorModel& model) {
    return model.document() ? static_cast<int>(model.document()->grid.rows.trackCount()) : 0;
}

bool hasHeader(const ScreenEditorModel& model) {
    return model.document() && model.document()->header.has_value();
}

}  // namespace

bool isOnPage(const ScreenEditorModel& model, const Place& place) {
    if (place.header) return hasHeader(model);
    return place.column >= 0 && place.row >= 0 && place.column < columnCount(model) &&
           place.row < rowCount(model);
}

std::optional<Place> startPlace(const ScreenEditorModel& model) {
    if (const auto* widget = model.selectedWidget()) {
        const Place first = Place::cell(widget->at.column, widget->at.row);
        // A selected widget that begins outside the grid is passed over, and the choices below
        // apply.
        if (isOnPage(model, first)) return first;
    }
    const auto& selection = model.selection();
    const bool headerSelected =
        selection && selection->kind == ScreenEditorModel::Selection::Kind::header;
    if (headerSelected && hasHeader(model)) return Place{true, 0, 0};
    if (isOnPage(model, Place::cell(0, 0))) return Place::cell(0, 0);
    // The header serves unselected too when the grid has no cell to offer.
    if (hasHeader(model)) return Place{true, 0, 0};
    return std::nullopt;
}

std::optional<UUID> neighbourAfterDelete(const ScreenEditorModel& model, const UUID& id) {
    // The widget must still be in the model when this is asked, because its position decides the
    // neighbour.
    const auto* gone = model.widget(id);
    if (!gone) return std::nullopt;
    // The row counts before the column, so (row 0, column 3) comes before (row 1, column 0).
    const auto order = [](const ScreenDocument::Widget& w) { return std::pair(w.at.row, w.at.column); };
    const ScreenDocument::Widget* next = nullptr;
    const ScreenDocument::Widget* before = nullptr;
    for (const auto& widget : model.document()->widgets) {
        if (widget.id == id) continue;
        // One pass finds the nearest widget on either side in reading order. With widgets at (0,
        // 0), (0, 2) and (1, 0), deleting (0, 2) chooses (1, 0); deleting (1, 0), the last, falls
        // back to (0, 2).
        if (order(widget) >= order(*gone)) {
            if (!next || order(widget) < order(*next)) next = &widget;
        } else if (!before || order(widget) >= order(*before)) {
            before = &widget;
        }
    }
    if (next) return next->id;
    if (before) return before->id;
    return std::nullopt;
}

std::optional<Place> step(const ScreenEditorModel& model, const Place& from, Step step) {
    if (from.header) {
        // Down into the top row, in the column the keyboard left it from.
        if (step != Step::down) return std::nullopt;
        // The inner max keeps the upper bound from going below 0, which clamp requires. With no
        // columns this gives column 0, which isOnPage then refuses.
        const Place below = Place::cell(std::clamp(from.column, 0, std::max(0, columnCount(model) - 1)), 0);
        return isOnPage(model, below) ? std::optional(below) : std::nullopt;
    }
    const auto* widget = model.widgetCovering({from.column, from.row, 1, 1});
    // A step leaves from the edge of the whole widget, not from the cell within it. In a widget at
    // column 1 that spans 2, a step right from column 2 goes to 3 and a step left goes to 0; the
    // row stays as it was.
    const GridCell area = widget ? widget->at : GridCell{from.column, from.row, 1, 1};
    Place next = from;
    switch (step) {
        case Step::left: next.column = area.column - 1; break;
        case Step::right: next.column = area.column + area.columnSpan; break;
        case Step::up: next.row = area.row - 1; break;
        case Step::down: next.row = area.row + area.rowSpan; break;
    }
    if (isOnPage(model, next)) return next;
    // The header place carries the column along, so that a later step down can return to it.
    if (step == Step::up && next.row < 0 && hasHeader(model)) return Place{true, from.column, 0};
    return std::nullopt;
}

}  // namespace EditorCanvas

namespace EditorTile {

namespace {

using Kind = ScreenDocument::Kind;

// A field that is there but holds no whole number also gives none, so the callers' default sizes
// apply to it too.
std::optional<int> wholeField(const Widget& widget, std::string_view key) {
    const JSONValue* value = widget.fields.value(key);
    if (!value) return std::nullopt;
    const auto whole = wholeNumberValue(*value);
    if (!whole) return std::nullopt;
    return static_cast<int>(*whole);
}

}  // namespace

std::optional<CustomScreen::Color> colorField(const Widget& widget, std::string_view key) {
    const JSONValue* value = widget.fields.value(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    if (!text) return std::nullopt;
    return parseScreenColor(*text);
}

CustomScreen::Color tint(const Widget& widget) {
    if (const auto color = colorField(widget, "color")) return *color;
    // Both kinds share the first colour, since || binds tighter than the conditional operator.
    return widget.kind == Kind::bar || widget.kind == Kind::sparkline ? 0xFFB020 : 0xF2F4F6;
}

std::optional<std::string> renderedField(const Widget& widget, std::string_view key,
                                         const Template::Values& values) {
    const JSONValue* value = widget.fields.value(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    // A missing field and one that is not text both give none; only text is rendered.
    if (!text) return std::nullopt;
    return Template::render(*text, values);
}

double barFraction(const Widget& widget, const Template::Values& values) {
    const double value =
        Template::leadingNumber(renderedField(widget, "value", values).value_or("")).value_or(0);
    double maximum = 100;
    // The lower bound keeps the division below from meeting zero or a negative maximum. A max that
    // gives no number leaves 100 in place.
    if (const JSONValue* max = widget.fields.value("max"))
        if (const auto number = max->numberValue()) maximum = std::max(*number, 0.0001);
    const double fraction = value / maximum;
    // Value 45 with max 60 fills 0.75 of the bar; value 90 gives 1.5 and is clamped to 1.
    return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

std::vector<double> sparklineSamples(const Widget& widget, const Template::Values& values) {
    const JSONValue* value = widget.fields.value("value");
    const std::string* text = value ? value->stringValue() : nullptr;
    if (!text) return {};
    const auto keys = Template::keys(*text);
    if (!keys.empty()) {
        // Only the first key's history is used. When the values hold none for it, the numbers are
        // taken from the rendered text instead.
        const auto history = values.find(Template::historyKey(keys.front()));
        if (history != values.end()) return Template::numbers(history->second);
    }
    return Template::numbers(Template::render(*text, values));
}

std::vector<EditorCanvas::PointF> sparklinePath(const std::vector<double>& samples, double minX,
                                                double minY, double width, double height) {
    const double middle = minY + height / 2;
    // Fewer than two samples give a flat line at half height, which also keeps n - 1 below from
    // being zero.
    if (samples.size() < 2) return {{minX, middle}, {minX + width, middle}};
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    const double n = static_cast<double>(samples.size());
    std::vector<EditorCanvas::PointF> points;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double x = minX + width * static_cast<double>(i) / (n - 1);
        // Large samples lie at the top, where y is smallest. Samples 10, 20 and 15 in a box 100
        // wide and 40 high at the origin give (0, 40), (50, 0) and (100, 20). Equal samples have
        // no range to divide by and run along the middle.
        const double y = *lo < *hi ? minY + height - (samples[i] - *lo) / (*hi - *lo) * height
                                   : middle;
        points.push_back({x, y});
    }
    return points;
}

int cardValueSize(const Widget& widget, int pixelHeight) {
    // A size given in the widget wins over the height and is not limited here.
    return wholeField(widget, "size").value_or(pixelHeight >= 80 ? 34 : 24);
}

int buttonLabelSize(const Widget& widget, bool showsIcon) {
    return wholeField(widget, "size").value_or(showsIcon ? 14 : 18);
}

int textSize(const Widget& widget) { return wholeField(widget, "size").value_or(14); }

VerticalPlace textVerticalPlace(const Widget& widget) {
    const JSONValue* value = widget.fields.value("valign");
    const std::string* text = value ? value->stringValue() : nullptr;
    if (text && *text == "middle") return VerticalPlace::middle;
    if (text && *text == "bottom") return VerticalPlace::bottom;
    // A missing valign and any unknown word both mean top.
    return VerticalPlace::top;
}

}  // namespace EditorTile

}  // namespace tarn
