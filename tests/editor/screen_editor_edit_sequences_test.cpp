/*
 * Runs several edits in a row on one model and compares the whole saved file byte for byte, which
 * catches faults that show only in combination, such as a wrong widget order or a source left out.
 * Each test opens a file through the fixture, edits widgets by id, and ends with saved(). An edit
 * that is refused must leave no trace in that text.
 */
#include <gtest/gtest.h>

#include "editor/editor_model_fixture.h"

namespace tarn {
namespace {

using Kind = ScreenDocument::Kind;
using Selection = ScreenEditorModel::Selection;
using EditSequences = EditorModelFixture;

// Scripted edits as the views would make them, each ending with the file text saved.

TEST_F(EditSequences, AddCopyMoveColourAndGrowTheGrid) {
    open(R"({"title": "Demo", "grid": {"cols": 2, "rows": 2},
        "sources": {"cpu": {"builtin": "cpu"}},
        "widgets": [{"type": "card", "at": [0, 0], "caption": "CPU", "value": "{{cpu}}"}]})");
    const UUID cardID = idAt(0);
    // The new sparkline takes {{cpu}} as its value, from the source the screen already has.
    const auto sparkline = model->addWidget(Kind::sparkline, {1, 0, 1, 1});
    ASSERT_TRUE(sparkline);
    // The copy lands in [0, 1], as both cells of the first row are taken. It is made before the
    // color is set, so it stays without one.
    ASSERT_TRUE(model->duplicateSelection(cardID));
    // The grid still has rows 0 and 1 only, so row 2 is refused; [1, 1] is free.
    EXPECT_FALSE(model->moveWidget(*sparkline, 1, 2));
    EXPECT_TRUE(model->moveWidget(*sparkline, 1, 1));
    model->setColor(cardID, "accent", "Change Color", "color");
    // No value returned means the new size was accepted.
    EXPECT_EQ(model->setGridSize(2, 3), std::nullopt);

    EXPECT_EQ(saved(), R"({
  "title": "Demo",
  "grid": { "cols": 2, "rows": 3 },
  "sources": {
    "cpu": { "builtin": "cpu" }
  },
  "widgets": [
    { "type": "card", "at": [0, 0], "caption": "CPU", "value": "{{cpu}}", "color": "accent" },
    { "type": "sparkline", "at": [1, 1], "value": "{{cpu}}" },
    { "type": "card", "at": [0, 1], "caption": "CPU", "value": "{{cpu}}" }
  ]
}
)");
}

TEST_F(EditSequences, ASparklineAndAPickedSourceOnAnEmptyScreen) {
    // The file name matters here: the push source below is named WeatherStation after it, without
    // the space and the ending.
    open(R"({"title": "Weather", "grid": {"cols": [2, 1], "rows": 1}, "widgets": []})",
         "Weather Station.json");
    // With no source to show, adding a sparkline also adds a push source called "values", and it
    // stays after the sparkline is pointed elsewhere.
    const auto sparkline = model->addWidget(Kind::sparkline, {0, 0, 1, 1});
    ASSERT_TRUE(sparkline);
    const auto name = model->addSource(
        *JSONValue::parse(R"({"url": "https://example.com/w", "field": "main.temp", "every": 600})")
             ->objectValue(),
        "Temp\u00e9rature");
    ASSERT_EQ(name, "temperature");
    // Typing arrives as one edit per change. All three carry the key "value", so they form a
    // single undo step.
    for (const char* typed : {"{{t", "{{temp", "{{temperature}}"}) {
        model->updateWidget(*sparkline, "Change Value", "value",
                            [&](ScreenDocument::Widget& w) { w.setString("value", typed); });
    }
    ASSERT_TRUE(model->addWidget(Kind::text, {1, 0, 1, 1}));
    model->updatePage("Change Title", "title", [](ScreenDocument& d) { d.title = "Outside"; });
    undo->undo();  // the title
    undo->undo();  // the text
    // Two undos took back the title and the text widget, which leaves the typing on top.
    EXPECT_EQ(undo->undoActionName(), "Change Value");

    EXPECT_EQ(saved(), R"({
  "title": "Weather",
  "grid": { "cols": [2, 1], "rows": 1 },
  "sources": {
    "values":      { "push": "WeatherStation.values" },
    "temperature": { "url": "https://example.com/w", "field": "main.temp", "every": 600 }
  },
  "widgets": [
    { "type": "sparkline", "at": [0, 0], "value": "{{temperature}}" }
  ]
}
)");
}

TEST_F(EditSequences, SwapResizeAndDelete) {
    open(R"({"grid": {"cols": 3, "rows": 2}, "widgets": [
        {"type": "text", "at": [0, 0], "text": "One"},
        {"type": "text", "at": [1, 0], "text": "Two"},
        {"type": "bar", "at": [2, 0], "value": "50"}]})");
    const UUID one = idAt(0);
    const UUID bar = idAt(2);
    // The target cell is taken by the second widget, so the two swap cells: "Two" is now at [0,
    // 0].
    EXPECT_TRUE(model->moveWidget(one, 1, 0));
    EXPECT_TRUE(model->resizeWidget(bar, 1, 2));
    // From [1, 0], two columns would reach into [2, 0], where the bar is.
    EXPECT_FALSE(model->resizeWidget(one, 2, 1));
    EXPECT_EQ(model->refusal(), "Those cells are not free.");
    // The swap changed cells but not the order in the list, so index 1 is still "Two".
    model->setSelection(Selection::widget(idAt(1)));
    model->deleteWidget(idAt(1));
    EXPECT_EQ(model->selection(), Selection::page());
    // Growing downwards works, as [1, 1] is free.
    EXPECT_TRUE(model->resizeWidget(one, 1, 2));

    EXPECT_EQ(saved(), R"({
  "grid": { "cols": 3, "rows": 2 },
  "widgets": [
    { "type": "text", "at": [1, 0, 1, 2], "text": "One" },
    { "type": "bar", "at": [2, 0, 1, 2], "value": "50" }
  ]
}
)");
}

}  // namespace
}  // namespace tarn
