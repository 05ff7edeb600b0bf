// Bar, button, sprite and sparkline widgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pages/montserrat_metrics.h"
#include "screens/screen_file_rows.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

using namespace testing_rows;
using Screen = CustomScreen;

// Splices extra JSON members after a fixed 200 by 20 rectangle at (0, 40). Callers pass a bare
// comma-separated list with no braces and no trailing comma, or the object would not parse. The
// "fixed number" row expects no findings, so the rectangle must stay one the parser accepts.
std::string bar(const std::string& members) {
    return R"({"type": "bar", "x": 0, "y": 40, "w": 200, "h": 20, )" + members + "}";
}
// The 100 by 60 rectangle is checked again in ReadsTheActionAndSizesByIcon, which expects the
// parsed rect {0, 40, 100, 60}. Changing it here means changing it there.
std::string button(const std::string& members) {
    return R"({"type": "button", "x": 0, "y": 40, "w": 100, "h": 60, )" + members + "}";
}
// Passes no "w" or "h", and rows without them draw no finding about missing sides. Members that
// repeat a key given here come second in the text: the "outside the panel" row adds "x": 400 after
// "x": 0 and expects 400 to be used.
std::string sprite(const std::string& members) {
    return R"({"type": "sprite", "x": 0, "y": 40, )" + members + "}";
}
// The 100 px width leaves room for the largest allowed point count: 24 points at 2 px each need 48
// px. Rows about width or height faults therefore write out their own object.
std::string sparklineJSON(const std::string& members) {
    return R"({"type": "sparkline", "x": 0, "y": 40, "w": 100, "h": 40, )" + members + "}";
}
// Has no comma on either side, so callers end the members before it with ", ".
// ReadsTheActionAndSizesByIcon expects usage 205 to come out as MediaKey::playPause.
const std::string kAction = R"("action": {"kind": "media", "usage": 205})";

// Each Row becomes a test of its own, so one wrong finding fails under that row's name without
// hiding the rest. The separate fixture type per widget lets each suite have its own list of rows.
class BarRows : public ::testing::TestWithParam<Row> {};
TEST_P(BarRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// Rows use {{cpu}} as a known source and {{gpu}} as an unknown one. In "stop faults" a bad entry
// does not end the list: "nope" at index 2 and the number 1 at index 3 give two findings each, and
// the entries after them are still checked. "rectangle faults" puts the bottom edge at 280 + 20 =
// 300, past 292; its value "x" would also be a fault, but just the rectangle is reported. The
// out-of-range settings lie one past their limits: 17 over 16, 161 over 160, 33 over 32.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, BarRows,
    ::testing::Values(
        widgetRow("fixed number", bar(R"("value": "75")"), {}),
        widgetRow("word", bar(R"("value": "full")"),
                  {E("widgets[0].value", "is neither a number nor a {{key}}")}),
        widgetRow("empty value", bar(R"("value": "")"),
                  {E("widgets[0].value", "is missing or empty")}),
        widgetRow("no value", bar(R"("max": 5)"), {E("widgets[0].value", "is missing or empty")}),
        widgetRow("unknown source", bar(R"("value": "{{gpu}}")"),
                  {E("widgets[0].value", "{{gpu}} is not a source in this file")}),
        widgetRow("max 0", bar(R"("value": "{{cpu}}", "max": 0)"),
                  {E("widgets[0].max", "must be greater than 0")}),
        widgetRow("max -5", bar(R"("value": "{{cpu}}", "max": -5)"),
                  {E("widgets[0].max", "must be greater than 0")}),
        widgetRow("stop faults",
                  bar(R"("value": "{{cpu}}", "color": [{"at": 120, "color": "up"}, {"at": 5},
                 {"at": 5, "color": "nope"}, {"at": 5, "color": 1}, 7, {"at": 1, "color": "up", "is": "x"}])"),
                  {E("widgets[0].color[0].at", "must be between 0 and 100"),
                   E("widgets[0].color[1].color", "is missing or not a color"),
                   E("widgets[0].color[2]", kColorMessage),
                   E("widgets[0].color[2].color", "is missing or not a color"),
                   E("widgets[0].color[3].color", "must be text in quotes"),
                   E("widgets[0].color[3].color", "is missing or not a color"),
                   E("widgets[0].color[4]", "must be an object"),
                   W("widgets[0].color[5].is",
                     "is not a setting here and is ignored (known: at, color)")}),
        widgetRow("empty stop list", bar(R"("value": "{{cpu}}", "color": [])"),
                  {E("widgets[0].color",
                     "must be a color or a list of { \"at\": percent, \"color\": \u2026 } stops")}),
        widgetRow("unknown colour", bar(R"("value": "{{cpu}}", "color": "nope")"),
                  {E("widgets[0].color", kColorMessage)}),
        widgetRow("settings out of range",
                  bar(R"("value": "{{cpu}}", "borderWidth": 17, "track": "nope", "border": "nope",
                 "radius": 161, "inset": 33, "size": 3)"),
                  {W("widgets[0].size",
                     "is not a setting here and is ignored (known: border, borderWidth, color, h, "
                     "hidden, inset, max, radius, track, type, value, visible, w, x, y)"),
                   E("widgets[0].borderWidth", "must be between 0 and 16"),
                   E("widgets[0].track", kColorMessage), E("widgets[0].border", kColorMessage),
                   E("widgets[0].radius", "must be between 0 and 160"),
                   E("widgets[0].inset", "must be between 0 and 32")}),
        widgetRow("rectangle faults",
                  R"({"type": "bar", "x": 0, "y": 280, "w": 10, "h": 20, "value": "x"})",
                  {E("widgets[0]", "overlaps the page dots: y + h is 300, the limit is 292")})),
    rowName);

