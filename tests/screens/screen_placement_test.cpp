// The "grid" object, widgets placed with "at", and visibility conditions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screens/screen_file_rows.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

using namespace testing_rows;
using Screen = CustomScreen;

// These strings repeat the parser's wording in full, because the rows below compare whole
// messages. The track form appears both alone, for a bad value, and after "is missing: ", for an
// absent one, so a change of wording in the parser has to be made here once.
const std::string kTracksForm =
    "must be 1 to 6, or a list of 1 to 6 whole-number weights such as [2, 1]";
// Expected for an "at" that has the wrong shape: not a list, or a list of one or three numbers. A
// list of the right length with bad values gets a more specific message instead.
const std::string kAtForm =
    "must be [column, row] or [column, row, column span, row span], counted from 0";

// Splices the grid text in raw, so a row can pass something that is not an object, such as 3. With
// the default argument the widget list is empty, and the findings then come from the grid alone.
std::string gridFile(const std::string& grid, const std::string& widgets = "") {
    return R"({"grid": )" + grid + R"(, "widgets": [)" + widgets + "]}";
}

// A 3 x 3 grid over the default area: columns 150, 149, 149 at 8, 166, 323;
// rows 78 at 36, 122, 208.
std::string placed(const std::string& entries) {
    // The reader widget goes last so that the entries under test keep their indexes from 0, which
    // the expected paths such as widgets[0].at rely on. The track sizes follow from a 464 x 250
    // area with gaps of 8: 464 - 16 = 448 gives 149 per column with 1 px over, which the first
    // column takes, and 250 - 16 = 234 gives 78 per row.
    return R"({"sources": )" + kRowSources + R"(, "grid": {"cols": 3, "rows": 3}, "widgets": [)" +
           entries + ", " + kReaderWidget + "]}";
}

// Gives each table entry a definite type: ::testing::Values deduces its argument types and cannot
// do so from a bare braced list.
Row row(std::string name, std::string json, std::vector<Finding> expected) {
    return {std::move(name), std::move(json), std::move(expected)};
}

