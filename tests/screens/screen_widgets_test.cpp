// Widget dispatch, the rules all widget readers share, and the text, card and
// box widgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pages/montserrat_metrics.h"
#include "screens/screen_file_rows.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

using namespace testing_rows;
using Screen = CustomScreen;

// One message serves both faults of a color entry: "at" and "is" together, and neither of them.
const std::string kNeedsEither =
    "needs either \"at\" (a number: this color from there up) or \"is\" (a word: this color when "
    "the value is exactly that)";
// Spells out the whole list of text settings, so a new setting for text widgets has to be added
// here too.
const std::string kTextKeys =
    "is not a setting here and is ignored (known: align, color, colorBy, h, hidden, size, text, "
    "type, visible, w, x, y)";

// The comma after y is already written, so members must not be empty. y 40 clears the status bar
// limit of 28, which leaves the members as the only cause of findings.
std::string textMembers(const std::string& members) {
    return R"({"type": "text", "x": 0, "y": 40, )" + members + "}";
}
// Takes an empty string, unlike the text and card helpers, because the box is complete by itself:
// y 40 and h 40 end at 80, inside the limit of 292. The frame rows count on this h.
std::string box(const std::string& members) {
    return R"({"type": "box", "x": 0, "y": 40, "w": 100, "h": 40)" +
           (members.empty() ? "" : ", " + members) + "}";
}
// Supplies no w or h, so rows have to give them; the row for missing sides relies on their
// absence.
std::string card(const std::string& members) {
    return R"({"type": "card", "x": 0, "y": 40, )" + members + "}";
}