// Covers what a button needs beyond its rectangle: something to show, and an action that is
// complete.
class ButtonRows : public ::testing::TestWithParam<Row> {};
TEST_P(ButtonRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// A label of one space counts as no label. A URL holding a {{key}} passes without looking like a
// URL, since its text is known later, while the plain "nope" is rejected as incomplete. An action
// given as text gets the same message as no action. With a width of 60 and a 2 px border on both
// sides, "Play/Pause now" has 56 px to fit in. The last row shows that the action finding is kept
// when w and h turn out to be missing.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, ButtonRows,
    ::testing::Values(
        widgetRow("icon only", button(R"("icon": "play", )" + kAction), {}),
        widgetRow("neither label nor icon", button(R"("label": " ", )" + kAction),
                  {E("widgets[0]", "needs a \"label\" or an \"icon\"")}),
        widgetRow("icon in capitals", button(R"("icon": "Audio", "label": "A", )" + kAction),
                  {E("widgets[0].icon",
                     "\"Audio\" is not a device icon; the names are those in the key editor, e.g. "
                     "audio, video, list, ok")}),
        widgetRow("unknown font size", button(R"("label": "A", "size": 20, )" + kAction),
                  {E("widgets[0].size", "20 is not a device font size; use 14, 18, 24, 34")}),
        widgetRow("label reading an unknown source", button(R"("label": "{{gpu}}", )" + kAction),
                  {E("widgets[0].label", "{{gpu}} is not a source in this file")}),
        widgetRow("unassigned", button(R"("label": "A", "action": {"kind": "unassigned"})"),
                  {E("widgets[0].action",
                     "must do something; \"unassigned\" is only for empty macro keys")}),
        widgetRow("open app without an id",
                  button(R"("label": "A", "action": {"kind": "openApp", "name": "Mail"})"),
                  {E("widgets[0].action", "is incomplete: Open App needs its target")}),
        widgetRow("url template",
                  button(R"("label": "A", "action": {"kind": "openURL", "url": "{{weather}}"})"),
                  {}),
        widgetRow(
            "url template with an unknown source",
            button(R"("label": "A", "action": {"kind": "openURL", "url": "https://x.org/{{q}}"})"),
            {E("widgets[0].action.url", "{{q}} is not a source in this file")}),
        widgetRow("broken url",
                  button(R"("label": "A", "action": {"kind": "openURL", "url": "nope"})"),
                  {E("widgets[0].action", "is incomplete: Open URL needs its target")}),
        widgetRow(
            "action problem",
            button(
                R"("label": "A", "action": {"kind": "keystroke", "key": "k", "modifiers": ["hyper"]})"),
            {E("widgets[0].action",
               "\"hyper\" is not a modifier; use control (Ctrl), option (Alt), shift or command "
               "(Super)")}),
        widgetRow(
            "no action", button(R"("label": "A")"),
            {E("widgets[0].action",
               "is missing; a button needs an action such as {\"kind\": \"openURL\", \"url\": "
               "\"https://\u2026\"}")}),
        widgetRow(
            "action not an object", button(R"("label": "A", "action": "play")"),
            {E("widgets[0].action",
               "is missing; a button needs an action such as {\"kind\": \"openURL\", \"url\": "
               "\"https://\u2026\"}")}),
        widgetRow(
            "label wider than the button",
            R"({"type": "button", "x": 0, "y": 40, "w": 60, "h": 40, "label": "Play/Pause now", "borderWidth": 2, )" +
                kAction + "}",
            {W("widgets[0].label", "is wider than the button at 18 px and will be cut off")}),
        widgetRow(
            "settings out of range",
            button(
                R"("label": "A", "borderWidth": 17, "radius": 161, "color": "x", "bg": "y", "border": 1, )" +
                kAction),
            {E("widgets[0].borderWidth", "must be between 0 and 16"),
             E("widgets[0].color", kColorMessage), E("widgets[0].bg", kColorMessage),
             E("widgets[0].border", "must be text in quotes"),
             E("widgets[0].border", kColorMessage),
             E("widgets[0].radius", "must be between 0 and 160")}),
        widgetRow(
            "missing sides keep earlier findings",
            R"({"type": "button", "label": "A", "x": 0, "y": 40})",
            {E("widgets[0].action",
               "is missing; a button needs an action such as {\"kind\": \"openURL\", \"url\": "
               "\"https://\u2026\"}"),
             E("widgets[0].w", "is missing"), E("widgets[0].h", "is missing")})),
    rowName);

// Covers the sheet name, the cell count, the timing and the optional frame list.
class SpriteRows : public ::testing::TestWithParam<Row> {};
TEST_P(SpriteRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// Valid cells run from 0 to count - 1, so count 3 allows 0 to 2 and cell 3 is the first one out.
// Checking of frames ends at the first bad one: the later {"cell": 9} draws no finding in either
// row that has it. An empty frame {} is accepted, because both its settings have defaults. For
// "outside the panel", x 400 plus the width 120 gives 520, past the 480 px panel.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, SpriteRows,
    ::testing::Values(
        widgetRow("one cell", sprite(R"("sheet": "cat.png", "count": 1)"),
                  {W("widgets[0]", "has one frame, so it never animates")}),
        widgetRow("folder in the sheet", sprite(R"("sheet": "art/cat.png", "count": 2)"),
                  {E("widgets[0].sheet", "must be a file name in the Screens folder, not a path")}),
        widgetRow("hidden sheet", sprite(R"("sheet": ".cat.png", "count": 2)"),
                  {E("widgets[0].sheet", "must be a file name in the Screens folder, not a path")}),
        widgetRow("no sheet", sprite(R"("count": 2)"),
                  {E("widgets[0].sheet",
                     "is missing: the image file beside this screen, e.g. \"dorvo-typing.png\"")}),
        widgetRow(
            "nine cells", sprite(R"("sheet": "cat.png", "count": 9)"),
            {E("widgets[0].count",
               "must be 1 to 8: the frames the sheet is cut into, one per device sprite slot")}),
        widgetRow("no count", sprite(R"("sheet": "cat.png")"),
                  {E("widgets[0].count", "is missing")}),
        widgetRow("too quick", sprite(R"("sheet": "cat.png", "count": 2, "for": 0.05)"),
                  {E("widgets[0].for",
                     "must be between 0.1 and 3600 seconds: how long each frame shows")}),
        widgetRow("outside the panel", sprite(R"("sheet": "cat.png", "count": 2, "x": 400)"),
                  {E("widgets[0]", "reaches outside the 480 px wide panel (x 400, w 120)")}),
        widgetRow("frames not a list", sprite(R"("sheet": "cat.png", "count": 2, "frames": 3)"),
                  {E("widgets[0].frames",
                     "must be an array of frames such as {\"for\": 0.14, \"cell\": 2}")}),
        widgetRow("no frames", sprite(R"("sheet": "cat.png", "count": 2, "frames": [])"),
                  {E("widgets[0].frames", "is empty: an animation needs at least one frame")}),
        widgetRow("cell past the sheet",
                  sprite(R"("sheet": "cat.png", "count": 3, "frames": [{"cell": 3}, {"cell": 9}])"),
                  {E("widgets[0].frames[0].cell",
                     "must be 0 to 2: which column of the sheet this frame shows")}),
        widgetRow("quick frame",
                  sprite(R"("sheet": "cat.png", "count": 3, "frames": [{"for": 0.05}])"),
                  {E("widgets[0].frames[0].for", "must be between 0.1 and 3600 seconds")}),
        widgetRow("frame not an object",
                  sprite(R"("sheet": "cat.png", "count": 3, "frames": [{}, 2, {"cell": 9}])"),
                  {E("widgets[0].frames[1]", "must be an object")}),
        widgetRow("frame with an unknown key",
                  sprite(R"("sheet": "cat.png", "count": 3, "frames": [{"cell": 1, "x": 2}, {}])"),
                  {W("widgets[0].frames[0].x",
                     "is not a setting here and is ignored (known: cell, for)")})),
    rowName);

// Covers size against point count, the kind of value allowed, and the scale.
class SparklineRows : public ::testing::TestWithParam<Row> {};
TEST_P(SparklineRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// The narrow row is one pixel short: the default 12 points at 2 px each need 24, and it has 23.
// Point counts 3 and 25 sit just outside the range 4 to 24, and height 5 just below 6. Unlike a
// bar, a sparkline refuses a fixed number, since it draws a series of readings. Equal min and max
// are refused because the scale would have no height. A quoted "0" is not taken as a number.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, SparklineRows,
    ::testing::Values(
        widgetRow("narrow",
                  R"({"type": "sparkline", "x": 0, "y": 40, "w": 23, "h": 40, "value": "{{cpu}}"})",
                  {E("widgets[0].w",
                     "must be at least 24 for 12 points: each is 2 px wide or more")}),
        widgetRow("three points", sparklineJSON(R"("value": "{{cpu}}", "points": 3)"),
                  {E("widgets[0].points", "must be between 4 and 24")}),
        widgetRow("25 points", sparklineJSON(R"("value": "{{cpu}}", "points": 25)"),
                  {E("widgets[0].points", "must be between 4 and 24")}),
        widgetRow("low",
                  R"({"type": "sparkline", "x": 0, "y": 40, "w": 100, "h": 5, "value": "{{cpu}}"})",
                  {E("widgets[0].h", "must be at least 6")}),
        widgetRow(
            "fixed value", sparklineJSON(R"("value": "42")"),
            {E("widgets[0].value",
               "must be a {{key}}: a list of numbers, or one number whose readings are kept")}),
        widgetRow("unknown source", sparklineJSON(R"("value": "{{gpu}}")"),
                  {E("widgets[0].value", "{{gpu}} is not a source in this file")}),
        widgetRow("equal scale", sparklineJSON(R"("value": "{{cpu}}", "min": 10, "max": 10)"),
                  {E("widgets[0].max", "must be more than min")}),
        widgetRow("bad colours",
                  sparklineJSON(R"("value": "{{cpu}}", "color": "x", "bg": "y", "min": "0")"),
                  {E("widgets[0].min", "must be a number"), E("widgets[0].color", kColorMessage),
                   E("widgets[0].bg", kColorMessage)})),
    rowName);

// Covers limits on the page as a whole, where each widget is valid alone and the total is what
// fails.
class LimitRows : public ::testing::TestWithParam<Row> {};
TEST_P(LimitRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// Builds a whole file, not a widget, so its result goes straight into a Row without widgetRow. The
// comma goes before each entry but the first, which keeps the JSON valid; a count of 0 gives an
// empty list. The file declares no sources, so entries must not use a {{key}}.
std::string repeated(const std::string& entry, int count) {
    std::string widgets;
    for (int i = 0; i < count; ++i) widgets += (i ? ", " : "") + entry;
    return R"({"widgets": [)" + widgets + "]}";
}
// A bar costs two nodes, so 54 bars use 54 * 2 = 108 and just fit, while 55 need 110. The bars
// share one rectangle, and the first row expects no finding for that. Five frames are within the
// limit of 8 for one sprite, but two such sprites need 10 slots on the page.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, LimitRows,
    ::testing::Values(
        Row{"54 bars", repeated(bar(R"("value": "1")"), 54), {}},
        Row{"55 bars",
            repeated(bar(R"("value": "1")"), 55),
            {E("widgets",
               "too many for the device: 110 nodes, the limit is 108 (text and box count 1, a "
               "button up to 3)")}},
        Row{"two sprites of five frames",
            repeated(sprite(R"("sheet": "cat.png", "count": 5)"), 2),
            {E("widgets",
               "too many sprite frames for the device: 10, the limit is 8 across the page (one "
               "asset slot each)")}}),
    rowName);

// Parses one widget inside a full file and hands back the screen, printing the findings if there
// is none. It uses EXPECT and a fallback value because GoogleTest's ASSERT macros return without a
// value and so cannot be used in a function that returns one.
Screen controlsScreenOf(const std::string& entry) {
    auto result = parseScreen(widgetFile(entry));
    EXPECT_TRUE(result.screen) << ::testing::PrintToString(findings(result));
    return result.screen.value_or(Screen{});
}

// Covers the values a bar gets for settings left out, and how the forms of "color" become one list
// of stops.
TEST(ScreenParserBar, StopsAndDefaults) {
    // The widget is copied out with auto because the screen is a temporary that is gone after this
    // statement; a reference would dangle. std::get throws if the parser built another widget
    // type, which fails the test.
    auto widget =
        std::get<Screen::BarWidget>(controlsScreenOf(bar(R"("value": "{{cpu}}")")).widgets[0]);
    EXPECT_EQ(widget.max, 100);
    // With no color given there is still one stop, at 0, so a bar has a color at the low end of
    // its range.
    EXPECT_EQ(widget.stops, (std::vector<Screen::ColorStop>{{0, 0xFFB020}}));
    EXPECT_EQ(widget.track, 0x15171Au);
    EXPECT_EQ(widget.border, 0x2A2E34u);
    EXPECT_EQ(widget.borderWidth, 1);
    EXPECT_EQ(widget.radius, 4);
    EXPECT_EQ(widget.inset, 2);

    widget = std::get<Screen::BarWidget>(
        controlsScreenOf(bar(R"("value": "{{cpu}}", "color": "up", "borderWidth": 3, "max": 8)"))
            .widgets[0]);
    // A single color name is stored in the same form as a list, as one stop at 0.
    EXPECT_EQ(widget.stops, (std::vector<Screen::ColorStop>{{0, 0x3FBF6F}}));
    // An inset left out follows the border, one pixel more than its width: 3 + 1 = 4 here, and 1 +
    // 1 = 2 for the default border above.
    EXPECT_EQ(widget.inset, 4);
    EXPECT_EQ(widget.max, 8);

    widget = std::get<Screen::BarWidget>(
        controlsScreenOf(
            bar(R"("value": "{{cpu}}", "color": [{"at": 80, "color": "down"}, {"at": 50, "color": "up"}])"))
            .widgets[0]);
    // The stops were given as 80 then 50 and come out sorted by "at". As none starts at 0, the
    // color of the lowest, 50, is repeated at 0 so that values from 0 to 50 have a color too.
    EXPECT_EQ(widget.stops,
              (std::vector<Screen::ColorStop>{{0, 0x3FBF6F}, {50, 0x3FBF6F}, {80, 0xE5484D}}));
}

// Covers the default font size with and without a label, and how the action's JSON becomes a
// MacroAction.
TEST(ScreenParserButton, ReadsTheActionAndSizesByIcon) {
    auto widget = std::get<Screen::ButtonWidget>(
        controlsScreenOf(button(R"("icon": "power", "action": {"kind": "keystroke", "key": "q",
                              "modifiers": ["control", "command"]})"))
            .widgets[0]);
    // No size is given: a button with just an icon gets 14, while the labelled one further down
    // gets 18.
    EXPECT_EQ(widget.fontSize, 14);
    EXPECT_EQ(widget.icon, DeviceIcon(DeviceIcon::power));
    // A label left out is stored as empty text, not as an absent value.
    EXPECT_EQ(widget.label, "");
    // The key name "q" is turned into the number 20, and the two modifiers are combined into the
    // single value 9.
    EXPECT_EQ(widget.action, MacroAction::keystroke({20, {9}}));
    EXPECT_EQ(widget.rect, (Screen::Rect{0, 40, 100, 60}));
    EXPECT_EQ(widget.color, 0xF2F4F6u);
    EXPECT_EQ(widget.radius, 8);

    // The label replaces the icon here, which is what moves the default font size to 18.
    widget = std::get<Screen::ButtonWidget>(
        controlsScreenOf(button(R"("label": "Go", )" + kAction)).widgets[0]);
    EXPECT_EQ(widget.fontSize, 18);
    EXPECT_EQ(widget.action, MacroAction::media(MediaKey::playPause));
}

// Uses two widths one pixel apart, so that an off-by-one in the comparison fails one of them.
TEST(ScreenParserButton, WidthWarningAtTheEdge) {
    // A label exactly as wide as the room inside the border fits.
    const std::string label = "Play";
    // Measures the label with the font metrics instead of writing a number down, so the edge moves
    // along if the metrics change. The size 18 must match the default of a labelled button, as the
    // JSON below sets none.
    const int width = MontserratMetrics::width(label, 18);
    // The 2 px border takes 4 px off the width. At width + 4 the room equals the label and nothing
    // is reported; at width + 3 it is one pixel short.
    for (int w : {width + 4, width + 3}) {
        const auto result = parseScreen(widgetFile(
            R"({"type": "button", "x": 0, "y": 40, "h": 40, "borderWidth": 2, "label": "Play", "w": )" +
            std::to_string(w) + ", " + kAction + "}"));
        // The issue count includes findings of every kind, so the rest of the button must be valid
        // or the zero case fails. The width is printed because both passes share this line.
        EXPECT_EQ(result.issues.size(), w == width + 4 ? 0u : 1u) << w;
    }
}

// Covers the frame list made up when none is given, and the defaults inside a list that is.
TEST(ScreenParserSprite, FramesDefaultToOnePerCell) {
    auto widget = std::get<Screen::SpriteWidget>(
        controlsScreenOf(sprite(R"("sheet": "cat.png", "count": 3)")).widgets[0]);
    // Count 3 without "frames" gives one frame per cell in sheet order, each shown for the default
    // 0.2 seconds.
    EXPECT_EQ(widget.frames, (std::vector<Screen::SpriteFrame>{{0.2, 0}, {0.2, 1}, {0.2, 2}}));
    widget = std::get<Screen::SpriteWidget>(
        controlsScreenOf(
            sprite(
                R"("sheet": "cat.png", "count": 3, "for": 0.5, "frames": [{"cell": 2}, {"for": 1}])"))
            .widgets[0]);
    // The first frame has no time and takes the sprite's 0.5. The second has no cell and takes 0,
    // not its own position 1 in the list.
    EXPECT_EQ(widget.frames, (std::vector<Screen::SpriteFrame>{{0.5, 2}, {1, 0}}));
    EXPECT_EQ(widget.sheet, "cat.png");
    EXPECT_EQ(widget.count, 3);
}

// The value joins two keys with a space, so a sparkline may read more than one source as long as
// no fixed number stands in for them.
TEST(ScreenParserSparkline, Defaults) {
    const auto widget = std::get<Screen::SparklineWidget>(
        controlsScreenOf(sparklineJSON(R"("value": "{{cpu}} {{online}}", "min": 0)")).widgets[0]);
    EXPECT_EQ(widget.points, 12);
    EXPECT_EQ(widget.color, 0xFFB020u);
    EXPECT_EQ(widget.background, 0x15171Au);
    EXPECT_EQ(widget.min, 0);
    // A max left out stays unset even though min is given, unlike a bar, whose max becomes 100.
    EXPECT_EQ(widget.max, std::nullopt);
}

}  // namespace
}  // namespace tarn