// Each table has a fixture class of its own, so that its rows form a separate suite and can be
// filtered by that name.
class GridRows : public ::testing::TestWithParam<Row> {};
// An empty expected list is a real check too: the "full-panel area" row states that the largest
// allowed area brings no finding at all.
TEST_P(GridRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// The area rows sit on the limits: 28 + 264 = 292 is accepted, while 193 + 100 = 293, a y of 27
// and a width of 481 are each one pixel out. Overlapping the header is only a warning. In "tracks
// too small", five gaps of 32 need 160 px of a 100 px width, so the columns come out as 0 rather
// than negative, and the rows get (60 - 32) / 2 = 14; each track is reported by itself. Row names
// must stay distinct once rowName has turned them into test names, since gtest refuses duplicates.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, GridRows,
    ::testing::Values(
        row("grid not an object", gridFile("3"),
            {E("grid", "must be an object such as { \"cols\": 3, \"rows\": 3 }")}),
        row("no cols or rows", gridFile("{\"gaps\": 2}"),
            {W("grid.gaps", "is not a setting here and is ignored (known: area, cols, gap, rows)"),
             E("grid.cols", "is missing: " + kTracksForm),
             E("grid.rows", "is missing: " + kTracksForm)}),
        row("seven columns", gridFile(R"({"cols": 7, "rows": 1})"), {E("grid.cols", kTracksForm)}),
        row("no columns", gridFile(R"({"cols": 0, "rows": 1})"), {E("grid.cols", kTracksForm)}),
        row("half columns", gridFile(R"({"cols": 2.5, "rows": 1})"), {E("grid.cols", kTracksForm)}),
        row("zero weight", gridFile(R"({"cols": [2, 0], "rows": 1})"),
            {E("grid.cols", kTracksForm)}),
        row("empty weights", gridFile(R"({"cols": [], "rows": 1})"), {E("grid.cols", kTracksForm)}),
        row("text weight", gridFile(R"({"cols": 1, "rows": [1, "a"]})"),
            {E("grid.rows", kTracksForm)}),
        row("seven weights", gridFile(R"({"cols": [1, 1, 1, 1, 1, 1, 1], "rows": 1})"),
            {E("grid.cols", kTracksForm)}),
        row("gap 33", gridFile(R"({"cols": 1, "rows": 1, "gap": 33})"),
            {E("grid.gap", "must be 0 to 32, or [column gap, row gap]")}),
        row("gap -1", gridFile(R"({"cols": 1, "rows": 1, "gap": -1})"),
            {E("grid.gap", "must be 0 to 32, or [column gap, row gap]")}),
        row("one gap in a list", gridFile(R"({"cols": 1, "rows": 1, "gap": [8]})"),
            {E("grid.gap", "must be 0 to 32, or [column gap, row gap]")}),
        row("full-panel area",
            gridFile(R"({"cols": 1, "rows": 1, "area": {"x": 0, "y": 28, "w": 480, "h": 264}})"),
            {}),
        row("area too wide",
            gridFile(R"({"cols": 1, "rows": 1, "area": {"x": 0, "y": 28, "w": 481, "h": 100}})"),
            {E("grid.area",
               "must lie between the status bar and the page dots: x 0 to 480, y 28 to 292")}),
        row("area under the status bar",
            gridFile(R"({"cols": 1, "rows": 1, "area": {"x": 0, "y": 27, "w": 100, "h": 100}})"),
            {E("grid.area",
               "must lie between the status bar and the page dots: x 0 to 480, y 28 to 292")}),
        row("area over the dots",
            gridFile(R"({"cols": 1, "rows": 1, "area": {"x": 0, "y": 193, "w": 100, "h": 100}})"),
            {E("grid.area",
               "must lie between the status bar and the page dots: x 0 to 480, y 28 to 292")}),
        row("area under the header",
            R"({"header": "H", "grid": {"cols": 1, "rows": 1, "area": {"x": 0, "y": 40, "w": 100, "h": 100}}, "widgets": []})",
            {W("grid.area", "overlaps the header, which reaches down to y 62")}),
        row("area not an object", gridFile(R"({"cols": 1, "rows": 1, "area": [0, 28, 10, 10]})"),
            {E("grid.area", "must be an object: { \"x\", \"y\", \"w\", \"h\" }")}),
        row("area missing parts",
            gridFile(R"({"cols": 1, "rows": 1, "area": {"x": 0, "y": 1.5, "d": 1}})"),
            {W("grid.area.d", "is not a setting here and is ignored (known: h, w, x, y)"),
             E("grid.area.y", "must be a whole number"), E("grid.area.w", "is missing"),
             E("grid.area.h", "is missing")}),
        row("tracks too small",
            gridFile(
                R"({"cols": 6, "rows": 2, "gap": 32, "area": {"x": 0, "y": 40, "w": 100, "h": 60}})"),
            {E("grid.cols", "column 0 is 0 px, too small to hold anything (the least is 24)"),
             E("grid.cols", "column 1 is 0 px, too small to hold anything (the least is 24)"),
             E("grid.cols", "column 2 is 0 px, too small to hold anything (the least is 24)"),
             E("grid.cols", "column 3 is 0 px, too small to hold anything (the least is 24)"),
             E("grid.cols", "column 4 is 0 px, too small to hold anything (the least is 24)"),
             E("grid.cols", "column 5 is 0 px, too small to hold anything (the least is 24)"),
             E("grid.rows", "row 0 is 14 px, too small to hold anything (the least is 24)"),
             E("grid.rows", "row 1 is 14 px, too small to hold anything (the least is 24)")})),
    rowName);