// A widget may cover x 0 to 480 and y 28 to 292. The box at y 28 with h 264 ends at 292 and
// passes, while y 283 with h 10 ends at 293 and does not. The checks go on after the first hit: x
// -1, y 20, w 0 and h 280 give four findings for one box.
class SharedRuleRows : public ::testing::TestWithParam<Row> {};
// A color of the wrong type is expected to give two findings, because reading goes on after the
// type fault and then finds no such color. Faults in a color list are gathered under the index of
// their entry, so one bad entry does not hide the next.
TEST_P(SharedRuleRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// {{cpu}} is a source in these rows, {{gpu}} and {{nope}} are not. An unknown key is reported once
// however often it occurs, and only the part before a dot has to be a source, so {{cpu.x}} passes.
// The limit of 64 characters applies to fixed text; beside a {{key}} 65 more pass. Missing glyphs
// are named once each and in code point order, U+65E5 before U+672C, though the text starts with
// the latter. Sizes compare by value, so 24.0 counts as 24.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, SharedRuleRows,
    ::testing::Values(
        widgetRow("no type", R"({"x": 0})",
                  {E("widgets[0]",
                     "needs a \"type\": text, box, card, bar, button, sprite or sparkline")}),
        widgetRow("number type", R"({"type": 3})",
                  {E("widgets[0]",
                     "needs a \"type\": text, box, card, bar, button, sprite or sparkline")}),
        widgetRow("type in capitals", R"({"type": "Text"})",
                  {E("widgets[0].type",
                     "\"Text\" is not a widget type; use text, box, card, bar, button, sprite or "
                     "sparkline")}),
        widgetRow("unknown key", textMembers(R"("text": "a", "font": 1)"),
                  {W("widgets[0].font", kTextKeys)}),
        widgetRow("size 20", textMembers(R"("text": "a", "size": 20)"),
                  {E("widgets[0].size", "20 is not a device font size; use 14, 18, 24, 34")}),
        widgetRow("size 24.0", textMembers(R"("text": "a", "size": 24.0)"), {}),
        widgetRow("size not whole", textMembers(R"("text": "a", "size": 14.5)"),
                  {E("widgets[0].size", "must be a whole number")}),
        widgetRow("unknown alignment", textMembers(R"("text": "a", "w": 50, "align": "middle")"),
                  {E("widgets[0].align",
                     "\"middle\" is not an alignment; use left, center or right")}),
        widgetRow("alignment not text", textMembers(R"("text": "a", "align": 1)"),
                  {E("widgets[0].align", "must be text in quotes")}),
        widgetRow("box on the edges", R"({"type": "box", "x": 0, "y": 28, "w": 480, "h": 264})",
                  {}),
        widgetRow("box under the status bar",
                  R"({"type": "box", "x": 0, "y": 27, "w": 10, "h": 10})",
                  {E("widgets[0]", "overlaps the status bar: y must be at least 28")}),
        widgetRow("box over the page dots",
                  R"({"type": "box", "x": 0, "y": 283, "w": 10, "h": 10})",
                  {E("widgets[0]", "overlaps the page dots: y + h is 293, the limit is 292")}),
        widgetRow("box with every fault", R"({"type": "box", "x": -1, "y": 20, "w": 0, "h": 280})",
                  {E("widgets[0]", "w and h must be at least 1"),
                   E("widgets[0]", "reaches outside the 480 px wide panel (x -1, w 0)"),
                   E("widgets[0]", "overlaps the status bar: y must be at least 28"),
                   E("widgets[0]", "overlaps the page dots: y + h is 300, the limit is 292")}),
        widgetRow("unknown source", textMembers(R"("text": "{{nope}} {{cpu}} {{cpu.x}} {{nope}}")"),
                  {E("widgets[0].text", "{{nope}} is not a source in this file")}),
        widgetRow("unknown formatter", textMembers(R"("text": "{{cpu | Upper}}")"),
                  {E("widgets[0].text",
                     "\"Upper\" is not a formatter; use short, percent, round, duration, upper, "
                     "lower")}),
        widgetRow("braces without a placeholder", textMembers(R"("text": "50 {{ %")"),
                  {W("widgets[0].text",
                     "has \"{{\" but no valid {{key}}; it will be shown as written")}),
        widgetRow(
            "missing glyphs", textMembers(R"("text": "\u672C\u65E5 \u672C")"),
            {W("widgets[0].text",
               "the device font has no glyph for \u65E5 \u672C; each is drawn as an empty box")}),
        widgetRow("65 characters", textMembers(R"("text": ")" + std::string(65, 'a') + R"(")"),
                  {W("widgets[0].text", "is longer than 64 characters and will be cut")}),
        widgetRow("65 characters with a key",
                  textMembers(R"("text": "{{cpu}})" + std::string(65, 'a') + R"(")"), {}),
        widgetRow(
            "colorBy without a key",
            textMembers(R"("text": "a", "colorBy": "cpu", "color": [{"at": 0, "color": "up"}])"),
            {E("widgets[0].colorBy", "must hold a {{key}}: the value the color follows")}),
        widgetRow("colorBy reading an unknown source",
                  textMembers(
                      R"("text": "a", "colorBy": "{{gpu}}", "color": [{"at": 0, "color": "up"}])"),
                  {E("widgets[0].colorBy", "{{gpu}} is not a source in this file")}),
        widgetRow("colorBy without a list",
                  textMembers(R"("text": "a", "colorBy": "{{cpu}}", "color": "up")"),
                  {W("widgets[0].colorBy",
                     "does nothing without a \"color\" list for it to pick from")}),
        widgetRow("empty colour list", textMembers(R"("text": "{{cpu}}", "color": [])"),
                  {E("widgets[0].color",
                     "is an empty list; give a color, or { \"at\" | \"is\", \"color\" } entries")}),
        widgetRow(
            "list following fixed text",
            textMembers(R"("text": "a", "color": [{"is": "a", "color": "up"}])"),
            {W("widgets[0].color",
               "follows the text, which never changes; add \"colorBy\": \"{{key}}\" or put the "
               "{{key}} in the text")}),
        widgetRow("unknown colour", textMembers(R"("text": "a", "color": "purple")"),
                  {E("widgets[0].color", kColorMessage)}),
        widgetRow("colour not text", textMembers(R"("text": "a", "color": 5)"),
                  {E("widgets[0].color", "must be text in quotes"),
                   E("widgets[0].color", kColorMessage)}),
        widgetRow(
            "colour list element faults",
            textMembers(R"("text": "{{cpu}}", "color": [5, {"at": 50, "is": "high", "color": "up"},
                 {"at": 50}, {"at": "x", "color": "up"}, {"is": "x", "color": "nope"},
                 {"is": "x", "color": 3}, {"at": 1, "color": "up", "size": 3}])"),
            {E("widgets[0].color[0]", "must be an object"), E("widgets[0].color[1]", kNeedsEither),
             E("widgets[0].color[2].color", "is missing"),
             E("widgets[0].color[3].at", "must be a number"),
             E("widgets[0].color[4].color", kColorMessage),
             E("widgets[0].color[5].color", "must be text in quotes"),
             W("widgets[0].color[6].size",
               "is not a setting here and is ignored (known: at, color, is)")}),
        widgetRow("colour list with neither",
                  textMembers(R"("text": "{{cpu}}", "color": [{"color": "up"}])"),
                  {E("widgets[0].color[0]", kNeedsEither)})),
    rowName);

// A text without w counts as 1 px wide at the panel's edge: x 479 gives 480 and fits, x 480 gives
// 481 and reaches outside. Center and right alignment do need a w, as they place the text within
// that column.
class TextRows : public ::testing::TestWithParam<Row> {};
// Where a row expects two findings, the second follows from the first: a w of "wide" is no number
// and so leaves the alignment without its column, and a text of 5 counts as missing too.
TEST_P(TextRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// Reading stops at the first coordinate that cannot be used: the row without x also has "top" for
// y, and the row with x 1.5 has no y, yet only x is reported. Text made of spaces and line breaks
// counts as empty.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, TextRows,
    ::testing::Values(
        widgetRow(
            "centred without w", textMembers(R"("text": "a", "align": "center")"),
            {E("widgets[0].w",
               "is needed to align text center: it is the column the text is aligned within")}),
        widgetRow(
            "right with a broken w", textMembers(R"("text": "a", "align": "right", "w": "wide")"),
            {E("widgets[0].w", "must be a number"),
             E("widgets[0].w",
               "is needed to align text right: it is the column the text is aligned within")}),
        widgetRow("centred with w", textMembers(R"("text": "a", "align": "center", "w": 100)"), {}),
        widgetRow("at x 479 without w", R"({"type": "text", "x": 479, "y": 40, "text": "a"})", {}),
        widgetRow("at x 480 without w", R"({"type": "text", "x": 480, "y": 40, "text": "a"})",
                  {E("widgets[0]", "reaches outside the 480 px wide panel (x 480, w 1)")}),
        widgetRow("tall line", textMembers(R"("text": "a", "h": 300)"),
                  {E("widgets[0]", "overlaps the page dots: y + h is 340, the limit is 292")}),
        widgetRow("no x", R"({"type": "text", "y": "top", "text": "a"})",
                  {E("widgets[0].x", "is missing")}),
        widgetRow("x not whole", R"({"type": "text", "x": 1.5, "text": "a"})",
                  {E("widgets[0].x", "must be a whole number")}),
        widgetRow("no y", R"({"type": "text", "x": 0, "text": "a"})",
                  {E("widgets[0].y", "is missing")}),
        widgetRow("blank text", textMembers(R"("text": "  \n ")"),
                  {E("widgets[0].text", "is missing or empty")}),
        widgetRow("text not text", textMembers(R"("text": 5)"),
                  {E("widgets[0].text", "must be text in quotes"),
                   E("widgets[0].text", "is missing or empty")}),
        widgetRow("no text", textMembers(R"("size": 18)"),
                  {E("widgets[0].text", "is missing or empty")})),
    rowName);

// The least heights follow from the 27 px line of a size 24 value. Without a caption it is 53: 12
// above, 27, and 14 below. Beside a caption 39 is enough, with 6 above and below. Stacking takes
// 69: the caption starts 10 down and is 16 high, then come 2 px, the 27 px line and 14 below.
class CardRows : public ::testing::TestWithParam<Row> {};
// The text gets 24 px less than the card, 12 on each side. A w of 40 leaves 16, and at size 24 the
// "%" alone is wider, so the finding needs no live value.
TEST_P(CardRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// A card without a value reports that alone: its bg of "nope" goes unmentioned. Otherwise bg,
// borderWidth and radius each give their own finding in one row. The limits are inclusive: 16 and
// 160 pass, 17 and 161 do not. The bad captionColor in that row, whose card has no caption, is not
// reported; it has a row of its own with one.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, CardRows,
    ::testing::Values(
        widgetRow("too low for a size 24 value", card(R"("w": 200, "h": 52, "value": "{{cpu}}")"),
                  {E("widgets[0].h", "must be at least 53 for a 24 px value")}),
        widgetRow("just high enough", card(R"("w": 200, "h": 53, "value": "{{cpu}}")"), {}),
        widgetRow(
            "too low beside a caption",
            card(R"("w": 200, "h": 38, "caption": "CPU", "value": "{{cpu}}")"),
            {E("widgets[0].h",
               "must be at least 39 for a 24 px value beside its caption (69 to stack them)")}),
        widgetRow("too narrow", card(R"("w": 31, "h": 60, "value": "1")"),
                  {E("widgets[0].w", "must be at least 32"),
                   W("widgets[0].value", "is wider than the card even before its values arrive")}),
        widgetRow("missing sides", card(R"("value": "1")"),
                  {E("widgets[0].w", "is missing"), E("widgets[0].h", "is missing")}),
        widgetRow("outside the panel", card(R"("w": 500, "h": 60, "value": "1")"),
                  {E("widgets[0]", "reaches outside the 480 px wide panel (x 0, w 500)")}),
        widgetRow("empty caption", card(R"("w": 200, "h": 60, "caption": "", "value": "{{cpu}}")"),
                  {E("widgets[0].caption", "is empty; leave it out for a card without one")}),
        widgetRow("caption not text",
                  card(R"("w": 200, "h": 60, "caption": 5, "value": "{{cpu}}")"),
                  {E("widgets[0].caption", "must be text in quotes"),
                   E("widgets[0].caption", "is empty; leave it out for a card without one")}),
        widgetRow("caption reading an unknown source",
                  card(R"("w": 200, "h": 60, "caption": "{{gpu}}", "value": "{{cpu}}")"),
                  {E("widgets[0].caption", "{{gpu}} is not a source in this file")}),
        widgetRow(
            "no value", card(R"("w": 200, "h": 60, "bg": "nope")"),
            {E("widgets[0].value",
               "is missing or empty: the text along the card's bottom edge, usually a {{key}}")}),
        widgetRow("value wider than the card", card(R"("w": 40, "h": 60, "value": "{{cpu}}%")"),
                  {W("widgets[0].value", "is wider than the card even before its values arrive")}),
        widgetRow("box settings out of range",
                  card(R"("w": 200, "h": 60, "value": "1", "borderWidth": 17, "radius": 161,
                 "bg": "nope", "border": "up", "captionColor": "nope")"),
                  {E("widgets[0].bg", kColorMessage),
                   E("widgets[0].borderWidth", "must be between 0 and 16"),
                   E("widgets[0].radius", "must be between 0 and 160")}),
        widgetRow("box settings at their limits",
                  card(R"("w": 200, "h": 60, "value": "1", "borderWidth": 16, "radius": 160)"), {}),
        widgetRow(
            "bad caption colour",
            card(R"("w": 200, "h": 60, "caption": "A", "value": "1", "captionColor": "nope")"),
            {E("widgets[0].captionColor", kColorMessage)}),
        widgetRow("negative border", card(R"("w": 200, "h": 60, "value": "1", "borderWidth": -1)"),
                  {E("widgets[0].borderWidth", "must be between 0 and 16")}),
        widgetRow(
            "value colour list",
            card(R"("w": 200, "h": 60, "value": "{{cpu}}", "color": [{"at": 80, "color": "down"}],
                 "kind": 1)"),
            {W("widgets[0].kind",
               "is not a setting here and is ignored (known: align, bg, border, borderWidth, "
               "caption, captionColor, color, colorBy, h, hidden, radius, size, type, value, "
               "visible, w, x, y)")})),
    rowName);

// Unlike a text, a box gathers the faults of its sides: one row lacks x and w, has an h that is
// text, and gets three findings.
class BoxRows : public ::testing::TestWithParam<Row> {};
TEST_P(BoxRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, BoxRows,
    ::testing::Values(
        widgetRow("missing sides", R"({"type": "box", "y": 40, "h": "tall"})",
                  {E("widgets[0].x", "is missing"), E("widgets[0].w", "is missing"),
                   E("widgets[0].h", "must be a number")}),
        widgetRow("border and radius", box(R"("borderWidth": 17, "radius": 161)"),
                  {E("widgets[0].borderWidth", "must be between 0 and 16"),
                   E("widgets[0].radius", "must be between 0 and 160")}),
        widgetRow("bad colours", box(R"("bg": "nope", "border": 1)"),
                  {E("widgets[0].bg", kColorMessage),
                   E("widgets[0].border", "must be text in quotes"),
                   E("widgets[0].border", kColorMessage)}),
        widgetRow("frames not a list", box(R"("frames": {"for": 1})"),
                  {E("widgets[0].frames",
                     "must be an array of frames such as {\"for\": 0.2, \"y\": 96, \"h\": 4}")}),
        widgetRow("one frame", box(R"("frames": [{"for": 1}])"),
                  {W("widgets[0].frames",
                     "has one frame, so the box never changes; an animation needs two or more")}),
        widgetRow("frame faults",
                  box(R"("frames": [3, {"y": 50}, {"for": "1"}, {"for": 0.05}, {"for": 4000},
                 {"for": 1, "y": 280}, {"for": 1, "bg": "nope", "w": 1.5, "rot": 1}])"),
                  {E("widgets[0].frames[0]", "must be an object"),
                   E("widgets[0].frames[1].for", "is missing: the seconds this frame shows"),
                   E("widgets[0].frames[2].for", "must be a number"),
                   E("widgets[0].frames[3].for", "must be between 0.1 and 3600 seconds"),
                   E("widgets[0].frames[4].for", "must be between 0.1 and 3600 seconds"),
                   E("widgets[0].frames[5]",
                     "overlaps the page dots: y + h is 320, the limit is 292"),
                   W("widgets[0].frames[6].rot",
                     "is not a setting here and is ignored (known: bg, for, h, w, x, y)"),
                   E("widgets[0].frames[6].w", "must be a whole number"),
                   E("widgets[0].frames[6].bg", kColorMessage)})),
    rowName);

