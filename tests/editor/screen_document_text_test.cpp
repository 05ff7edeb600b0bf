/*
 * Checks the one layout in which a document is written: the order of keys, where widget lines
 * wrap, how source values line up, and the final newline. readText turns JSON into a document,
 * jsonText writes a whole document and jsonLine a single widget. Expected text is spelled out in
 * full, so a single changed space fails a test. Unset members are left out, but even an empty
 * document gets a grid and a widget list.
 */
#include <gtest/gtest.h>

#include "editor/screen_document.h"
#include "screens/screen_template.h"

namespace tarn {
namespace {

// Serves as input and as expected output, so it has to stay exactly as the writer lays it out. It
// shows the padding after "cpu": that lines up the sources, a button that wraps before its action,
// and unknown keys placed last: "note" in its widget and "version" in the file.
constexpr std::string_view kWorkedExample = R"({
  "title": "System",
  "header": "Mac",
  "grid": { "cols": 2, "rows": [1, 2], "gap": 8 },
  "sources": {
    "cpu":     { "builtin": "cpu", "every": 5 },
    "battery": { "builtin": "battery" }
  },
  "widgets": [
    { "type": "card", "at": [0, 0], "caption": "CPU", "value": "{{cpu}}", "size": 24 },
    { "type": "button", "at": [1, 0, 1, 2], "label": "Lock", "size": 18, "color": "accent",
      "action": { "kind": "keystroke", "key": "q", "modifiers": ["control", "command"] } },
    { "type": "text", "at": [0, 1], "text": "{{battery}}", "align": "center", "note": "x" }
  ],
  "version": 2
}
)";

ScreenDocument readText(std::string_view bytes) {
    auto document = ScreenDocument::parse(bytes);
    EXPECT_TRUE(document) << (document ? "" : document.error().text()) << "\n" << bytes;
    return document ? *document : ScreenDocument{};
}

TEST(ScreenDocumentText, WritesTheWorkedExampleByteForByte) {
    EXPECT_EQ(readText(kWorkedExample).jsonText(), kWorkedExample);
    // The same screen written any other way comes out in the one layout.
    const auto scrambled = readText(
        R"({"version":2,"widgets":[{"value":"{{cpu}}","size":24,"caption":"CPU","at":[0,0],"type":"card"},)"
        R"({"action":{"kind":"keystroke","key":"q","modifiers":["control","command"]},"color":"accent",)"
        R"("size":18,"label":"Lock","type":"button","at":[1,0,1,2]},)"
        R"({"note":"x","align":"center","text":"{{battery}}","type":"text","at":[0,1]}],)"
        R"("sources":{"cpu":{"builtin":"cpu","every":5},"battery":{"builtin":"battery"}},)"
        R"("grid":{"gap":8,"rows":[1,2],"cols":2},"header":{"title":"Mac"},"title":"System"})");
    // The scrambled input has "version" first and the header as an object. The writer moves the
    // unknown key behind the widgets and shortens a header that has only a title to plain text.
    EXPECT_EQ(scrambled.jsonText(), kWorkedExample);
}

// The cell is left at its default, which is written as [0, 0]: spans of one column and one row are
// not spelled out.
ScreenDocument::Widget textWidget(std::string text) {
    ScreenDocument::Widget widget;
    widget.kind = ScreenDocument::Kind::text;
    widget.fields.setValue("text", JSONValue(std::move(text)));
    return widget;
}