// Covers what can go wrong between a widget and a valid grid. The two rows that need a missing or
// failed grid, and the two that need other cell sizes, spell out their whole file instead of using
// placed().
class PlacementRows : public ::testing::TestWithParam<Row> {};
// Columns and rows are checked independently, so one "at" can give two findings: [-1, 1, 1, 3] has
// a bad column and also a row span of 1 + 3 = 4 in a grid of 3.
TEST_P(PlacementRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// A grid that failed to parse gives only its own error, not a second one for each widget placed on
// it. Sharing a cell is reported for box on box, while the text over the same box passes. The
// sprite's cell is (464 - 3 * 8) / 4 = 110 wide, less than 120. For the tall line, 264 - 5 * 8 =
// 224 over six rows is 37 with 2 px left; row 2 gets none of the remainder, so it stays at 37, one
// less than the 38 that the text needs.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, PlacementRows,
    ::testing::Values(
        row("at and x", placed(R"({"type": "box", "at": [0, 0], "x": 5})"),
            {E("widgets[0].at", "use \"at\" or x/y/w/h, not both")}),
        row("column past the grid", placed(R"({"type": "box", "at": [3, 0]})"),
            {E("widgets[0].at", "column 3 of a 3-column grid (columns are 0 to 2)")}),
        row("span past the grid", placed(R"({"type": "box", "at": [1, 0, 3, 1]})"),
            {E("widgets[0].at",
               "3 columns from column 1 run past a 3-column grid (columns are 0 to 2)")}),
        row("both out of range", placed(R"({"type": "box", "at": [-1, 1, 1, 3]})"),
            {E("widgets[0].at", "column -1 of a 3-column grid (columns are 0 to 2)"),
             E("widgets[0].at", "3 rows from row 1 run past a 3-row grid (rows are 0 to 2)")}),
        row("row past the grid", placed(R"({"type": "box", "at": [0, 5]})"),
            {E("widgets[0].at", "row 5 of a 3-row grid (rows are 0 to 2)")}),
        row("zero span", placed(R"({"type": "box", "at": [0, 0, 0, 1]})"),
            {E("widgets[0].at", "a span must be at least 1")}),
        row("one number", placed(R"({"type": "box", "at": [0]})"), {E("widgets[0].at", kAtForm)}),
        row("not a list", placed(R"({"type": "box", "at": 1})"), {E("widgets[0].at", kAtForm)}),
        row("three numbers", placed(R"({"type": "box", "at": [0, 0, 1]})"),
            {E("widgets[0].at", kAtForm)}),
        row("no grid", R"({"widgets": [{"type": "box", "at": [0, 0]}]})",
            {E("widgets[0].at", "this file has no \"grid\"")}),
        row("failed grid skips quietly",
            R"({"grid": {"cols": 9, "rows": 1}, "widgets": [{"type": "box", "at": [0, 0]}]})",
            {E("grid.cols", kTracksForm)}),
        row("valign without at",
            placed(R"({"type": "text", "x": 0, "y": 40, "text": "a", "valign": "top"})"),
            {W("widgets[0].valign", "only applies to text placed with \"at\"")}),
        row("valign on a bar",
            placed(R"({"type": "bar", "at": [0, 0], "valign": "top", "value": "5"})"),
            {W("widgets[0].valign", "only applies to text")}),
        row("unknown valign",
            placed(R"({"type": "text", "at": [0, 0], "valign": "centre", "text": "a"})"),
            {E("widgets[0].valign",
               "\"centre\" is not a vertical alignment; use top, middle or bottom")}),
        row("number valign", placed(R"({"type": "text", "at": [0, 0], "valign": 5, "text": "a"})"),
            {E("widgets[0].valign",
               "\"5\" is not a vertical alignment; use top, middle or bottom")}),
        row("two boxes in one cell",
            placed(
                R"({"type": "box", "at": [0, 0]}, {"type": "box", "at": [0, 0, 2, 1]}, {"type": "text", "at": [0, 0], "text": "a"})"),
            {W("widgets[1].at", "covers a cell widgets[0] already fills")}),
        row("sprite in a small cell",
            R"({"grid": {"cols": 4, "rows": 3}, "widgets": [{"type": "sprite", "at": [0, 0], "sheet": "a.png", "count": 2}]})",
            {E("widgets[0].at",
               "the cell is 110 \u00D7 78, smaller than a sprite (120 \u00D7 112)")}),
        row("line taller than its cell",
            R"({"grid": {"cols": 1, "rows": 6, "area": {"x": 0, "y": 28, "w": 480, "h": 264}}, "widgets": [{"type": "text", "at": [0, 2], "size": 34, "text": "a"}]})",
            {W("widgets[0].at", "the cell is 37 px tall, less than a 34 px line (38)")})),
    rowName);