// The result refers into screen, so the caller has to keep that screen in a variable. A wrong
// index makes at() throw and a widget of another kind makes std::get throw, which ends the test
// instead of reading something else.
const Screen::TextWidget& textAt(const Screen& screen, size_t index) {
    return std::get<Screen::TextWidget>(screen.widgets.at(index));
}

// Only a missing screen fails here. Findings that still leave a screen are not looked at, and
// FixedColourAndDefaults relies on that, since its colorBy without a list draws one.
Screen widgetScreenOf(const std::string& entry) {
    auto result = parseScreen(widgetFile(entry));
    // ASSERT cannot be used in a function that returns a value, so the helper goes on and returns
    // an empty screen, on which textAt then throws.
    EXPECT_TRUE(result.screen) << ::testing::PrintToString(findings(result));
    return result.screen.value_or(Screen{});
}

TEST(ScreenParserText, ReadsEverySettingAndKeepsTheTextAsWritten) {
    const auto screen = widgetScreenOf(
        R"({"type": "text", "x": 10, "y": 50, "w": 200, "text": " {{cpu}}%\n", "size": 24.0,
            "align": "right", "colorBy": "{{online}}", "color": [{"at": 80, "color": "down"},
            {"at": 20, "color": "up"}, {"at": 50, "color": "accent"}, {"at": 50, "color": "bg"},
            {"is": "  High\t", "color": "#FF0000"}]})");
    const auto& widget = textAt(screen, 0);
    EXPECT_EQ(widget.x, 10);
    EXPECT_EQ(widget.y, 50);
    EXPECT_EQ(widget.width, 200);
    EXPECT_EQ(widget.height, 27);
    // The outer space and line break are kept, although a text of nothing else would count as
    // missing.
    EXPECT_EQ(widget.text, " {{cpu}}%\n");
    EXPECT_EQ(widget.fontSize, 24);
    EXPECT_EQ(widget.alignment, Screen::Alignment::right);
    // The list goes into rule, while the plain color keeps its default.
    EXPECT_EQ(widget.color, 0xF2F4F6u);
    ASSERT_TRUE(widget.rule);
    EXPECT_EQ(widget.rule->by, "{{online}}");
    // Stops are sorted by "at": 80, 20, 50, 50 becomes 20, 50, 50, 80. The two at 50 keep their
    // order from the file, accent before bg.
    EXPECT_EQ(widget.rule->stops,
              (std::vector<Screen::ColorStop>{
                  {20, 0x3FBF6F}, {50, 0xFFB020}, {50, 0x0A0B0C}, {80, 0xE5484D}}));
    // Words are trimmed and put in lower case when read, so "  High\t" is held as "high".
    EXPECT_EQ(widget.rule->matches, (std::vector<Screen::ColorRule::Match>{{"high", 0xFF0000}}));
}

