/*
 * Checks the screen document in memory: which files are refused and in what order, what becomes of
 * keys it has no member for, and how a widget's fields, visibility and action are read and
 * changed. Most tests put JSON together with withWidgets or inline, turn it into a document with
 * read, and compare its members. Equality of documents and widgets leaves out ids and key order,
 * so wherever order matters the tests look at keys() or the serialized text instead.
 */
#include <gtest/gtest.h>

#include "editor/screen_document.h"

namespace tarn {
namespace {

using Kind = ScreenDocument::Kind;
using Tracks = ScreenDocument::GridSpec::Tracks;

// Two cells side by side, so [0, 0] and [1, 0] are the places a test's widgets can take.
constexpr std::string_view kGrid = R"("grid": {"cols": 2, "rows": 1})";

// The comma is added only when there is a grid. With both arguments empty the result is
// {"widgets": []}, still valid JSON, which is how a test gets a file without a grid.
std::string withWidgets(std::string_view widgets, std::string_view grid = kGrid) {
    return "{" + std::string(grid) + (grid.empty() ? "" : ", ") + R"("widgets": [)" +
           std::string(widgets) + "]}";
}

// A failed parse is recorded with the error and the input, but the test goes on, so an empty
// document is returned instead of dereferencing a result that holds an error.
ScreenDocument read(std::string_view bytes) {
    auto document = ScreenDocument::parse(bytes);
    EXPECT_TRUE(document) << (document ? "" : document.error().text()) << "\n" << bytes;
    return document ? *document : ScreenDocument{};
}

// Several rows carry two faults at once and expect only the one that is checked first; that is
// what pins the order down. Within one widget, being a box is told before having frames, and so is
// being placed by x/y. Moving a check changes which message a user sees for such a file.
TEST(ScreenDocumentModel, RefusesInCheckingOrder) {
    struct Row {
        std::string bytes;
        // Empty when the problem belongs to the file as a whole, such as broken JSON or no grid.
        std::string path;
        std::string message;
    };
    const std::string noGrid = "The file has no \"grid\", and the editor places widgets by cell.";
    const std::string isBox = "is a box; the editor edits cards, buttons, bars, sparklines and text";
    const std::string textByXY = R"({"type": "text", "x": 0, "y": 40, "text": "a"})";
    const Row rows[] = {
        // The screen reader's first error comes before every check of the editor.
        {withWidgets(R"({"type": "box", "at": [0, 0]}, {"type": "card", "at": [1, 0], "caption": "A", "value": "1", "color": "nope"})"),
         "widgets[1].color",
         "has an error: must be \"#RRGGBB\" or a design color: accent, accent-fill, bg, border, "
         "down, surface, surface-alt, text, text-dim, text-mute, up"},
        {"nope", "", "not valid JSON: expected null at line 1, column 1"},
        {withWidgets(R"({"type": "card", "at": [0, 0, 1], "caption": "A", "value": "1"})"),
         "widgets[0].at",
         "has an error: must be [column, row] or [column, row, column span, row span], counted from 0"},
        // Then the grid, before any widget.
        {withWidgets(R"({"type": "box", "x": 0, "y": 40, "w": 10, "h": 10})", ""), "", noGrid},
        // Then the widgets in order, each through its checks in order.
        {withWidgets(textByXY + R"(, {"type": "box", "at": [0, 0]})"), "widgets[0]", "is placed by x/y"},
        {withWidgets(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1"}, {"type": "box", "at": [1, 0], "frames": []})"),
         "widgets[1]", isBox},
        {withWidgets(R"({"type": "text", "x": 0, "y": 40, "text": "a", "frames": []})"), "widgets[0]",
         "is placed by x/y"},
        {withWidgets(R"({"type": "text", "at": [1, 0], "text": "a", "frames": []})"), "widgets[0]",
         "has frames"},
    };
    for (const Row& row : rows) {
        // The result is optional, so a file that is wrongly accepted compares unequal here too.
        EXPECT_EQ(ScreenDocument::editorProblem(row.bytes), (ScreenNotEditable{row.path, row.message}))
            << row.bytes;
    }
    // With a path, text() puts one space between path and message; with an empty path the message
    // stands alone, without a leading space.
    EXPECT_EQ((ScreenNotEditable{"widgets[1].at", "does not read"}).text(), "widgets[1].at does not read");
    EXPECT_EQ((ScreenNotEditable{"", "is not a JSON object"}).text(), "is not a JSON object");
}

// Keys without a member of their own go into the extra of the object they stood in, in file order
// and not sorted: "zeta" stays before "alpha". Keys that do have a member, such as "title" or
// "cols", are taken out, so they cannot turn up twice when the document is written.
TEST(ScreenDocumentModel, KeepsWhatItDoesNotModelInFileOrder) {
    const auto document = read(R"({
      "zeta": 1, "title": "T", "alpha": [true, null],
      "header": {"note": "n", "title": "H", "detail": "D", "badge": {"a": 1}},
      "grid": {"z": 0, "cols": [2, 1], "rows": 3, "gap": 4, "area": {"x": 0, "y": 40, "w": 480, "h": 240}, "a": 0},
      "background": "surface",
      "sources": {"b": {"builtin": "cpu"}, "a": {"builtin": "battery"}},
      "widgets": [{"value": "{{a}}", "type": "bar", "extra": {"k": [1.5]}, "at": [0, 0, 1, 2]}],
      "middle": "m"
    })");
    EXPECT_EQ(document.extra.keys(), (std::vector<std::string>{"zeta", "alpha", "middle"}));
    EXPECT_EQ(document.title, "T");
    ASSERT_TRUE(document.header);
    EXPECT_EQ(document.header->title, "H");
    EXPECT_EQ(document.header->detail, "D");
    EXPECT_EQ(document.header->extra.keys(), (std::vector<std::string>{"note", "badge"}));
    EXPECT_EQ(document.grid.columns, Tracks::ofWeights({2, 1}));
    EXPECT_EQ(document.grid.rows, Tracks::ofCount(3));
    EXPECT_EQ(document.grid.gapPixels(), 4);
    // The area is held as plain JSON, so its own keys keep their order as well.
    EXPECT_EQ(document.grid.area->objectValue()->keys(), (std::vector<std::string>{"x", "y", "w", "h"}));
    EXPECT_EQ(document.grid.extra.keys(), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(document.background, JSONValue("surface"));
    // Sources keep the order of the file, here "b" before "a".
    EXPECT_EQ(document.sources.keys(), (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(document.widgets.size(), 1u);
    EXPECT_EQ(document.widgets[0].kind, Kind::bar);
    EXPECT_EQ(document.widgets[0].at, (GridCell{0, 0, 1, 2}));
    // "type" and "at" have become kind and at, so fields holds only the rest, whether the editor
    // knows the key or not.
    EXPECT_EQ(document.widgets[0].fields.keys(), (std::vector<std::string>{"value", "extra"}));
    EXPECT_EQ(*document.widgets[0].fields.value("extra"), JSONValue(JSONObject{{"k", JSONArray{1.5}}}));
}

TEST(ScreenDocumentModel, ReadsTracksAndGaps) {
    struct TrackRow {
        std::optional<JSONValue> value;
        Tracks tracks;
    };
    // A whole number is a count and an array is a list of weights. A missing value, 2.5 and "3"
    // are neither and fall back to one track. Inside an array only the entries that are not whole
    // numbers are dropped, so [2, "x", 1.5, 1] leaves the weights 2 and 1, and an empty array
    // stays an empty list instead of falling back.
    const TrackRow tracks[] = {
        {std::nullopt, Tracks::ofCount(1)},
        {JSONValue(3), Tracks::ofCount(3)},
        {JSONValue(2.5), Tracks::ofCount(1)},
        {JSONValue("3"), Tracks::ofCount(1)},
        {JSONValue(JSONArray{2, "x", 1.5, 1}), Tracks::ofWeights({2, 1})},
        {JSONValue(JSONArray{}), Tracks::ofWeights({})},
    };
    for (const auto& row : tracks) {
        // Tracks::from takes a pointer, and null stands for a key the file does not have.
        EXPECT_EQ(Tracks::from(row.value ? &*row.value : nullptr), row.tracks)
            << (row.value ? row.value->serialized() : "none");
    }
    // Both give two tracks, yet they must stay different: a count is written as a number and
    // weights as an array, so treating them as equal would hide a change of form.
    EXPECT_NE(Tracks::ofCount(2), Tracks::ofWeights({1, 1}));
    EXPECT_EQ(Tracks::ofWeights({2, 1}).jsonValue(), JSONValue(JSONArray{2, 1}));

    // Without a "gap" key the gap is 8. A pair such as [4, 8] has no single number to give, so
    // gapPixels() returns nothing rather than picking one of the two.
    EXPECT_EQ(read(withWidgets("")).grid.gapPixels(), 8);
    EXPECT_EQ(read(withWidgets("", R"("grid": {"cols": 2, "rows": 1, "gap": 4})")).grid.gapPixels(), 4);
    EXPECT_EQ(read(withWidgets("", R"("grid": {"cols": 2, "rows": 1, "gap": [4, 8]})")).grid.gapPixels(),
              std::nullopt);
}

TEST(ScreenDocumentModel, EqualityIgnoresIdsAndKeyOrder) {
    const std::string file = withWidgets(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1"})");
    const auto first = read(file);
    const auto second = read(file);
    // Each read hands out new ids, so comparing ids would make two reads of the same file differ.
    EXPECT_NE(first.widgets[0].id, second.widgets[0].id);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, read(withWidgets(R"({"value": "1", "at": [0, 0], "caption": "A", "type": "card"})")));
    EXPECT_NE(first, read(withWidgets(R"({"type": "card", "at": [1, 0], "caption": "A", "value": "1"})")));

    // A header given as plain text is short for an object with only that title. Once a detail is
    // added the two are no longer the same.
    const auto text = read(R"({"header": "A", "grid": {"cols": 2, "rows": 1}, "widgets": []})");
    const auto object = read(R"({"header": {"title": "A"}, "grid": {"cols": 2, "rows": 1}, "widgets": []})");
    EXPECT_EQ(text.header, object.header);
    EXPECT_EQ(text, object);
    EXPECT_NE(text, read(R"({"header": {"title": "A", "detail": "B"}, "grid": {"cols": 2, "rows": 1}, "widgets": []})"));
}

TEST(ScreenDocumentModel, SetsWidgetFields) {
    auto widget = ScreenDocument::Widget::newFields(Kind::text, GridCell{});
    widget.fields.setValue("color", JSONValue("up"));
    widget.setString("caption", "C");
    // The widget started with a "text" field, so setting it replaces the value in its old place,
    // ahead of "color"; "caption" was new and went to the end.
    widget.setString("text", "New");
    EXPECT_EQ(widget.fields.keys(), (std::vector<std::string>{"text", "color", "caption"}));
    // An empty string and no value both remove the key, and removing a key that is not there
    // changes nothing. The color is then replaced in place.
    widget.setString("caption", "");
    widget.setString("missing", std::nullopt);
    widget.setColor("#FF0000");
    EXPECT_EQ(JSONValue(widget.fields).serialized(), R"({ "text": "New", "color": "#FF0000" })");
    widget.setColor(std::nullopt);
    EXPECT_EQ(widget.fields.keys(), (std::vector<std::string>{"text"}));

    widget.fields.setValue("align", JSONValue("center"));
    EXPECT_EQ(widget.alignment(), CustomScreen::Alignment::center);
    // A word that names no alignment reads as none, while the field itself keeps what the file
    // said.
    widget.fields.setValue("align", JSONValue("middle"));
    EXPECT_EQ(widget.alignment(), std::nullopt);
}

// The flag in Visibility is true for "hidden" and false for "visible". When both keys hold text,
// "visible" wins; a "visible" that is not text, such as 1 or true, is passed over, so "hidden"
// still counts if it is there.
TEST(ScreenDocumentModel, ReadsAndSetsVisibility) {
    using Visibility = ScreenDocument::Widget::Visibility;
    struct Row {
        JSONObject fields;
        std::optional<Visibility> visibility;
    };
    const Row rows[] = {
        {{}, std::nullopt},
        {{{"hidden", "{{a}}"}}, Visibility{true, "{{a}}"}},
        {{{"hidden", "{{a}}"}, {"visible", "{{b}}"}}, Visibility{false, "{{b}}"}},
        {{{"visible", 1}, {"hidden", "{{a}}"}}, Visibility{true, "{{a}}"}},
        {{{"visible", true}}, std::nullopt},
    };
    for (const Row& row : rows) {
        ScreenDocument::Widget widget;
        widget.fields = row.fields;
        EXPECT_EQ(widget.visibility(), row.visibility) << JSONValue(row.fields).serialized();
    }

    ScreenDocument::Widget widget;
    // Starts with both keys set, to show that setVisibility leaves at most one of them. Setting
    // one removes the other, since a leftover "visible" would win over a new "hidden" when read
    // back. An empty expression removes both.
    widget.fields = JSONObject{{"visible", "{{a}}"}, {"text", "T"}, {"hidden", "{{b}}"}};
    widget.setVisibility(true, "{{c}}");
    EXPECT_EQ(JSONValue(widget.fields).serialized(), R"({ "text": "T", "hidden": "{{c}}" })");
    widget.setVisibility(false, "{{d}}");
    EXPECT_EQ(JSONValue(widget.fields).serialized(), R"({ "text": "T", "visible": "{{d}}" })");
    widget.setVisibility(false, "");
    EXPECT_EQ(JSONValue(widget.fields).serialized(), R"({ "text": "T" })");
}

// The optional key names a source to show. Cards, bars and sparklines put it into their value, so
// "cpu" becomes {{cpu}}, while buttons and text ignore it. Without a key a card starts at 0, a bar
// at 50, and a sparkline asks for {{values}}.
TEST(ScreenDocumentModel, StartsEachKindWithItsFields) {
    struct Row {
        Kind kind;
        std::optional<std::string> key;
        std::string_view fields;
    };
    const Row rows[] = {
        {Kind::card, std::nullopt, R"({ "caption": "CAPTION", "value": "0" })"},
        {Kind::card, "cpu", R"({ "caption": "CAPTION", "value": "{{cpu}}" })"},
        {Kind::button, "cpu",
         R"({ "label": "Button", "action": { "kind": "showScreen", "screen": "home" } })"},
        {Kind::bar, std::nullopt, R"({ "value": "50" })"},
        {Kind::bar, "cpu", R"({ "value": "{{cpu}}" })"},
        {Kind::sparkline, std::nullopt, R"({ "value": "{{values}}" })"},
        {Kind::sparkline, "load", R"({ "value": "{{load}}" })"},
        {Kind::text, "cpu", R"({ "text": "Text" })"},
    };
    for (const Row& row : rows) {
        const auto widget = ScreenDocument::Widget::newFields(row.kind, GridCell{1, 2, 1, 1}, row.key);
        EXPECT_EQ(widget.kind, row.kind);
        EXPECT_EQ(widget.at, (GridCell{1, 2, 1, 1}));
        EXPECT_EQ(JSONValue(widget.fields).serialized(), row.fields) << rawValue(row.kind);
    }
    const auto a = ScreenDocument::Widget::newFields(Kind::text, GridCell{});
    const auto b = ScreenDocument::Widget::newFields(Kind::text, GridCell{});
    // Two new widgets are equal in content but must not share an id, since the editor's calls pick
    // a widget by its id.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a, b);
    // The action a new button starts with has to read back as a real action, not merely as JSON of
    // the right shape.
    EXPECT_EQ(ScreenDocument::Widget::newFields(Kind::button, GridCell{}).action(),
              MacroAction::showScreen("home"));
}

// No action, an action that is not an object, and a keystroke whose key name is unknown all read
// as none instead of failing, so the button itself can still be opened.
TEST(ScreenDocumentModel, ReadsAButtonsAction) {
    struct Row {
        std::optional<JSONValue> action;
        std::optional<MacroAction> read;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {JSONValue("home"), std::nullopt},
        {JSONValue(JSONObject{{"kind", "keystroke"}, {"key", "nokey"}}), std::nullopt},
        {JSONValue(JSONObject{{"kind", "keystroke"}, {"key", "K"}, {"modifiers", JSONArray{"cmd"}}}),
         MacroAction::keystroke(KeyChord{14, HIDModifiers::command()})},
        {JSONValue(JSONObject{{"kind", "media"}, {"usage", 205}}), MacroAction::media(MediaKey::playPause)},
    };
    for (const Row& row : rows) {
        ScreenDocument::Widget widget;
        widget.kind = Kind::button;
        if (row.action) widget.fields.setValue("action", *row.action);
        EXPECT_EQ(widget.action(), row.read) << (row.action ? row.action->serialized() : "none");
    }
}

}  // namespace
}  // namespace tarn