// Covers the "visible" and "hidden" keys, on a box with plain x/y/w/h so that no grid finding can
// mix in.
class ConditionRows : public ::testing::TestWithParam<Row> {};
// Having both keys is reported on the widget itself, as neither key is wrong alone; the other
// faults are reported on the key that holds them.
TEST_P(ConditionRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// Source and formatter are looked up separately. {{gpu | round}} fails only on the source and
// {{cpu | yes}} only on the formatter, so cpu has to remain a declared source for the last row to
// give a single finding. A JSON true is refused: the condition must be quoted text with a
// placeholder in it.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, ConditionRows,
    ::testing::Values(
        row("both",
            widgetFile(
                R"({"type": "box", "x": 0, "y": 40, "w": 9, "h": 9, "visible": "{{online}}", "hidden": "{{cpu}}"})"),
            {E("widgets[0]", "has both \"visible\" and \"hidden\"; use one")}),
        row("no placeholder",
            widgetFile(R"({"type": "box", "x": 0, "y": 40, "w": 9, "h": 9, "hidden": "online"})"),
            {E("widgets[0].hidden",
               "must hold a {{key}}: the value that says yes or no (no is empty, 0, false, no, "
               "off, "
               "none, null, or not arrived yet)")}),
        row("not text",
            widgetFile(R"({"type": "box", "x": 0, "y": 40, "w": 9, "h": 9, "visible": true})"),
            {E("widgets[0].visible", "must be text in quotes")}),
        row("unknown source",
            widgetFile(
                R"({"type": "box", "x": 0, "y": 40, "w": 9, "h": 9, "visible": "{{gpu | round}}"})"),
            {E("widgets[0].visible", "{{gpu}} is not a source in this file")}),
        row("unknown formatter",
            widgetFile(
                R"({"type": "box", "x": 0, "y": 40, "w": 9, "h": 9, "visible": "{{cpu | yes}}"})"),
            {E("widgets[0].visible",
               "\"yes\" is not a formatter; use short, percent, round, duration, upper, lower")})),
    rowName);

// For tests that need a parsed screen. It uses EXPECT because gtest's ASSERT macros return without
// a value and so cannot stand in a function that returns one. After a failure the caller goes on
// with an empty Screen, and the findings are printed to show why.
Screen placedScreenOf(const std::string& json) {
    auto result = parseScreen(json);
    EXPECT_TRUE(result.screen) << ::testing::PrintToString(findings(result));
    return result.screen.value_or(Screen{});
}

// A plain track count becomes that many weights of 1, so 3 reads back as {1, 1, 1}. A gap list is
// column gap first, then row gap. With a header the area starts at y 62 instead of 36 but keeps
// its lower edge: 62 + 224 = 36 + 250 = 286.
TEST(ScreenParserGrid, ReadsWeightsGapsAndAreaUnderAHeader) {
    const auto screen =
        placedScreenOf(R"({"header": "H", "grid": {"cols": 3, "rows": [96, 56, 56], "gap": [4, 12]},
                     "widgets": []})");
    ASSERT_TRUE(screen.grid);
    EXPECT_EQ(screen.grid->columns, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(screen.grid->rows, (std::vector<int>{96, 56, 56}));
    EXPECT_EQ(screen.grid->gap, (ScreenGrid::Gap{4, 12}));
    EXPECT_EQ(screen.grid->area, (ScreenRect{8, 62, 464, 224}));

    // With the gap left out, two gaps of 8 leave 224 - 16 = 208 px, which is the sum of the
    // weights 96 + 56 + 56, so here each weight equals its height in pixels. Track positions count
    // from the top of the area, not of the panel: 0, then 96 + 8 = 104, then 104 + 56 + 8 = 168.
    const auto defaults =
        placedScreenOf(R"({"header": "H", "grid": {"cols": 3, "rows": [96, 56, 56]},
                                       "widgets": []})");
    const auto rows = defaults.grid->rowTracks();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (ScreenGrid::Track{0, 96}));
    EXPECT_EQ(rows[1], (ScreenGrid::Track{104, 56}));
    EXPECT_EQ(rows[2], (ScreenGrid::Track{168, 56}));
    // A rejected header leaves the default area below the status bar.
    ScreenParser parser("s.json");
    // The parser is called directly because this input has a finding, yet still yields a screen
    // whose grid can be examined.
    const auto broken = parser.parseFile(
        R"({"header": {"detail": "x"}, "grid": {"cols": 1, "rows": 1}, "widgets": []})", "s");
    ASSERT_TRUE(broken && broken->grid);
    EXPECT_EQ(broken->grid->area, (ScreenRect{8, 36, 464, 250}));
}