// A fixed color leaves nothing to choose from, so colorBy builds no rule. The width stays unset
// instead of getting a number, and the height of 16 matches the line of a 14 px caption.
TEST(ScreenParserText, FixedColourAndDefaults) {
    auto screen =
        widgetScreenOf(R"({"type": "text", "x": 0, "y": 40, "text": "a", "colorBy": "{{cpu}}",
                               "color": "up"})");
    EXPECT_EQ(textAt(screen, 0).color, 0x3FBF6Fu);
    EXPECT_FALSE(textAt(screen, 0).rule);
    EXPECT_FALSE(textAt(screen, 0).width);
    EXPECT_EQ(textAt(screen, 0).height, 16);
    EXPECT_EQ(textAt(screen, 0).alignment, Screen::Alignment::left);
}

// The height and the caption flag describe the card to read; the other members are what must come
// out. captionRect is not compared when caption is false.
struct CardLayout {
    int h;
    bool caption;
    int valueSize;
    Screen::Rect captionRect;  // y, width, height in place of y, w, h
    Screen::Rect valueRect;
};

TEST(ScreenParserCard, LaysOutCaptionBesideOrStacked) {
    // caption width at 14 px of "CPU" plus 12 decides the beside layout.
    const int cw = MontserratMetrics::width("CPU", 14) + 12;
    // When stacked, the value is placed from the bottom edge. At h 69 it starts at 40 + 69 - 14 -
    // 27 = 68, 2 px under the caption, which ends at 50 + 16 = 66. At h 80 the value grows to size
    // 34 with a 38 px line and starts at 40 + 80 - 14 - 38 = 68 again, so both heights are the
    // smallest that keep this gap.
    const CardLayout cases[] = {
        // beside: caption centred on the left, value after it
        {60,
         true,
         24,
         {12, 40 + (60 - 16) / 2, cw - 12, 16},
         {12 + cw, 40 + (60 - 27) / 2, 176 - cw, 27}},
        // stacked from 69
        {69, true, 24, {12, 50, 176, 16}, {12, 40 + 69 - 14 - 27, 176, 27}},
        // size 34 from a height of 80
        {80, true, 34, {12, 50, 176, 16}, {12, 40 + 80 - 14 - 38, 176, 38}},
        // no caption: stacked
        {60, false, 24, {}, {12, 40 + 60 - 14 - 27, 176, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        const std::string caption = c.caption ? R"("caption": "CPU", )" : "";
        const auto screen = widgetScreenOf(
            R"({"type": "card", "x": 0, "y": 40, "w": 200, "h": )" + std::to_string(c.h) + ", " +
            caption + R"("value": "{{cpu}}", "color": "up", "align": "center"})");
        // A card becomes a box, a caption if it has one, and a value, in that order. The count is
        // one higher than these parts, and as they are read from index 0 on, the additional widget
        // sits behind them.
        ASSERT_EQ(screen.widgets.size(), (c.caption ? 3u : 2u) + 1u);
        const auto& frame = std::get<Screen::BoxWidget>(screen.widgets[0]);
        EXPECT_EQ(frame.rect, (Screen::Rect{0, 40, 200, c.h}));
        // The entry gives none of the next four settings, so these are the card's defaults.
        EXPECT_EQ(frame.background, 0x15171Au);
        EXPECT_EQ(frame.border, 0x2A2E34u);
        EXPECT_EQ(frame.borderWidth, 1);
        EXPECT_EQ(frame.radius, 8);
        EXPECT_TRUE(frame.frames.empty());
        if (c.caption) {
            const auto& line = textAt(screen, 1);
            EXPECT_EQ(line.text, "CPU");
            EXPECT_EQ(line.fontSize, 14);
            // The entry's color applies to the value alone; the caption keeps its own default.
            EXPECT_EQ(line.color, 0x6B747Eu);
            EXPECT_EQ((Screen::Rect{line.x, line.y, *line.width, line.height}), c.captionRect);
        }
        const auto& value = textAt(screen, c.caption ? 2 : 1);
        EXPECT_EQ(value.fontSize, c.valueSize);
        EXPECT_EQ(value.color, 0x3FBF6Fu);
        EXPECT_EQ(value.alignment, Screen::Alignment::center);
        EXPECT_EQ((Screen::Rect{value.x, value.y, *value.width, value.height}), c.valueRect);
    }
}

// A text widget without "align" starts at the left, a card's value does not. Index 1 is the value
// because this card has no caption.
TEST(ScreenParserCard, ValueAlignsRightUnlessTold) {
    const auto screen =
        widgetScreenOf(R"({"type": "card", "x": 0, "y": 40, "w": 200, "h": 60, "value": "1"})");
    EXPECT_EQ(textAt(screen, 1).alignment, Screen::Alignment::right);
}

// The first frame gives only its time and so repeats the box; the second changes y, h and bg but
// keeps x 5 and w 100. Frames come back with a full rectangle and color, so code that draws them
// need not look these up in the box. The borderWidth of 0 and radius of 160 lie on the limits of
// their ranges and must be accepted.
TEST(ScreenParserBox, FramesTakeTheBoxValuesTheyLeaveOut) {
    const auto screen = widgetScreenOf(
        R"({"type": "box", "x": 5, "y": 40, "w": 100, "h": 40, "bg": "accent", "border": "#010203",
            "borderWidth": 0, "radius": 160,
            "frames": [{"for": 0.5}, {"for": 1.5, "y": 96, "h": 4, "bg": "up"}]})");
    const auto& widget = std::get<Screen::BoxWidget>(screen.widgets[0]);
    EXPECT_EQ(widget.rect, (Screen::Rect{5, 40, 100, 40}));
    EXPECT_EQ(widget.background, 0xFFB020u);
    EXPECT_EQ(widget.border, 0x010203u);
    EXPECT_EQ(widget.borderWidth, 0);
    EXPECT_EQ(widget.radius, 160);
    EXPECT_EQ(widget.frames, (std::vector<Screen::BoxFrame>{{0.5, {5, 40, 100, 40}, 0xFFB020},
                                                            {1.5, {5, 96, 100, 4}, 0x3FBF6F}}));
}

}  // namespace
}  // namespace tarn
