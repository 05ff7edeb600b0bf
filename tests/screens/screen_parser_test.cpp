/*
 * Feeds whole screen files as text to the parser and checks the exact findings, then the screen,
 * sources and placements that come back. The table tests share one path: a row holds a complete
 * file, often built around a fragment, expectRow parses it and compares the findings in order, and
 * a screen must be present unless a finding is an error. The plain tests after them look at parsed
 * values and call a few helpers directly. The tests need no order.
 */
#include "screens/screen_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screens/screen_file_rows.h"

namespace tarn {
namespace {

using namespace testing_rows;
using ::testing::ElementsAre;
using Screen = CustomScreen;

const std::string kTypeList = "text, box, card, bar, button, sprite or sparkline";

// A file with these sources and one text widget that reads `text`.
std::string sourcesFile(const std::string& sources, const std::string& text = "") {
    // Both arguments are spliced in as raw JSON, so text must not hold a bare quote or backslash.
    // With text left empty there is no widget, and each source that is kept then gives an unused
    // warning; the source rows count on that.
    std::string widgets =
        text.empty() ? "[]" : R"([{"type": "text", "x": 0, "y": 40, "text": ")" + text + R"("}])";
    return R"({"sources": )" + sources + R"(, "widgets": )" + widgets + "}";
}

std::string manyTexts(int count) {
    std::string widgets;
    for (int i = 0; i < count; ++i) {
        if (i > 0) widgets += ", ";
        widgets += R"({"type": "text", "x": 0, "y": 40, "text": "a"})";
    }
    return R"({"widgets": [)" + widgets + "]}";
}

// Each Row becomes a test of its own, named by rowName, which turns characters other than letters
// and digits into _. Names in one suite must still differ after that, since gtest refuses
// duplicates.
class DocumentRows : public ::testing::TestWithParam<Row> {};
TEST_P(DocumentRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, DocumentRows,
    ::testing::Values(
        Row{"empty array", "[]", {E("", "the file must hold a JSON object with \"widgets\"")}},
        Row{"bare text",
            R"("widgets")",
            {E("", "not valid JSON: the top level must be an object or an array")}},
        Row{"broken JSON",
            "{\n  \"widgets\": [}",
            {E("", "not valid JSON: expected a value at line 2, column 15")}},
        Row{"empty file", "", {E("", "not valid JSON: unexpected end at line 1, column 1")}},
        Row{"empty object", "{}", {E("widgets", "is missing")}},
        Row{"only widgets", R"({"widgets": []})", {}},
        Row{"unknown top-level key",
            R"({"widgets": [], "color": "up"})",
            {W("color",
               "is not a setting here and is ignored (known: background, grid, header, sources, "
               "title, widgets)")}},
        Row{"widgets not an array", R"({"widgets": {}})", {E("widgets", "must be an array")}},
        Row{"entry not an object",
            R"({"widgets": [3, {"type": "text", "x": 0, "y": 40, "text": "a"}]})",
            {E("widgets[0]", "must be an object")}},
        Row{"background number",
            R"({"background": 12, "widgets": []})",
            {E("background", "must be text in quotes"), E("background", kColorMessage)}},
        Row{"background of five digits",
            R"({"background": "#12ab3", "widgets": []})",
            {E("background", kColorMessage)}},
        Row{"background hex any case", R"({"background": "#12ab3F", "widgets": []})", {}},
        Row{"background name any case", R"({"background": "ACCENT", "widgets": []})", {}},
        Row{"header of spaces",
            R"({"header": "  ", "widgets": []})",
            {E("header", "is empty; leave it out for a page without one")}},
        Row{"header object without title",
            R"({"header": {"detail": "x"}, "widgets": []})",
            {E("header.title", "is missing or empty")}},
        Row{"header title not text",
            R"({"header": {"title": 5}, "widgets": []})",
            {E("header.title", "must be text in quotes")}},
        Row{"header of another form",
            R"({"header": 5, "widgets": []})",
            {E("header", "must be text, or { \"title\": \u2026, \"detail\": \u2026 }")}},
        Row{"header object with unknown key",
            R"({"header": {"title": "A", "detail": "", "icon": 1}, "widgets": []})",
            {W("header.icon", "is not a setting here and is ignored (known: detail, title)")}},
        Row{"header reading a missing source",
            R"({"header": {"title": "A", "detail": "{{host}}"}, "widgets": []})",
            {E("header.detail", "{{host}} is not a source in this file")}},
        Row{"title not text",
            R"({"title": 3, "widgets": []})",
            {E("title", "must be text in quotes")}},
        Row{"node limit passes at 108", manyTexts(108), {}},
        Row{"node limit",
            manyTexts(109),
            {E("widgets",
               "too many for the device: 109 nodes, the limit is 108 (text and box count 1, a "
               "button up to 3)")}},
        Row{"field a battery lacks",
            sourcesFile(R"({"bat": {"builtin": "battery"}})", "{{bat.level}} {{bat.charging}}"),
            {E("sources.bat", "{{bat.level}}: battery has no \"level\"; it has charging")}},
        Row{"field a cpu lacks",
            sourcesFile(R"({"c": {"builtin": "cpu"}})", "{{c.x}}"),
            {E("sources.c", "{{c.x}}: cpu has no \"x\"")}},
        Row{"unused source",
            sourcesFile(R"({"b": {"shell": "x"}, "a": {"shell": "x"}})"),
            {W("sources.a", unusedMessage()), W("sources.b", unusedMessage())}}),
    rowName);

// No widget reads these sources, which makes the unused warning a sign of how far a source got. A
// refused source, such as one with no kind, a bad name or an ftp URL, gives only its errors. A
// source with one bad option, such as every 0 or decimals 7, gives the error and the warning, so
// it was kept and the checks went on.
class SourceRows : public ::testing::TestWithParam<Row> {};
TEST_P(SourceRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// The order of findings is the parser's own. With push, the file lists every, field, headers, but
// the findings come as field, headers, every; three kinds are named shell, push, builtin though
// the file starts with builtin. Being no whole number is told apart from being out of range, so
// 2.5 and 7 fail with different texts. A setting that belongs to another kind only warns. The
// scheme of a URL may be in capitals. A NUL is refused in a command: read as a C string, it would
// end at echo benign.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, SourceRows,
    ::testing::Values(
        Row{"no sources key", R"({"widgets": []})", {}},
        Row{"sources not an object",
            sourcesFile("3"),
            {E("sources", "must be an object of named sources")}},
        Row{"name with a space",
            sourcesFile(R"({"my cpu": {"shell": "x"}})"),
            {E("sources.my cpu",
               "a source name may use letters, digits, _ . and -, starting with a letter or _")}},
        Row{"name with a leading digit",
            sourcesFile(R"({"1st": {"shell": "x"}})"),
            {E("sources.1st",
               "a source name may use letters, digits, _ . and -, starting with a letter or _")}},
        Row{"accepted names",
            sourcesFile(
                R"({"_x": {"shell": "x"}, "a.b": {"shell": "x"}, "cpu-2": {"shell": "x"}})"),
            {W("sources._x", unusedMessage()), W("sources.a.b", unusedMessage()),
             W("sources.cpu-2", unusedMessage())}},
        Row{"source not an object",
            sourcesFile(R"({"a": 5})"),
            {E("sources.a", "must be an object")}},
        Row{"unknown key",
            sourcesFile(R"({"a": {"shell": "x", "timeout": 3}})"),
            {W("sources.a.timeout",
               "is not a setting here and is ignored (known: builtin, decimals, every, expires, "
               "field, headers, push, shell, url)"),
             W("sources.a", unusedMessage())}},
        Row{"two kinds",
            sourcesFile(R"({"a": {"url": "https://x.org", "shell": "x"}})"),
            {E("sources.a", "has \"shell\" and \"url\"; a source is one of them")}},
        Row{"three kinds",
            sourcesFile(R"({"a": {"builtin": "cpu", "push": "p", "shell": "x"}})"),
            {E("sources.a",
               "has \"shell\" and \"push\" and \"builtin\"; a source is one of them")}},
        Row{"no kind",
            sourcesFile(R"({"a": {"every": 5}})"),
            {E("sources.a",
               "needs \"shell\" (a command), \"url\", \"push\" (a name for `tarn set`), or "
               "\"builtin\" (battery, cpu, memory, disk, time, date, uptime, host)")}},
        Row{"unknown built-in",
            sourcesFile(R"({"a": {"builtin": "gpu"}})"),
            {E("sources.a.builtin",
               "\"gpu\" is not a built-in value; use battery, cpu, memory, disk, time, date, "
               "uptime, host")}},
        Row{"built-in not text",
            sourcesFile(R"({"a": {"builtin": 1}})"),
            {E("sources.a.builtin", "must be text in quotes")}},
        Row{"built-in with url keys",
            sourcesFile(R"({"a": {"builtin": "cpu", "headers": {}, "field": "x"}})"),
            {W("sources.a.field", "does not apply to a \"builtin\" source"),
             W("sources.a.headers", "does not apply to a \"builtin\" source"),
             W("sources.a", unusedMessage())}},
        Row{"every below 1 on a shell source",
            sourcesFile(R"({"a": {"shell": "x", "every": 0}})"),
            {E("sources.a.every", "must be at least 1 second"), W("sources.a", unusedMessage())}},
        Row{"every not a number",
            sourcesFile(R"({"a": {"shell": "x", "every": "5"}})"),
            {E("sources.a.every", "must be a number"), W("sources.a", unusedMessage())}},
        Row{"decimals 7",
            sourcesFile(R"({"a": {"shell": "x", "decimals": 7}})"),
            {E("sources.a.decimals", "must be between 0 and 6"), W("sources.a", unusedMessage())}},
        Row{"decimals -1",
            sourcesFile(R"({"a": {"shell": "x", "decimals": -1}})"),
            {E("sources.a.decimals", "must be between 0 and 6"), W("sources.a", unusedMessage())}},
        Row{"decimals 2.5",
            sourcesFile(R"({"a": {"shell": "x", "decimals": 2.5}})"),
            {E("sources.a.decimals", "must be a whole number"), W("sources.a", unusedMessage())}},
        Row{"push with fetch keys",
            sourcesFile(R"({"a": {"push": "p", "every": 5, "field": "x", "headers": {}}})"),
            {W("sources.a.field", "does not apply to a \"push\" source: nothing is fetched"),
             W("sources.a.headers", "does not apply to a \"push\" source: nothing is fetched"),
             W("sources.a.every", "does not apply to a \"push\" source: nothing is fetched"),
             W("sources.a", unusedMessage())}},
        Row{"push name with a space",
            sourcesFile(R"({"a": {"push": "build status"}})"),
            {E("sources.a.push",
               "must be the name values are pushed under with `tarn set <name> <value>`: up to 64 "
               "letters, digits, _ . and -")}},
        Row{"push name not text",
            sourcesFile(R"({"a": {"push": 1}})"),
            {E("sources.a.push", "must be text in quotes"),
             E("sources.a.push",
               "must be the name values are pushed under with `tarn set <name> <value>`: up to 64 "
               "letters, digits, _ . and -")}},
        Row{"push expiry below 1",
            sourcesFile(R"({"a": {"push": "p", "expires": 0.5}})"),
            {E("sources.a.expires", "must be at least 1 second"), W("sources.a", unusedMessage())}},
        Row{"expiry on a shell source",
            sourcesFile(R"({"a": {"shell": "x", "expires": 5}})"),
            {W("sources.a.expires", "only applies to a \"push\" source"),
             W("sources.a", unusedMessage())}},
        Row{"url keys on a shell source",
            sourcesFile(R"({"a": {"shell": "x", "field": "v", "headers": {}}})"),
            {W("sources.a.field", "only applies to a \"url\" source"),
             W("sources.a.headers", "only applies to a \"url\" source"),
             W("sources.a", unusedMessage())}},
        Row{"blank command",
            sourcesFile(R"({"a": {"shell": "   "}})"),
            {E("sources.a.shell", "must be a command line")}},
        Row{"command not text",
            sourcesFile(R"({"a": {"shell": ["ls"]}})"),
            {E("sources.a.shell", "must be text in quotes"),
             E("sources.a.shell", "must be a command line")}},
        Row{"ftp url",
            sourcesFile(R"({"a": {"url": "ftp://example.com/x"}})"),
            {E("sources.a.url", "must be an http or https URL")}},
        Row{"url without host",
            sourcesFile(R"({"a": {"url": "https:///x"}})"),
            {E("sources.a.url", "must be an http or https URL")}},
        Row{"url in capitals",
            sourcesFile(R"({"a": {"url": "HTTPS://example.com/x"}})"),
            {W("sources.a", unusedMessage())}},
        Row{"headers not all text",
            sourcesFile(R"({"a": {"url": "https://example.com", "headers": {"X-Key": 1}}})"),
            {E("sources.a.headers", "must be an object of strings"),
             W("sources.a", unusedMessage())}},
        Row{"NUL in a command",
            sourcesFile(R"({"a": {"shell": "echo benign\u0000touch X"}})"),
            {E("sources.a.shell", "must not hold a NUL character (\\u0000)")}}),
    rowName);

// Headers go out as their bytes stand: only a token names one, and no value
// may start another header or request.
std::string headerFile(const std::string& headers) {
    // The widget reads {{a}}, so no unused warning joins the findings. headers is raw JSON:
    // escapes such as \r in the rows reach the JSON parser as written and become characters only
    // there.
    return sourcesFile(R"({"a": {"url": "https://example.com", "headers": )" + headers + "}}",
                       "{{a}}");
}
const std::string kNotAName = " is not a header name: use letters, digits and !#$%&'*+-.^_`|~";
const std::string kLineBreak =
    "must not hold a line break (CR or LF) or a NUL character (\\u0000)";
const std::string kControl = "must not hold a control character other than tab (\\u00";

class HeaderRows : public ::testing::TestWithParam<Row> {};
TEST_P(HeaderRows, GiveExactlyTheirFindings) {
    expectRow(GetParam());
}
// The first row is the good case: the token signs and the ends of the letter and digit ranges in a
// name, and a tab and a letter beyond ASCII in a value. A bad name is reported on headers, with
// the name quoted; a bad value on the header's own path, such as headers.A. Checking does not stop
// at the first bad value: the last row gives a finding for A and one for B. No row expects {{a}}
// to be a missing source, so a source with bad headers is kept.
INSTANTIATE_TEST_SUITE_P(
    ScreenParser, HeaderRows,
    ::testing::Values(
        Row{"every token character and any other value", headerFile(R"({
            "!#$%&'*+-.^_`|~09AZaz": "x", "X-Token": "a=b c\t\u00e9"})"), {}},
        Row{"name with a space", headerFile(R"({"X A": "1"})"),
            {E("sources.a.headers", "\"X A\"" + kNotAName)}},
        Row{"name with an equals sign", headerFile(R"({"X-A=b": "c"})"),
            {E("sources.a.headers", "\"X-A=b\"" + kNotAName)}},
        Row{"empty name", headerFile(R"({"": "1"})"),
            {E("sources.a.headers", "\"\"" + kNotAName)}},
        Row{"name with a colon", headerFile(R"({"X-A:": "1"})"),
            {E("sources.a.headers", "\"X-A:\"" + kNotAName)}},
        Row{"name beyond ASCII", headerFile(R"({"X-\u00c4": "1"})"),
            {E("sources.a.headers", "\"X-\u00c4\"" + kNotAName)}},
        Row{"value with CR LF",
            headerFile(R"({"A": "1\r\nX-Injected: yes\r\n\r\nGET /smuggled HTTP/1.1"})"),
            {E("sources.a.headers.A", kLineBreak)}},
        Row{"value with LF alone", headerFile(R"({"A": "1\nB: 2"})"),
            {E("sources.a.headers.A", kLineBreak)}},
        Row{"value with CR alone", headerFile(R"({"A": "1\rB: 2"})"),
            {E("sources.a.headers.A", kLineBreak)}},
        Row{"value with NUL", headerFile(R"({"A": "1\u0000B=evil"})"),
            {E("sources.a.headers.A", kLineBreak)}},
        Row{"value with VT", headerFile(R"({"A": "1\u000b2"})"),
            {E("sources.a.headers.A", kControl + "0b)")}},
        Row{"value with FF", headerFile(R"({"A": "\f"})"),
            {E("sources.a.headers.A", kControl + "0c)")}},
        Row{"value with ESC", headerFile(R"({"A": "\u001b[31m"})"),
            {E("sources.a.headers.A", kControl + "1b)")}},
        Row{"value with DEL", headerFile(R"({"A": "x\u007f"})"),
            {E("sources.a.headers.A", kControl + "7f)")}},
        Row{"value with SOH and US", headerFile(R"({"A": "\u0001", "B": "\u001f"})"),
            {E("sources.a.headers.A", kControl + "01)"),
             E("sources.a.headers.B", kControl + "1f)")}}),
    rowName);

TEST(ScreenParser, FileWithOnlyWidgetsTakesItsIdAsTitleAndTheDesignBackground) {
    // The id and the file name are given apart from the text, and the title falls back to the id,
    // not to clock.json. The assert comes first because the lines after it read through the
    // optional.
    const auto result = ScreenParser::parse(R"({"widgets": []})", "clock", "clock.json");
    ASSERT_TRUE(result.screen);
    EXPECT_EQ(result.screen->id, "clock");
    EXPECT_EQ(result.screen->title, "clock");
    EXPECT_EQ(result.screen->background, 0x0A0B0Cu);
    EXPECT_TRUE(result.screen->widgets.empty());
    EXPECT_FALSE(result.screen->grid);
}

TEST(ScreenParser, TitleComesFromTitleThenHeaderThenIdCutTo40Characters) {
    // Round brackets matter: braces would make a string of two characters instead of fifty x.
    const std::string fifty(50, 'x');
    auto screen = parseScreen(R"({"title": ")" + fifty + R"(", "widgets": []})").screen;
    EXPECT_EQ(screen->title, std::string(40, 'x'));
    // An empty title is still a title: it stays empty and does not fall back to the header's Head.
    // Only leaving the key out lets the header supply it, as the next file does.
    screen = parseScreen(R"({"title": "", "header": "Head", "widgets": []})").screen;
    EXPECT_EQ(screen->title, "");
    screen = parseScreen(R"({"header": {"title": "Head", "detail": "d"}, "widgets": []})").screen;
    EXPECT_EQ(screen->title, "Head");
    screen = parseScreen(R"({"background": "#12ab3F", "widgets": []})").screen;
    EXPECT_EQ(screen->background, 0x12AB3Fu);
}

TEST(ScreenParser, HeaderLinesComeFirstWithTheirPlacements) {
    const auto result = parseScreen(R"({"header": {"title": "Stats", "detail": "today"},
                        "widgets": [{"type": "text", "x": 0, "y": 100, "text": "a"}]})");
    ASSERT_TRUE(result.screen);
    // The header becomes two ordinary text widgets placed before those of the file, so 2 + 1 = 3.
    // From then on the file's widgets[0] is at index 2, while placements keep the path it has in
    // the file.
    ASSERT_EQ(result.screen->widgets.size(), 3u);
    const auto& title = std::get<Screen::TextWidget>(result.screen->widgets[0]);
    EXPECT_EQ(title.text, "Stats");
    EXPECT_EQ(title.fontSize, 18);
    EXPECT_EQ(title.x, 12);
    EXPECT_EQ(title.y, 34);
    const auto& detail = std::get<Screen::TextWidget>(result.screen->widgets[1]);
    EXPECT_EQ(detail.alignment, Screen::Alignment::right);
    EXPECT_EQ(detail.color, 0x6B747Eu);
    EXPECT_EQ(detail.width, 200);
    ASSERT_EQ(result.placements.size(), 3u);
    // The title runs from x 12 to the right edge, 480 - 12 = 468 wide. The detail is 200 wide and
    // starts at 268, so it ends at 468, leaving the same 12 on the right; its right alignment puts
    // the text against that edge.
    EXPECT_EQ(result.placements[0].description(), "header.title text \u2192 x 12 y 34 w 468 h 21");
    EXPECT_EQ(result.placements[1].description(),
              "header.detail text \u2192 x 268 y 37 w 200 h 16");
    EXPECT_EQ(result.placements[2].description(), "widgets[0] text \u2192 x 0 y 100 w 480 h 16");
}

TEST(ScreenParser, BrokenFileStillGivesItsIssuesAndPlacements) {
    // bg is no color, so the file has an error and gives no screen. The box still has a size and a
    // position, and its placement comes back all the same; placements are therefore no sign of a
    // valid file.
    const auto result = parseScreen(R"({"widgets": [{"type": "box", "x": 0, "y": 40, "w": 10,
                                        "h": 10, "bg": "nope"}]})");
    EXPECT_FALSE(result.screen);
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.placements[0].type, "box");
}

TEST(ScreenParser, SourcesComeInNameOrderWithTheirIntervals) {
    // The file lists z, d, e, p, w and the result is sorted by key. An interval left out depends
    // on the kind: 300 s for disk, 60 s for a shell command, while every overrides it, as e shows
    // with 30. The shell command keeps its outer spaces, although a command of only spaces is
    // refused.
    const auto result = parseScreen(sourcesFile(
        R"({"z": {"shell": "  uptime  "}, "d": {"builtin": "disk"}, "e": {"builtin": "disk", "every": 30},
            "p": {"push": "build.status", "expires": 60}, "w": {"url": "https://example.com/a",
            "field": "data.amount", "headers": {"X-Key": "k"}, "decimals": 2}})",
        "{{z}}{{d}}{{e}}{{p}}{{w}}"));
    ASSERT_TRUE(result.screen) << ::testing::PrintToString(findings(result));
    const auto& sources = result.screen->sources;
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0], (Screen::DataSource{"d", BuiltinSource::disk, 300, std::nullopt}));
    EXPECT_EQ(sources[1], (Screen::DataSource{"e", BuiltinSource::disk, 30, std::nullopt}));
    EXPECT_EQ(sources[2],
              (Screen::DataSource{"p", Screen::DataSource::Push{"build.status", 60}, 60, {}}));
    EXPECT_EQ(sources[3].key, "w");
    EXPECT_EQ(sources[3].kind, Screen::DataSource::Kind(Screen::DataSource::Url{
                                   "https://example.com/a", "data.amount", {{"X-Key", "k"}}}));
    EXPECT_EQ(sources[3].decimals, 2);
    EXPECT_EQ(sources[4],
              (Screen::DataSource{"z", Screen::DataSource::Shell{"  uptime  "}, 60, {}}));
}

TEST(ScreenParser, UrlSourceWithBadHeadersKeepsNone) {
    // The first case has a value that is not text. The second has a good header K and a bad L with
    // a line feed; K is dropped too, so headers are kept all together or not at all.
    for (const char* headers : {R"({"K": 1})", R"({"K": "1", "L": "2\n"})"}) {
        ScreenParser parser("s.json");
        auto value = JSONValue::parse(R"({"a": {"url": "https://example.com", "headers": )" +
                                      std::string(headers) + "}}");
        // Calls the source step directly, because a full parse returns no screen when a finding is
        // an error and the kept source could not be seen. The pointer leads into value, which has
        // to outlive the call.
        const auto sources = parser.parseSources(&*value);
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_TRUE(std::get<Screen::DataSource::Url>(sources[0].kind).headers.empty()) << headers;
    }
}

// Far more than a page can show; one file cannot ask for unbounded work.
TEST(ScreenParser, AFileHoldsAt256Sources) {
    // Builds count shell sources named s0, s1 and so on, and one text widget that reads them all.
    // A single widget stays clear of the node limit, and reading each key rules out unused
    // warnings, so the source limit is the only thing tested.
    const auto withSources = [](int count) {
        std::string sources;
        std::string reads;
        for (int i = 0; i < count; ++i) {
            const std::string key = "s" + std::to_string(i);
            sources += (i == 0 ? "\"" : ", \"") + key + R"(": {"shell": "echo"})";
            reads += "{{" + key + "}}";
        }
        return parseScreen(sourcesFile("{" + sources + "}", reads));
    };
    const auto most = withSources(256);
    ASSERT_TRUE(most.screen) << ::testing::PrintToString(findings(most));
    EXPECT_EQ(most.screen->sources.size(), 256u);
    // Refused with one finding: the widgets reading them are not at fault.
    const auto over = withSources(257);
    EXPECT_FALSE(over.screen);
    EXPECT_THAT(findings(over),
                ElementsAre(E("sources", "too many sources: 257, the limit is 256 per file")));
}

