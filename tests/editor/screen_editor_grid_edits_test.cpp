/*
 * Checks edits that place, move, resize, copy and delete widgets on a screen's grid, along with
 * grid resizing and the rectangles a preview needs. Tests build a screen as JSON text, open it
 * through the fixture, call the model, and then look at the resulting document, selection, undo
 * name or refusal sentence. Where an edit must be refused, a snapshot taken just before the call
 * is compared afterwards, so a refusal that changed something would show. Widgets are addressed by
 * position in the document's list and turned into ids with `idAt`.
 */
#include <gtest/gtest.h>

#include "editor/editor_model_fixture.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

using Kind = ScreenDocument::Kind;
using Selection = ScreenEditorModel::Selection;
using GridEdits = EditorModelFixture;

// A screen of the given grid whose widgets are the given JSON entries.
std::string screen(std::string_view grid, std::string_view widgets, std::string_view extra = "") {
    // `extra` lands directly between the title and the grid, so it must bring its own trailing
    // comma, as in `"header": "Head", `. An empty `widgets` gives a valid empty list.
    return std::string(R"({"title": "Demo", )") + std::string(extra) + R"("grid": )" +
           std::string(grid) + R"(, "widgets": [)" + std::string(widgets) + "]}";
}

// `at` is JSON text, either `[column, row]` or `[column, row, columns, rows]`. An empty caption
// leaves the key out altogether instead of writing an empty string, which the naming test below
// relies on. The caption is inserted without escaping.
std::string cardAt(std::string_view at, std::string_view caption = "C") {
    std::string entry = R"({"type": "card", "at": )" + std::string(at);
    if (!caption.empty()) entry += R"(, "caption": ")" + std::string(caption) + "\"";
    return entry + R"(, "value": "1"})";
}