// Uses the 3 x 3 grid of placed(). Each check compares the position stored in the widget, and the
// descriptions below then show that the recorded placement agrees with it.
TEST(ScreenParserGrid, PlacesEachTypeInItsCellAndRecordsIt) {
    const auto result = parseScreen(placed(R"(
        {"type": "box", "at": [1, 0, 2, 1]},
        {"type": "text", "at": [0, 1], "valign": "middle", "size": 18, "text": "a"},
        {"type": "text", "at": [0, 2], "valign": "bottom", "text": "b"},
        {"type": "sprite", "at": [0, 0, 1, 2], "sheet": "s.png", "count": 2})"));
    ASSERT_TRUE(result.screen) << ::testing::PrintToString(findings(result));
    const auto& widgets = result.screen->widgets;
    // A span includes the gaps it crosses: columns 1 and 2 give 149 + 8 + 149 = 306.
    EXPECT_EQ(std::get<Screen::BoxWidget>(widgets[0]).rect, (Screen::Rect{166, 36, 306, 78}));
    const auto& middle = std::get<Screen::TextWidget>(widgets[1]);
    // A text takes the full width of its cell but only the height of its line, 21 px at size 18.
    // The halving drops the fraction: (78 - 21) / 2 is 28, so y is 150.
    EXPECT_EQ((Screen::Rect{middle.x, middle.y, *middle.width, middle.height}),
              (Screen::Rect{8, 122 + (78 - 21) / 2, 150, 21}));
    const auto& bottom = std::get<Screen::TextWidget>(widgets[2]);
    // Bottom alignment puts the 16 px line against the lower edge of the cell, at y 270.
    EXPECT_EQ(bottom.y, 208 + 78 - 16);
    const auto& sprite = std::get<Screen::SpriteWidget>(widgets[3]);
    // A sprite keeps its 120 x 112 size and is centred both ways. Its two rows make a cell of 78 +
    // 8 + 78 = 164 px, which gives x 23 and y 62.
    EXPECT_EQ(sprite.x, 8 + (150 - 120) / 2);
    EXPECT_EQ(sprite.y, 36 + (164 - 112) / 2);
    // Four entries plus the reader widget that placed() adds. Widgets positioned by x and y are
    // recorded as well, and their description has no "at" part.
    ASSERT_EQ(result.placements.size(), 5u);
    EXPECT_EQ(result.placements[0].description(),
              "widgets[0] box at [1,0,2,1] \u2192 x 166 y 36 w 306 h 78");
    EXPECT_EQ(result.placements[1].description(),
              "widgets[1] text at [0,1] \u2192 x 8 y 150 w 150 h 21");
    EXPECT_EQ(result.placements[3].description(),
              "widgets[3] sprite at [0,0,1,2] \u2192 x 23 y 62 w 120 h 112");
    EXPECT_EQ(result.placements[4].description(), "widgets[4] text \u2192 x 0 y 260 w 480 h 16");
}

// The cell is exactly as tall as the sprite, which is still accepted: y stays at 40, and the 30 px
// of spare width puts x at 10 + 15.
TEST(ScreenParserGrid, SpriteCentredInAWideCell) {
    const auto screen = placedScreenOf(
        R"({"grid": {"cols": 1, "rows": 1, "area": {"x": 10, "y": 40, "w": 150, "h": 112}},
            "widgets": [{"type": "sprite", "at": [0, 0], "sheet": "s.png", "count": 1}]})");
    const auto& sprite = std::get<Screen::SpriteWidget>(screen.widgets[0]);
    EXPECT_EQ(sprite.x, 25);
    EXPECT_EQ(sprite.y, 40);
}

// One card entry becomes three widgets, and conditions are keyed by widget index, not by entry.
// All three must carry the condition, or part of a hidden card would still show; the fourth widget
// has none.
TEST(ScreenParserConditions, EveryWidgetOfAnEntryGetsItsCondition) {
    const auto screen = placedScreenOf(widgetFile(
        R"({"type": "card", "x": 0, "y": 40, "w": 200, "h": 80, "caption": "A", "value": "{{cpu}}",
            "hidden": "{{online}}"})"));
    ASSERT_EQ(screen.widgets.size(), 4u);
    // The flag tells the two keys apart: true for "hidden", false for "visible".
    const Screen::Condition hidden{"{{online}}", true};
    EXPECT_EQ(screen.conditions,
              (std::map<size_t, Screen::Condition>{{0, hidden}, {1, hidden}, {2, hidden}}));
    // The condition text is stored as written, with the spaces around the placeholder kept.
    const auto shown = placedScreenOf(widgetFile(
        R"({"type": "box", "x": 0, "y": 40, "w": 9, "h": 9, "visible": " {{online}} "})"));
    EXPECT_EQ(shown.conditions,
              (std::map<size_t, Screen::Condition>{{0, {" {{online}} ", false}}}));
}

}  // namespace
}  // namespace tarn