TEST(ScreenParserHelpers, ColorsNamesAndNumbers) {
    // Names match in any case. A hex color needs exactly six digits after the #: 00ff7 has five,
    // and G is no hex digit.
    EXPECT_EQ(parseScreenColor("Accent"), 0xFFB020u);
    EXPECT_EQ(parseScreenColor("#00ff7F"), 0x00FF7Fu);
    EXPECT_EQ(parseScreenColor("#00ff7"), std::nullopt);
    EXPECT_EQ(parseScreenColor("#00ff7G"), std::nullopt);
    EXPECT_EQ(parseScreenColor("purple"), std::nullopt);
    // A number passes when it is whole, even if held as 24.0, and no further than 99999 from zero
    // on either side. true is refused instead of counting as 1.
    EXPECT_EQ(wholeNumberValue(JSONValue(24.0)), 24);
    EXPECT_EQ(wholeNumberValue(JSONValue(-99999)), -99999);
    EXPECT_EQ(wholeNumberValue(JSONValue(100000)), std::nullopt);
    EXPECT_EQ(wholeNumberValue(JSONValue(2.5)), std::nullopt);
    EXPECT_EQ(wholeNumberValue(JSONValue(true)), std::nullopt);
    EXPECT_EQ(issuePath("", "title"), "title");
    EXPECT_EQ(issuePath("widgets[3]", "color"), "widgets[3].color");
    // Formatters chain with |, and each bad one is reported with the full list. Names are
    // case-sensitive: Upper fails where upper is listed. round 1 passes, so an argument is not
    // taken for part of the name.
    EXPECT_THAT(formatterProblems("{{a | round 1 | Upper}} {{b|pct}}"),
                ElementsAre("\"Upper\" is not a formatter; use short, percent, round, duration, "
                            "upper, lower",
                            "\"pct\" is not a formatter; use short, percent, round, duration, "
                            "upper, lower"));
    // A missing character is listed once for each time it occurs, and the a and b that are present
    // are left out.
    EXPECT_EQ(missingGlyphs("a\u65E5b\u65E5", 14), "\u65E5\u65E5");
    EXPECT_EQ(missingGlyphs("abc", 34), "");
}

}  // namespace
}  // namespace tarn
