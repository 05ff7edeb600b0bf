/*
 * Checks the arithmetic behind the editor's canvas: which cells are free, where they lie, which
 * cell the pointer or an arrow key reaches, and how a tile draws its content. Tests that need a
 * page open a small JSON document through the fixture and hand its model to the canvas functions.
 * The tile tests build a single widget from JSON fields and call the tile functions directly.
 * Columns and rows count from zero throughout.
 */
#include "editor/editor_canvas.h"

#include <gtest/gtest.h>

#include "editor/editor_model_fixture.h"

namespace tarn {
namespace {

using Kind = ScreenDocument::Kind;
using Widget = ScreenDocument::Widget;
using EditorCanvas::PointF;
using EditorCanvas::SizeF;

// The fields go in as parsed, with no document around them, so a test can give a widget values of
// the wrong type. Text that does not parse fails the test, yet a widget without fields still comes
// back.
Widget widget(Kind kind, std::string_view fieldsJSON, GridCell at = {0, 0, 1, 1}) {
    Widget w;
    w.kind = kind;
    w.at = at;
    auto parsed = JSONValue::parse(fieldsJSON);
    EXPECT_TRUE(parsed) << fieldsJSON;
    if (parsed && parsed->objectValue()) w.fields = *parsed->objectValue();
    return w;
}

using CanvasModel = EditorModelFixture;

TEST_F(CanvasModel, FreeCellsRowByRowAroundAWideWidget) {
    open(R"({"title": "Demo", "grid": {"cols": 4, "rows": 3}, "widgets": [)"
         R"({"type": "card", "at": [1, 1, 2, 1], "value": "1"}]})");
    // The card covers (1, 1) and (2, 1), which leaves 10 of the 12 cells.
    const std::vector<GridCell> expected = {
        {0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {0, 1, 1, 1},
        {3, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}, {3, 2, 1, 1},
    };
    EXPECT_EQ(EditorCanvas::freeCells(*model), expected);

    // Placed on the grid's tracks: 4 columns of 110 in 464 with 8 between.
    const auto grid = model->grid();
    ASSERT_TRUE(grid);
    // Column 3 starts after three columns and three gaps, 3 * (110 + 8) = 354, counted from the
    // grid's left edge at 8. Column 4 would be a fifth one, so it has no rectangle.
    EXPECT_EQ(EditorCanvas::cellRect(*grid, {3, 0, 1, 1}), (ScreenRect{8 + 354, 36, 110, grid->rowTracks()[0].length}));
    EXPECT_EQ(EditorCanvas::cellRect(*grid, {4, 0, 1, 1}), std::nullopt);
}

TEST(EditorCanvas, TargetCellFollowsThePointerOverAWideTile) {
    struct Case {
        GridCell cell;
        std::optional<SizeF> span;
        double x, y;
        GridCell target;
    };
    // The pointer's place within the span picks the cell. 160 of 200 is in the right half of two
    // columns, so the target is column 1 + 1 = 2; 250 of 300 is in the last third of three rows,
    // so it is row 1 + 2 = 3. A point outside the tile is held to the nearest end, as -30 is to
    // column 1.
    const Case cases[] = {
        {{1, 0, 2, 1}, SizeF{200, 90}, 40, 45, {1, 0, 1, 1}},   // left half
        {{1, 0, 2, 1}, SizeF{200, 90}, 160, 45, {2, 0, 1, 1}},  // right half
        {{1, 0, 2, 1}, SizeF{200, 90}, 250, 45, {2, 0, 1, 1}},  // past the edge: last column
        {{1, 0, 2, 1}, SizeF{200, 90}, -30, 45, {1, 0, 1, 1}},
        {{0, 1, 1, 3}, SizeF{100, 300}, 50, 250, {0, 3, 1, 1}},  // tall tile, lower third
        {{1, 0, 2, 1}, std::nullopt, 160, 45, {1, 0, 1, 1}},     // a free cell: itself
        {{2, 2, 1, 1}, SizeF{100, 90}, 99, 89, {2, 2, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorCanvas::targetCell(c.cell, c.span, c.x, c.y), c.target)
            << c.cell.column << "," << c.cell.row << " at " << c.x << "," << c.y;
}

TEST_F(CanvasModel, ArrowKeysStepOverWidgetsAndUpToTheHeader) {
    // 3 x 3 under a header: a wide card on row 0 and a tall bar in column 2.
    open(R"({"title": "Demo", "header": {"title": "Top"}, "grid": {"cols": 3, "rows": 3},
             "widgets": [{"type": "card", "at": [0, 0, 2, 1], "value": "1"},
                         {"type": "bar", "at": [2, 1, 1, 2], "value": "2"}]})");
    using EditorCanvas::Place;
    using EditorCanvas::Step;
    // The fields are header, column and row. A header place remembers a column, here 1, so that a
    // step down returns to the column that the step up left.
    const Place header{true, 1, 0};
    struct Case {
        Place from;
        Step step;
        std::optional<Place> to;
    };
    // The card covers columns 0 and 1 of row 0, the bar rows 1 and 2 of column 2. A step leaves
    // the whole widget under the starting cell and keeps the other coordinate: up from (2, 2)
    // passes (2, 1), which is the same bar, and reaches (2, 0).
    const Case cases[] = {
        {Place::cell(0, 0), Step::right, Place::cell(2, 0)},  // past the wide card
        {Place::cell(1, 0), Step::right, Place::cell(2, 0)},
        {Place::cell(2, 0), Step::left, Place::cell(1, 0)},   // into the card's cell in that column
        {Place::cell(1, 0), Step::down, Place::cell(1, 1)},   // keeps its column
        {Place::cell(2, 0), Step::down, Place::cell(2, 1)},   // onto the tall bar
        {Place::cell(2, 1), Step::down, std::nullopt},        // the bar reaches the bottom
        {Place::cell(2, 2), Step::up, Place::cell(2, 0)},
        {Place::cell(2, 2), Step::right, std::nullopt},
        {Place::cell(0, 2), Step::left, std::nullopt},
        {Place::cell(1, 0), Step::up, header},                // up to the header, column kept
        {header, Step::down, Place::cell(1, 0)},
        {header, Step::up, std::nullopt},
        {header, Step::left, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorCanvas::step(*model, c.from, c.step), c.to)
            << c.from.header << " " << c.from.column << "," << c.from.row << " step "
            << static_cast<int>(c.step);

    // Focus starts on the selection, else on the first cell.
    EXPECT_EQ(EditorCanvas::startPlace(*model), Place::cell(0, 0));
    // The second widget is the bar, so focus starts on its top left cell.
    model->setSelection(ScreenEditorModel::Selection::widget(model->document()->widgets[1].id));
    EXPECT_EQ(EditorCanvas::startPlace(*model), Place::cell(2, 1));
    model->setSelection(ScreenEditorModel::Selection::header());
    EXPECT_EQ(EditorCanvas::startPlace(*model), (Place{true, 0, 0}));
}

TEST_F(CanvasModel, WithoutAHeaderTheTopRowIsTheEdge) {
    open(R"({"title": "Demo", "grid": {"cols": 2, "rows": 1}, "widgets": []})");
    using EditorCanvas::Place;
    // The grid has columns 0 and 1 in a single row, so up from it leads nowhere, and column 2 is
    // off the page.
    EXPECT_EQ(EditorCanvas::step(*model, Place::cell(1, 0), EditorCanvas::Step::up), std::nullopt);
    EXPECT_FALSE(EditorCanvas::isOnPage(*model, Place{true, 0, 0}));
    EXPECT_FALSE(EditorCanvas::isOnPage(*model, Place::cell(2, 0)));
}

// A colour counts when it is a string of # and six hex digits, in either letter case. A missing
// colour, another text or a number gives the default of the kind, which bar and sparkline share
// and card, button and text share.
TEST(EditorTile, TintFallsBackByKind) {
    struct Case {
        Kind kind;
        const char* fields;
        CustomScreen::Color tint;
    };
    const Case cases[] = {
        {Kind::bar, "{}", 0xFFB020},
        {Kind::sparkline, R"({"color": "teal-ish"})", 0xFFB020},
        {Kind::card, "{}", 0xF2F4F6},
        {Kind::button, R"({"color": 12})", 0xF2F4F6},
        {Kind::text, "{}", 0xF2F4F6},
        {Kind::card, R"({"color": "#12AB34"})", 0x12AB34},
        {Kind::bar, R"({"color": "#00ff00"})", 0x00FF00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorTile::tint(widget(c.kind, c.fields)), c.tint) << c.fields;
}

TEST(EditorTile, BarFraction) {
    const Template::Values values = {{"cpu", "73%"}, {"low", "-5"}, {"word", "busy"}};
    struct Case {
        const char* fields;
        double fraction;
    };
    // The fraction is the value over "max", held between 0 and 1, with 100 standing in for a
    // missing "max": 73 / 146 = 0.5, -5 gives 0 and 250 gives 1. The value itself must be a
    // string, so the number 50 counts as 0, just like a word.
    const Case cases[] = {
        {R"({"value": "{{cpu}}"})", 0.73},
        {R"({"value": "{{cpu}}", "max": 0})", 1.0},  // counts as 0.0001
        {R"({"value": "{{cpu}}", "max": 146})", 0.5},
        {R"({"value": "{{low}}"})", 0.0},
        {R"({"value": "{{word}}"})", 0.0},
        {R"({"value": 50})", 0.0},
        {R"({"value": "250"})", 1.0},
        {R"({"value": "{{cpu}}", "max": "50"})", 0.73},  // "max" must be a number
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EditorTile::barFraction(widget(Kind::bar, c.fields), values), c.fraction)
            << c.fields;
}

TEST(EditorTile, SparklineSamplesPreferTheHistory) {
    // The current value of "load" is 3, but its history holds 1, 2 and 4, and the history wins.
    // "pair" has no history, so its own text is split into numbers.
    const Template::Values values = {{"load", "3"},
                                     {"pair", "1 5"},
                                     {Template::historyKey("load"), "1 2 4"}};
    EXPECT_EQ(EditorTile::sparklineSamples(widget(Kind::sparkline, R"({"value": "{{load}}"})"), values),
              (std::vector<double>{1, 2, 4}));
    EXPECT_EQ(EditorTile::sparklineSamples(widget(Kind::sparkline, R"({"value": "{{pair}}"})"), values),
              (std::vector<double>{1, 5}));
    EXPECT_TRUE(EditorTile::sparklineSamples(widget(Kind::sparkline, "{}"), values).empty());
}

TEST(EditorTile, SparklinePath) {
    // The box starts at (10, 20) and measures 100 by 50, so its middle height is 20 + 25 = 45.
    // With no sample or just one, the path is a level line from edge to edge.
    const std::vector<PointF> flat = {{10, 45}, {110, 45}};
    EXPECT_EQ(EditorTile::sparklinePath({}, 10, 20, 100, 50), flat);
    EXPECT_EQ(EditorTile::sparklinePath({7}, 10, 20, 100, 50), flat);
    // Equal samples have a range of zero, which cannot be divided by, so they lie on the middle
    // height too.
    EXPECT_EQ(EditorTile::sparklinePath({3, 3, 3}, 10, 20, 100, 50),
              (std::vector<PointF>{{10, 45}, {60, 45}, {110, 45}}));
    // y grows downward: the lowest sample lies on the bottom edge at 20 + 50 = 70, the highest on
    // the top edge at 20, and 5 halfway at 45. Three points stand 50 apart.
    EXPECT_EQ(EditorTile::sparklinePath({0, 10, 5}, 10, 20, 100, 50),
              (std::vector<PointF>{{10, 70}, {60, 20}, {110, 45}}));
}

TEST(EditorTile, TextSizes) {
    const Widget plain = widget(Kind::card, "{}");
    // Without a size of its own, a card's value gets 34 from a height of 80 up and 24 below that.
    // A whole number in "size" replaces this, while 20.5 is passed over.
    EXPECT_EQ(EditorTile::cardValueSize(plain, 80), 34);
    EXPECT_EQ(EditorTile::cardValueSize(plain, 79), 24);
    EXPECT_EQ(EditorTile::cardValueSize(widget(Kind::card, R"({"size": 20})"), 120), 20);
    EXPECT_EQ(EditorTile::cardValueSize(widget(Kind::card, R"({"size": 20.5})"), 120), 34);
    EXPECT_EQ(EditorTile::buttonLabelSize(plain, true), 14);
    EXPECT_EQ(EditorTile::buttonLabelSize(plain, false), 18);
    // A size given as a string is passed over and leaves the default of 14. An unknown "valign"
    // likewise falls back to top.
    EXPECT_EQ(EditorTile::textSize(widget(Kind::text, R"({"size": "30"})")), 14);
    EXPECT_EQ(EditorTile::textVerticalPlace(widget(Kind::text, R"({"valign": "bottom"})")),
              EditorTile::VerticalPlace::bottom);
    EXPECT_EQ(EditorTile::textVerticalPlace(widget(Kind::text, R"({"valign": "centre"})")),
              EditorTile::VerticalPlace::top);
}

}  // namespace
}  // namespace tarn