// Counts pieces, not bytes, as one piece may take several bytes.
std::string repeated(std::string_view piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// A line may hold 111 characters: 48 + 63 = 111 stays on one line and 48 + 64 = 112 wraps. Length
// is counted in characters as a reader sees them. Counted in bytes, 63 times "é" would already
// take 126 and wrap far too early.
TEST(ScreenDocumentText, WrapsAWidgetLineAfter111Characters) {
    // `    { "type": "text", "at": [0, 0], "text": "` and `" }` take 48 characters.
    struct Row {
        std::string_view character;  // one character as a reader sees it
        size_t count;
        bool wraps;
    };
    const Row rows[] = {
        {"x", 63, false},        {"x", 64, true},
        {"\u00e9", 63, false},   {"\u00e9", 64, true},  // two bytes, one character
        {"e\u0301", 63, false},  {"e\u0301", 64, true},  // a letter and its mark
    };
    for (const Row& row : rows) {
        const std::string text = repeated(row.character, row.count);
        const std::string part = "\"text\": \"" + text + "\" }";
        const std::string line = textWidget(text).jsonLine();
        if (row.wraps) {
            // A wrap falls between two fields: the comma ends the first line with no space after
            // it, and the next line starts with six spaces.
            EXPECT_EQ(line, "    { \"type\": \"text\", \"at\": [0, 0],\n      " + part) << row.count;
        } else {
            EXPECT_EQ(line, "    { \"type\": \"text\", \"at\": [0, 0], " + part) << row.count;
        }
    }
}

// A field is not broken in the middle, so the caption of 120 characters gets a line to itself
// although that line is over the limit. The short fields after it share the next line. "zeta" was
// given first but is written last, being no field of a card.
TEST(ScreenDocumentText, APartLongerThanTheLimitStandsAlone) {
    auto widget = textWidget("short");
    widget.kind = ScreenDocument::Kind::card;
    widget.at = GridCell{0, 1, 2, 1};
    widget.fields = JSONObject{{"zeta", 1}, {"caption", repeated("c", 120)}, {"value", "1"}};
    EXPECT_EQ(widget.jsonLine(),
              "    { \"type\": \"card\", \"at\": [0, 1, 2, 1],\n"
              "      \"caption\": \"" + repeated("c", 120) + "\",\n"
              "      \"value\": \"1\", \"zeta\": 1 }");
}

TEST(ScreenDocumentText, OrdersFieldsByKindThenAscending) {
    ScreenDocument::Widget widget;
    widget.kind = ScreenDocument::Kind::bar;
    widget.fields = JSONObject{{"\u00e9", 1}, {"b", 2}, {"Z", 3}, {"max", 4}, {"value", "5"}};
    // The bar's own fields come first in a fixed order, "value" before "max". The others follow by
    // character code, which puts "Z" before "b" and "é" last.
    EXPECT_EQ(widget.jsonLine(), R"(    { "type": "bar", "at": [0, 0], "value": "5", "max": 4, "Z": 3, "b": 2, "é": 1 })");
}

TEST(ScreenDocumentText, WritesOnlyWhatTheDocumentHas) {
    ScreenDocument document;
    EXPECT_EQ(document.jsonText(), "{\n  \"grid\": { \"cols\": 1, \"rows\": 1 },\n  \"widgets\": []\n}\n");

    document.header = ScreenDocument::Header{"A", "B", JSONObject{{"x", 1}}};
    document.background = JSONValue("bg");
    document.grid.columns = ScreenDocument::GridSpec::Tracks::ofWeights({2, 1});
    document.grid.area = JSONValue(JSONObject{{"x", 0}});
    document.grid.extra = JSONObject{{"note", true}};
    // Values line up by characters, not bytes: "été" has three characters in five bytes, so "a" is
    // followed by three spaces and not five.
    document.sources = JSONObject{{"a", JSONObject{}}, {"\u00e9t\u00e9", nullptr}};
    EXPECT_EQ(document.jsonText(),
              "{\n"
              "  \"header\": { \"title\": \"A\", \"detail\": \"B\", \"x\": 1 },\n"
              "  \"background\": \"bg\",\n"
              "  \"grid\": { \"cols\": [2, 1], \"rows\": 1, \"area\": { \"x\": 0 }, \"note\": true },\n"
              "  \"sources\": {\n"
              "    \"a\":   {},\n"
              "    \"\u00e9t\u00e9\": null\n"
              "  },\n"
              "  \"widgets\": []\n"
              "}\n");
}

// A template need not be stored in the writer's layout, as its own text is not compared. What must
// hold is that the first writing loses nothing and the second changes nothing.
TEST(ScreenDocumentText, EveryTemplateWritesReadsAndWritesTheSameBytes) {
    // The first template is the sample system.json.
    for (const ScreenTemplate& screen : ScreenTemplate::catalog()) {
        const ScreenDocument document = readText(screen.json);
        const std::string text = document.jsonText();
        const ScreenDocument reread = readText(text);
        EXPECT_EQ(reread, document) << screen.id;
        // Equality ignores key order, so only comparing the text shows fields that changed places.
        EXPECT_EQ(reread.jsonText(), text) << screen.id;
    }
}

}  // namespace
}  // namespace tarn