TEST_F(GridEdits, FirstFreePlaceGoesRowByRowFromTheTopLeft) {
    struct Case {
        const char* widgets;
        int columnSpan;
        int rowSpan;
        std::optional<GridCell> place;
    };
    // The card fills columns 0 and 1 of the top row. A 1 x 1 place is then found at column 2,
    // while a 2 x 1 place has only one cell left in that row and drops to row 1. A 2 x 2 place
    // would need the top row at columns 0-1 or 1-2, and both include a taken cell. A span of 0, or
    // of 4 in three columns, never has a place.
    const Case cases[] = {
        {"", 1, 1, GridCell{0, 0, 1, 1}},
        {R"({"type": "card", "at": [0, 0, 2, 1], "value": "1"})", 1, 1, GridCell{2, 0, 1, 1}},
        {R"({"type": "card", "at": [0, 0, 2, 1], "value": "1"})", 2, 2, std::nullopt},
        {R"({"type": "card", "at": [0, 0, 2, 1], "value": "1"})", 2, 1, GridCell{0, 1, 2, 1}},
        {"", 0, 1, std::nullopt},
        {"", 4, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        open(screen(R"({"cols": 3, "rows": 2})", c.widgets));
        EXPECT_EQ(model->firstFreePlace(c.columnSpan, c.rowSpan), c.place)
            << c.widgets << " " << c.columnSpan << "x" << c.rowSpan;
    }
}

TEST_F(GridEdits, CellTestsAndTheWidgetCoveringACell) {
    // The big card covers columns 0 and 1 of both rows, the second lies on top of its lower right
    // cell, and the third takes the top right. Only column 2, row 1 stays free.
    open(screen(R"({"cols": 3, "rows": 2})",
                cardAt("[0, 0, 2, 2]", "Big") + ", " + cardAt("[1, 1]", "Over") + ", " + cardAt("[2, 0]")));
    const UUID big = idAt(0);
    // This place is partly covered by widgets and still fits: the test is about the grid's bounds
    // alone.
    EXPECT_TRUE(model->fitsInGrid({1, 1, 2, 1}));
    // One reaches past the right edge (2 + 2 = 4 of 3 columns), one starts at a negative column,
    // and one has no width.
    for (GridCell outside : {GridCell{2, 1, 2, 1}, GridCell{-1, 0, 1, 1}, GridCell{0, 0, 0, 1}})
        EXPECT_FALSE(model->fitsInGrid(outside)) << outside.column << "," << outside.row;
    EXPECT_TRUE(model->cellsAreFree({2, 1, 1, 1}));
    EXPECT_FALSE(model->cellsAreFree({0, 0, 1, 1}));
    // The second argument lists widgets to look through, which lets a widget's own cells count as
    // free. Leaving out the big card frees its corner, but not the cell where the second card also
    // lies.
    EXPECT_TRUE(model->cellsAreFree({0, 0, 1, 1}, {big}));
    EXPECT_FALSE(model->cellsAreFree({1, 1, 1, 1}, {big}));
    // Bounds still count when widgets are ignored: two columns from column 2 leave the grid.
    EXPECT_FALSE(model->cellsAreFree({2, 1, 2, 1}, {big}));
    // Of two overlapping widgets the later one in the list wins.
    EXPECT_EQ(model->widgetCovering({1, 1, 1, 1})->id, idAt(1));
    EXPECT_EQ(model->widgetCovering({0, 0, 1, 1})->id, big);
    EXPECT_EQ(model->widgetCovering({2, 1, 1, 1}), nullptr);
    EXPECT_EQ(model->widgetIndex(idAt(2)), 2u);
    EXPECT_EQ(model->widgetIndex(UUID::random()), std::nullopt);
}

TEST_F(GridEdits, AddPlacesTheKindSelectsItAndRefusesTakenCells) {
    open(screen(R"({"cols": 3, "rows": 2})", cardAt("[0, 0]")));
    const auto id = model->addWidget(Kind::button, {1, 0, 2, 1});
    ASSERT_TRUE(id);
    EXPECT_EQ(model->selection(), Selection::widget(*id));
    EXPECT_EQ(undo->undoActionName(), "Add Button");
    EXPECT_EQ(model->widget(*id)->at, (GridCell{1, 0, 2, 1}));

    // In order: the card that was there from the start, the button just added (it covers column 2
    // of row 0), and a place that runs past the right edge. The last one gets the same sentence
    // although its only cell inside the grid is free.
    for (GridCell taken : {GridCell{0, 0, 1, 1}, GridCell{2, 0, 1, 2}, GridCell{2, 1, 2, 1}}) {
        const auto before = snapshot();
        EXPECT_EQ(model->addWidget(Kind::text, taken), std::nullopt);
        EXPECT_EQ(model->refusal(), "That cell is taken.");
        expectUnchanged(before);
    }
}

TEST_F(GridEdits, DuplicateCopiesFieldsToTheFirstFreePlace) {
    open(screen(R"({"cols": 2, "rows": 2})",
                R"({"type": "card", "at": [0, 0], "value": "1", "caption": "A", "note": "kept"})"));
    const auto copy = model->duplicateSelection(idAt(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(model->selection(), Selection::widget(*copy));
    EXPECT_EQ(undo->undoActionName(), "Duplicate Card");
    // The original holds column 0 of row 0, so the next cell in the same row is the first free
    // one.
    EXPECT_EQ(widgetAt(1).at, (GridCell{1, 0, 1, 1}));
    // Only the field names are compared, with `note` among them. The id below must differ, since
    // selection and edits find a widget by its id.
    EXPECT_EQ(widgetAt(1).fields.keys(), widgetAt(0).fields.keys());
    EXPECT_NE(widgetAt(1).id, widgetAt(0).id);
}

TEST_F(GridEdits, ACopyOfAWholeGridWidgetIsRefused) {
    // The card covers all four cells, so no second place of its size can exist.
    open(screen(R"({"cols": 2, "rows": 2})", cardAt("[0, 0, 2, 2]")));
    const auto before = snapshot();
    EXPECT_EQ(model->duplicateSelection(idAt(0)), std::nullopt);
    EXPECT_EQ(model->refusal(), "There is no free place for a copy.");
    expectUnchanged(before);
}

TEST_F(GridEdits, MovesAndSwaps) {
    struct Case {
        const char* name;
        std::string grid;
        std::string widgets;
        // Index into the widget list, which keeps its order through a swap: `after[i]` belongs to
        // the same widget before and after.
        size_t moving;
        int column;
        int row;
        std::string refusal;               // empty: accepted, or silent when `after` is empty
        std::vector<GridCell> after;       // every widget's cells after the move
    };
    // Together these fill a 4 x 1 row: a card two columns wide, then two narrow ones at columns 2
    // and 3.
    const std::string wideAndTwo = R"({"type": "card", "at": [0, 0, 2, 1], "value": "1"}, )" +
                                   cardAt("[2, 0]") + ", " + cardAt("[3, 0]");
    // A swap needs both widgets to fit where the other was. The wide card at column 2 would cover
    // both narrow ones, so there is no single partner. The narrow card from column 3 fits at
    // column 0, but the wide one would then reach from column 3 to column 5 in a grid of four. Two
    // cards of equal width change places without trouble.
    const Case cases[] = {
        {"to a free cell", R"({"cols": 2, "rows": 2})", cardAt("[0, 0]") + ", " + cardAt("[1, 0]"), 0, 0,
         1, "", {{0, 1, 1, 1}, {1, 0, 1, 1}}},
        {"a 1 x 1 swap", R"({"cols": 2, "rows": 2})", cardAt("[0, 0]") + ", " + cardAt("[1, 0]"), 0, 1, 0,
         "", {{1, 0, 1, 1}, {0, 0, 1, 1}}},
        {"onto its own place", R"({"cols": 2, "rows": 2})", cardAt("[0, 0]"), 0, 0, 0, "", {}},
        {"past the grid", R"({"cols": 2, "rows": 2})", cardAt("[0, 0, 2, 1]"), 0, 1, 0,
         "It does not fit there.", {}},
        {"the wide one onto a narrow one", R"({"cols": 4, "rows": 1})", wideAndTwo, 0, 2, 0,
         "They do not fit in each other's place.", {}},
        {"a narrow one onto the wide one", R"({"cols": 4, "rows": 1})", wideAndTwo, 2, 0, 0,
         "They do not fit in each other's place.", {}},
        {"a wide swap", R"({"cols": 4, "rows": 1})",
         R"({"type": "card", "at": [0, 0, 2, 1], "value": "1"}, {"type": "card", "at": [2, 0, 2, 1], "value": "2"})",
         0, 2, 0, "", {{2, 0, 2, 1}, {0, 0, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps a "Move Card" step of an earlier case from satisfying
        // the name check.
        undo = std::make_shared<UndoManager>();
        open(screen(c.grid, c.widgets));
        // An old sentence is planted to tell three outcomes apart: an accepted move clears it, a
        // refused one replaces it, and a move onto the widget's own place leaves it standing.
        model->refuse("Earlier.");
        const auto before = snapshot();
        // Asking first changes nothing, whatever the answer.
        const auto asked = model->movedDocument(idAt(c.moving), c.column, c.row);
        expectUnchanged(before);
        EXPECT_EQ(model->refusal(), "Earlier.");
        // The question and the move itself must agree, so a caller can ask `movedDocument` for a
        // possible target and rely on `moveWidget` giving the same answer.
        EXPECT_EQ(static_cast<bool>(asked), !c.after.empty());

        const bool moved = model->moveWidget(idAt(c.moving), c.column, c.row);
        EXPECT_EQ(moved, !c.after.empty());
        if (moved) {
            EXPECT_EQ(undo->undoActionName(), "Move Card");
            EXPECT_EQ(model->refusal(), std::nullopt);
            // Moving does not select the moved widget, unlike adding or duplicating.
            EXPECT_EQ(model->selection(), Selection::page());
            for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(widgetAt(i).at, c.after[i]) << i;
        } else {
            EXPECT_EQ(model->refusal(), c.refusal.empty() ? "Earlier." : c.refusal);
            expectUnchanged(before);
        }
    }
}

TEST_F(GridEdits, ResizeNeedsFreeCells) {
    open(screen(R"({"cols": 3, "rows": 2})", cardAt("[0, 0]") + ", " + cardAt("[2, 0]")));
    // Asking for the size the widget already has reports no change.
    EXPECT_FALSE(model->resizeWidget(idAt(0), 1, 1));
    EXPECT_TRUE(model->resizeWidget(idAt(0), 2, 2));
    EXPECT_EQ(undo->undoActionName(), "Change Size");
    EXPECT_EQ(widgetAt(0).at, (GridCell{0, 0, 2, 2}));
    // From the 2 x 2 size just set, three columns would run into the card at column 2, zero
    // columns is no size, and three rows exceed the grid's two. All three share one sentence.
    for (auto [columns, rows] : {std::pair{3, 1}, std::pair{0, 1}, std::pair{2, 3}}) {
        const auto before = snapshot();
        EXPECT_FALSE(model->resizeWidget(idAt(0), columns, rows)) << columns << "x" << rows;
        EXPECT_EQ(model->refusal(), "Those cells are not free.");
        expectUnchanged(before);
    }
}

TEST_F(GridEdits, DeletingTheSelectedWidgetSelectsThePage) {
    open(screen(R"({"cols": 3, "rows": 1})", cardAt("[0, 0]") + ", " + cardAt("[1, 0]") + ", " +
                                                  R"({"type": "text", "at": [2, 0], "text": "T"})"));
    // The id is kept because positions shift: once the middle card is gone, `idAt(1)` means the
    // text widget that used to be third.
    const UUID kept = idAt(0);
    model->setSelection(Selection::widget(kept));
    model->deleteWidget(idAt(1));
    EXPECT_EQ(undo->undoActionName(), "Delete Card");
    // Deleting some other widget leaves the selection alone; only losing the selected one falls
    // back to the page.
    EXPECT_EQ(model->selection(), Selection::widget(kept));
    model->setSelection(Selection::widget(idAt(1)));
    model->deleteWidget(idAt(1));
    EXPECT_EQ(undo->undoActionName(), "Delete Text");
    EXPECT_EQ(model->selection(), Selection::page());
    EXPECT_EQ(document().widgets.size(), 1u);
    // An unknown id is ignored without an error.
    model->deleteWidget(UUID::random());
    EXPECT_EQ(document().widgets.size(), 1u);
}

TEST_F(GridEdits, AGridShrinkThatCutsOffAWidgetNamesIt) {
    struct Case {
        std::string widget;
        std::string sentence;
    };
    // Shrinking from four columns to three cuts off column index 3. The line break in the first
    // caption turns into a space, and the long text is shortened to "Load average of the last". A
    // card without a caption is named by its place, counted from 1, so index 3 reads "column 4".
    // The last widget covers columns 2 and 3, and losing just one of them is enough to block the
    // change.
    const Case cases[] = {
        {cardAt("[3, 0]", "Load\naverage of the last fifteen minutes"),
         "Move or delete \u201CLoad average of the last\u201D first."},
        {cardAt("[3, 0]", ""), "Move or delete the card in column 4, row 1 first."},
        {R"({"type": "button", "at": [3, 0], "label": "Go", "action": {"kind": "showScreen", "screen": "home"}})",
         "Move or delete \u201CGo\u201D first."},
        {R"({"type": "text", "at": [2, 0, 2, 1], "text": "Wide"})",
         "Move or delete \u201CWide\u201D first."},
    };
    for (const Case& c : cases) {
        open(screen(R"({"cols": 4, "rows": 1})", c.widget));
        const auto before = snapshot();
        // The sentence comes back as the return value and is also kept as the refusal; no value
        // means the size was accepted.
        EXPECT_EQ(model->setGridSize(3, 1), c.sentence);
        EXPECT_EQ(model->refusal(), c.sentence);
        expectUnchanged(before);
    }
}

TEST_F(GridEdits, GridSizeIsClampedAndKeepsWeightsOfTracksWhoseCountStays) {
    struct Case {
        int columns;
        int rows;
        const char* grid;  // as written afterwards
    };
    // The grid starts with column weights [1, 2, 1] and row weights [3, 1]. Asking for 0 columns
    // gives 1 and asking for 9 gives 6, while -1 rows gives 1. An axis whose count stays the same
    // keeps its list, as the two rows do in the first case; an axis whose count changes is written
    // as a plain number and loses its weights.
    const Case cases[] = {
        {0, 2, R"("grid": { "cols": 1, "rows": [3, 1], "gap": 4 })"},
        {9, 2, R"("grid": { "cols": 6, "rows": [3, 1], "gap": 4 })"},
        {3, 4, R"("grid": { "cols": [1, 2, 1], "rows": 4, "gap": 4 })"},
        {2, -1, R"("grid": { "cols": 2, "rows": 1, "gap": 4 })"},
    };
    for (const Case& c : cases) {
        open(screen(R"({"cols": [1, 2, 1], "rows": [3, 1], "gap": 4})", ""));
        EXPECT_EQ(model->setGridSize(c.columns, c.rows), std::nullopt);
        EXPECT_EQ(undo->undoActionName(), "Change Grid");
        EXPECT_NE(document().jsonText().find(c.grid), std::string::npos)
            << c.columns << "x" << c.rows << "\n" << document().jsonText();
    }
}

TEST_F(GridEdits, SparklinesWithoutSourcesShareOnePushedValuesSource) {
    struct Case {
        std::string fileName;
        std::string push;
    };
    // The push name comes from the file name without its extension. Spaces, brackets and accented
    // letters are dropped, so "My Screen (2)" becomes "MyScreen2". If nothing remains, "screen" is
    // used, and 50 letters are cut to 40.
    const Case cases[] = {
        {"demo.json", "demo.values"},
        {"My Screen (2).json", "MyScreen2.values"},
        {"\u00e9t\u00e9.json", "t.values"},
        {"\u00e9.json", "screen.values"},
        {std::string(50, 'x') + ".json", std::string(40, 'x') + ".values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        open(screen(R"({"cols": 2, "rows": 1})", ""), c.fileName);
        ASSERT_TRUE(model->addWidget(Kind::sparkline, {0, 0, 1, 1}));
        ASSERT_TRUE(model->addWidget(Kind::sparkline, {1, 0, 1, 1}));
        EXPECT_EQ(undo->undoActionName(), "Add Sparkline");
        // Two sparklines were added, yet one source exists: the first add creates it and the
        // second finds it there.
        EXPECT_EQ(document().sources, JSONObject({{"values", JSONObject{{"push", c.push}}}}));
        for (size_t i : {0u, 1u}) EXPECT_EQ(*widgetAt(i).fields.value("value"), JSONValue("{{values}}"));
    }
}

TEST_F(GridEdits, ASparklineReadsTheFirstSourceThereIs) {
    open(screen(R"({"cols": 2, "rows": 1})", cardAt("[0, 0]", "Up"),
                R"("sources": {"up": {"shell": "uptime"}, "cpu": {"builtin": "cpu"}}, )"));
    ASSERT_TRUE(model->addWidget(Kind::sparkline, {1, 0, 1, 1}));
    // Document order decides, so `up` is taken ahead of `cpu`, and no pushed source is added
    // beside them.
    EXPECT_EQ(*widgetAt(1).fields.value("value"), JSONValue("{{up}}"));
    EXPECT_EQ(document().sources.keys(), (std::vector<std::string>{"up", "cpu"}));
}

TEST_F(GridEdits, AnAddPastTheDeviceNodeLimitIsRefusedWithTheReadersMessage) {
    // A page at the limit: buttons stacked on one cell, two nodes each.
    std::string widgets;
    for (int i = 0; i < 54; ++i) {
        if (i > 0) widgets += ", ";
        widgets += R"({"type": "button", "at": [0, 0], "label": "B", "action": {"kind": "showScreen", "screen": "home"}})";
    }
    open(screen(R"({"cols": 2, "rows": 1})", widgets));
    // 54 buttons of two nodes each make 108. Confirming the count first shows that the refusals
    // below come from one more button, which would make 110.
    ASSERT_EQ(model->lastNodeCount(), 108);
    const auto before = snapshot();
    EXPECT_EQ(model->addWidget(Kind::button, {1, 0, 1, 1}), std::nullopt);
    const std::string refusal = model->refusal().value_or("");
    EXPECT_TRUE(refusal.starts_with("That would not fit on the device: too many for the device: "))
        << refusal;
    EXPECT_TRUE(refusal.ends_with(").")) << refusal;
    expectUnchanged(before);
    // The same copy is refused the same way.
    EXPECT_EQ(model->duplicateSelection(idAt(0)), std::nullopt);
    // Column 1 is free, so the copy does have a place. The refusal can only come from the node
    // count.
    EXPECT_EQ(model->refusal(), refusal);
    expectUnchanged(before);
}

TEST_F(GridEdits, WidgetRectIsNoneForCellsPastTheGrid) {
    open(screen(R"({"cols": 3, "rows": 2, "gap": [4, 6]})", cardAt("[1, 0, 2, 1]")));
    ASSERT_TRUE(model->screen());
    const auto previewGrid = model->grid();
    EXPECT_EQ(previewGrid, model->screen()->grid);
    const auto rect = model->widgetRect(widgetAt(0));
    ASSERT_TRUE(rect);
    // The card spans tracks 1 and 2. Its width runs from the start of the first to the end of the
    // second, so the gap between them is part of it.
    const auto columns = previewGrid->columnTracks();
    EXPECT_EQ(rect->x, previewGrid->area.x + columns[1].origin);
    EXPECT_EQ(rect->w, columns[2].origin + columns[2].length - columns[1].origin);

    // A document with an error has no preview: the grid comes from the
    // document alone, and a widget reaching past it has no rectangle.
    ScreenDocument broken = document();
    // Two columns from column 2 need four, and the grid has three. The commit still goes through;
    // only the preview is lost.
    broken.widgets[0].at = {2, 0, 2, 1};
    model->commit(broken, "Edit");
    ASSERT_FALSE(model->screen());
    ScreenGrid expected;
    // A plain count of 3 stands for three tracks of equal weight.
    expected.columns = {1, 1, 1};
    expected.rows = {1, 1};
    expected.gap = {4, 6};
    expected.area = {8, 36, 464, 250};
    EXPECT_EQ(model->grid(), expected);
    EXPECT_EQ(model->widgetRect(widgetAt(0)), std::nullopt);
}

TEST_F(GridEdits, TheFallbackGridReadsGapsAndHeader) {
    struct Case {
        const char* gap;  // none: no "gap"
        ScreenGrid::Gap expected;
    };
    // One number serves both directions, whether bare or alone in a list. In a list, entries that
    // are not whole numbers are skipped and the first two left are used: "a", 5, 2.5, 7 gives 5
    // and 7. With no whole number at all, the gap is 8 both ways.
    const Case cases[] = {
        {nullptr, {8, 8}},           {"12", {12, 12}},        {"[3]", {3, 3}},
        {R"(["a", 5, 2.5, 7])", {5, 7}}, {R"(["a"])", {8, 8}}, {"2.5", {8, 8}},
        {R"("wide")", {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap ? c.gap : "no gap");
        open(screen(R"({"cols": 2, "rows": [1, 3]})", cardAt("[0, 0]"), R"("header": "Head", )"));
        // The odd gap is put into a copy of a document that opened properly, and committed
        // together with an error, so that the grid has to come from the document.
        ScreenDocument next = document();
        if (c.gap) next.grid.gap = *JSONValue::parse(c.gap);
        next.widgets[0].at = {5, 0, 1, 1};  // an error: no preview
        model->commit(next, "Edit");
        ASSERT_FALSE(model->screen());
        const auto grid = model->grid();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->gap, c.expected);
        EXPECT_EQ(grid->rows, (std::vector<int>{1, 3}));
        // Without a header, the test above expects top 36 and height 250. Here the header takes 26
        // from the top: 36 + 26 = 62 and 250 - 26 = 224, so the bottom edge stays at 286.
        EXPECT_EQ(grid->area, (ScreenRect{8, 62, 464, 224}));
    }
}

}  // namespace
}  // namespace tarn
