// Grid geometry, cell tests and the edits that add, copy, move, swap, resize
// and delete widgets or change the grid's size.
#include <algorithm>
#include <limits>
#include <utility>

#include "editor/screen_editor_model.h"
#include "screens/pushed_values.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

using Widget = ScreenDocument::Widget;
using Tracks = ScreenDocument::GridSpec::Tracks;

// Works out where widgets lie on the grid and carries out the edits that place, move, resize or
// remove them. Pixel geometry comes from the parsed screen when it has a grid and from the
// document otherwise, while the tests for free cells read the document alone. Edits run their
// checks first, then change a copy and commit it, so a refused edit leaves the document as it was.
// Adding and duplicating also run the copy through the screen parser to respect the device's
// limits. Pointers to widgets lead into the current document, so what is needed after a commit is
// copied beforehand.
constexpr int kMaxGridTracks = 6;

// Saturates at the ends of int instead of wrapping, so a huge weight or gap keeps its sign.
int clampedInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// A list gives its own weights; a count gives that many equal ones, so 3 becomes 1, 1, 1. A count
// of zero or less still gives one track.
std::vector<int> fallbackWeights(const Tracks& tracks) {
    if (!tracks.count) {
        std::vector<int> weights;
        for (int64_t weight : tracks.weights) weights.push_back(clampedInt(weight));
        return weights;
    }
    return std::vector<int>(static_cast<size_t>(std::max<int64_t>(*tracks.count, 1)), 1);
}

// Column and row gaps of a document whose screen does not parse.
ScreenGrid::Gap fallbackGap(const std::optional<JSONValue>& gap) {
    if (gap) {
        if (const auto whole = gap->intValue()) return {clampedInt(*whole), clampedInt(*whole)};
        if (const JSONArray* list = gap->arrayValue()) {
            std::vector<int64_t> numbers;
            for (const JSONValue& element : *list) {
                if (const auto whole = element.intValue()) numbers.push_back(*whole);
            }
            // The first number is for columns and the last for rows: [4, 12] gives 4 and 12, and
            // [6] gives 6 for both. Elements that are not whole numbers were dropped above.
            if (!numbers.empty()) return {clampedInt(numbers.front()), clampedInt(numbers.back())};
        }
    }
    // Used for a missing gap and for one without a whole number.
    return {8, 8};
}

// Cells overlap only if their ranges meet on both axes. The ranges exclude their end, so
// neighbours are free of each other: column 0 with span 2 ends at 2 and does not touch a widget
// starting in column 2.
bool overlap(const GridCell& a, const GridCell& b) {
    // 64-bit: hand-written cells may sit near the ends of int.
    return int64_t{a.column} < int64_t{b.column} + b.columnSpan &&
           int64_t{b.column} < int64_t{a.column} + a.columnSpan &&
           int64_t{a.row} < int64_t{b.row} + b.rowSpan && int64_t{b.row} < int64_t{a.row} + a.rowSpan;
}

// Column 1 with span 2 ends at 3, so it fits three columns but not two. The sums are 64-bit so
// that extreme cell numbers cannot overflow.
bool fits(const GridCell& cells, int64_t columns, int64_t rows) {
    return cells.columnSpan >= 1 && cells.rowSpan >= 1 && cells.column >= 0 && cells.row >= 0 &&
           int64_t{cells.column} + cells.columnSpan <= columns &&
           int64_t{cells.row} + cells.rowSpan <= rows;
}

// Gives write access to a widget in a working copy. The pointer becomes invalid once the widget
// list grows or loses elements. Callers use the result unchecked, so they must have found the id
// in the document that was copied.
Widget* findWidget(ScreenDocument& document, const UUID& id) {
    for (auto& widget : document.widgets)
        if (widget.id == id) return &widget;
    return nullptr;
}

// The push name of a screen's first "values" source: the file's stem in the
// characters a pushed name may hold.
std::string pushNameFor(const std::filesystem::path& file) {
    std::string stem;
    for (char c : file.stem().string()) {
        // Counts the characters kept, not those read, so dropped characters do not use up the 40.
        if (stem.size() == 40) break;
        if (PushedValues::hasOnlyNameCharacters(std::string_view(&c, 1))) stem += c;
    }
    // A file name with no usable character at all gives "screen.values".
    return (stem.empty() ? std::string("screen") : stem) + ".values";
}

}  // namespace

// Prefers the grid of the parsed screen. When there is none, the tracks and gap are rebuilt from
// the document, so widgets can still be laid out while the screen does not parse.
std::optional<ScreenGrid> ScreenEditorModel::grid() const {
    if (screen_ && screen_->grid) return screen_->grid;
    if (!document_) return std::nullopt;
    ScreenGrid grid;
    grid.columns = fallbackWeights(document_->grid.columns);
    grid.rows = fallbackWeights(document_->grid.rows);
    grid.gap = fallbackGap(document_->grid.gap);
    // The area ends at 286 either way: 62 + 224 with a header, 36 + 250 without.
    const int top = document_->header ? 62 : 36;
    grid.area = {8, top, 464, 286 - top};
    return grid;
}

// Spans from the start of the first track to the end of the last, so gaps inside the widget belong
// to it. Two columns of 100 with origins 0 and 108 give a width of 108 + 100 - 0 = 208.
std::optional<ScreenRect> ScreenEditorModel::widgetRect(const Widget& widget) const {
    const auto grid = this->grid();
    if (!grid) return std::nullopt;
    const auto columns = grid->columnTracks();
    const auto rows = grid->rowTracks();
    const GridCell& at = widget.at;
    // Must come before the lookups below, which index the tracks directly and would read outside
    // them for a cell beyond the grid.
    if (!fits(at, static_cast<int64_t>(columns.size()), static_cast<int64_t>(rows.size())))
        return std::nullopt;
    const auto& firstColumn = columns[static_cast<size_t>(at.column)];
    const auto& lastColumn = columns[static_cast<size_t>(at.column + at.columnSpan - 1)];
    const auto& firstRow = rows[static_cast<size_t>(at.row)];
    const auto& lastRow = rows[static_cast<size_t>(at.row + at.rowSpan - 1)];
    return ScreenRect{grid->area.x + firstColumn.origin, grid->area.y + firstRow.origin,
                      lastColumn.origin + lastColumn.length - firstColumn.origin,
                      lastRow.origin + lastRow.length - firstRow.origin};
}

// The result is null for an unknown id and points into the current document, so it must not be
// kept across a commit.
const Widget* ScreenEditorModel::widget(const UUID& id) const {
    if (!document_) return nullptr;
    for (const auto& widget : document_->widgets)
        if (widget.id == id) return &widget;
    return nullptr;
}

std::optional<size_t> ScreenEditorModel::widgetIndex(const UUID& id) const {
    const Widget* found = widget(id);
    if (!found) return std::nullopt;
    // Valid because widget() returns a pointer into this same vector.
    return static_cast<size_t>(found - document_->widgets.data());
}

// Searches from the end, so where widgets overlap the later one in the file is found.
const Widget* ScreenEditorModel::widgetCovering(const GridCell& cells) const {
    if (!document_) return nullptr;
    const auto& widgets = document_->widgets;
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if (overlap(it->at, cells)) return &*it;
    return nullptr;
}

// Goes by the track counts in the document, not by the parsed screen, so it also works while the
// screen does not parse.
bool ScreenEditorModel::fitsInGrid(const GridCell& cells) const {
    if (!document_) return false;
    return fits(cells, document_->grid.columns.trackCount(), document_->grid.rows.trackCount());
}

// The ids in ignoring let a widget move or grow over cells it already covers. The grid test comes
// first and also covers the case without a document.
bool ScreenEditorModel::cellsAreFree(const GridCell& cells, const std::set<UUID>& ignoring) const {
    if (!fitsInGrid(cells)) return false;
    return std::none_of(document_->widgets.begin(), document_->widgets.end(), [&](const Widget& w) {
        return !ignoring.contains(w.id) && overlap(w.at, cells);
    });
}

// Tries places row by row from the top left. The loop bounds keep each place inside the grid, so
// only overlap is left to test: with three columns and a span of 2, columns 0 and 1 are tried.
std::optional<GridCell> ScreenEditorModel::firstFreePlace(int columnSpan, int rowSpan) const {
    if (!document_ || columnSpan < 1 || rowSpan < 1) return std::nullopt;
    const int64_t columns = document_->grid.columns.trackCount();
    const int64_t rows = document_->grid.rows.trackCount();
    for (int64_t row = 0; row + rowSpan <= rows; ++row) {
        for (int64_t column = 0; column + columnSpan <= columns; ++column) {
            const GridCell place{static_cast<int>(column), static_cast<int>(row), columnSpan, rowSpan};
            if (std::none_of(document_->widgets.begin(), document_->widgets.end(),
                             [&](const Widget& w) { return overlap(w.at, place); }))
                return place;
        }
    }
    return std::nullopt;
}

// Writes the candidate as text and parses it just as a file would be. Only the error about too
// many widgets counts; other issues do not block the edit. The test depends on the wording of the
// parser's message, so the two must change together.
std::optional<std::string> ScreenEditorModel::deviceLimitProblem(const ScreenDocument& candidate) const {
    const auto parsed =
        ScreenParser::parse(candidate.jsonText(), filePath_.stem().string(), fileName());
    for (const ScreenIssue& issue : parsed.issues) {
        if (issue.severity == ScreenIssue::Severity::error && issue.path == "widgets" &&
            issue.message.starts_with("too many for the device"))
            return "That would not fit on the device: " + issue.message + ".";
    }
    return std::nullopt;
}

std::optional<UUID> ScreenEditorModel::addWidget(ScreenDocument::Kind kind, const GridCell& cells) {
    if (!document_) return std::nullopt;
    if (!cellsAreFree(cells)) {
        refuse("That cell is taken.");
        return std::nullopt;
    }
    ScreenDocument next = *document_;
    std::optional<std::string> source;
    // A sparkline needs a value to plot, so it takes the first source. If there is none, a push
    // source is added to the same copy and reaches the document in the same commit, or not at all
    // if the edit is refused.
    if (kind == ScreenDocument::Kind::sparkline) {
        if (next.sources.entries().empty()) {
            next.sources.setValue("values", JSONValue(JSONObject{{"push", pushNameFor(filePath_)}}));
        }
        source = next.sources.entries().front().key;
    }
    Widget added = Widget::newFields(kind, cells, source);
    // Read before the widget is moved into the list; the selection needs it after the commit.
    const UUID id = added.id;
    next.widgets.push_back(std::move(added));
    if (auto problem = deviceLimitProblem(next)) {
        refuse(std::move(*problem));
        return std::nullopt;
    }
    commit(std::move(next), "Add " + std::string(ScreenDocument::kindTitle(kind)));
    setSelection(Selection::widget(id));
    return id;
}

std::optional<UUID> ScreenEditorModel::duplicateSelection(const UUID& id) {
    const Widget* original = widget(id);
    if (!original) return std::nullopt;
    const auto place = firstFreePlace(original->at.columnSpan, original->at.rowSpan);
    if (!place) {
        refuse("There is no free place for a copy.");
        return std::nullopt;
    }
    // Built as a new widget rather than copied whole, so that it gets its own random id. Only kind
    // and fields are taken over, and the place is the first free one of the same size.
    Widget copy;
    copy.kind = original->kind;
    copy.at = *place;
    copy.fields = original->fields;
    const UUID copyID = copy.id;
    const std::string name = "Duplicate " + std::string(ScreenDocument::kindTitle(copy.kind));
    ScreenDocument next = *document_;
    next.widgets.push_back(std::move(copy));
    if (auto problem = deviceLimitProblem(next)) {
        refuse(std::move(*problem));
        return std::nullopt;
    }
    commit(std::move(next), name);
    setSelection(Selection::widget(copyID));
    return copyID;
}

// Builds the document after a move without committing it. A free target gets the widget; otherwise
// the widget lying there swaps places with it. An empty message means there is nothing to do,
// either because the id is unknown or because the position is unchanged, and moveWidget then shows
// nothing.
Result<ScreenDocument, ScreenEditorModel::MoveProblem> ScreenEditorModel::movedDocument(
    const UUID& id, int column, int row, int targetColumnSpan, int targetRowSpan) const {
    const Widget* moving = widget(id);
    if (!moving || (moving->at.column == column && moving->at.row == row))
        return fail(MoveProblem{""});
    const GridCell target{column, row, moving->at.columnSpan, moving->at.rowSpan};
    if (!fitsInGrid(target)) return fail(MoveProblem{"It does not fit there."});

    ScreenDocument next = *document_;
    // The widget's own cells are ignored, so one with span 2 can shift by a single column onto
    // half of its old place.
    if (cellsAreFree(target, {id})) {
        findWidget(next, id)->at = target;
        return next;
    }
    // Looks for the swap partner in the cells given by the caller, which may be smaller or larger
    // than the widget being moved.
    const Widget* other = widgetCovering({column, row, targetColumnSpan, targetRowSpan});
    if (!other || other->id == id) return fail(MoveProblem{"It does not fit there."});

    // The two exchange their top left cells while each keeps its own spans.
    const GridCell otherTarget{moving->at.column, moving->at.row, other->at.columnSpan,
                               other->at.rowSpan};
    const bool thirdInTheWay =
        std::any_of(document_->widgets.begin(), document_->widgets.end(), [&](const Widget& w) {
            return w.id != id && w.id != other->id &&
                   (overlap(w.at, target) || overlap(w.at, otherTarget));
        });
    // Swapping a widget of span 1 in column 0 with one of span 2 in column 1 of the same row
    // fails: the second would cover columns 0 and 1, and the first needs column 1.
    if (!fitsInGrid(otherTarget) || overlap(target, otherTarget) || thirdInTheWay)
        return fail(MoveProblem{"They do not fit in each other's place."});
    findWidget(next, other->id)->at = otherTarget;
    findWidget(next, id)->at = target;
    return next;
}

bool ScreenEditorModel::moveWidget(const UUID& id, int column, int row, int targetColumnSpan,
                                   int targetRowSpan) {
    auto moved = movedDocument(id, column, row, targetColumnSpan, targetRowSpan);
    if (!moved) {
        if (!moved.error().message.empty()) refuse(std::move(moved.error().message));
        return false;
    }
    // The title is read while the widget is still in the current document. A successful move means
    // that the id was found, so the pointer is not null.
    commit(std::move(*moved), "Move " + std::string(ScreenDocument::kindTitle(widget(id)->kind)));
    return true;
}

// An unchanged size returns false without a message. Spans below 1 are refused along with occupied
// cells, since cellsAreFree tests the grid first.
bool ScreenEditorModel::resizeWidget(const UUID& id, int columnSpan, int rowSpan) {
    const Widget* current = widget(id);
    if (!current || (current->at.columnSpan == columnSpan && current->at.rowSpan == rowSpan))
        return false;
    const GridCell resized{current->at.column, current->at.row, columnSpan, rowSpan};
    if (!cellsAreFree(resized, {id})) {
        refuse("Those cells are not free.");
        return false;
    }
    ScreenDocument next = *document_;
    findWidget(next, id)->at = resized;
    commit(std::move(next), "Change Size");
    return true;
}

void ScreenEditorModel::deleteWidget(const UUID& widgetID) {
    // The caller's id may lie in the document this replaces.
    const UUID id = widgetID;
    const Widget* doomed = widget(id);
    if (!doomed) return;
    // Built before the commit because doomed points into the document being replaced.
    const std::string name = "Delete " + std::string(ScreenDocument::kindTitle(doomed->kind));
    ScreenDocument next = *document_;
    // The index comes from the current document and is valid in the copy, whose widgets are still
    // in the same order.
    next.widgets.erase(next.widgets.begin() + static_cast<std::ptrdiff_t>(*widgetIndex(id)));
    commit(std::move(next), name);
    // Another selection is kept; only a selection of the deleted widget falls back to the page.
    if (selection_ == Selection::widget(id)) setSelection(Selection::page());
}

// Returns the refusal as a sentence, or none when the change was made or there is no document.
// Sizes out of range are adjusted, not refused: 0 becomes 1 and 9 becomes 6.
std::optional<std::string> ScreenEditorModel::setGridSize(int columns, int rows) {
    if (!document_) return std::nullopt;
    columns = std::clamp(columns, 1, kMaxGridTracks);
    rows = std::clamp(rows, 1, kMaxGridTracks);
    for (const Widget& w : document_->widgets) {
        // A widget in column 2 with span 2 ends at 4, so three columns are refused. The message
        // names the first such widget in the list, and no widget is moved or cut to fit.
        if (int64_t{w.at.column} + w.at.columnSpan > columns ||
            int64_t{w.at.row} + w.at.rowSpan > rows) {
            std::string sentence = "Move or delete " + w.displayName() + " first.";
            refuse(sentence);
            return sentence;
        }
    }
    ScreenDocument next = *document_;
    // Custom weights survive only while their number of tracks stays.
    if (next.grid.columns.trackCount() != columns) next.grid.columns = Tracks::ofCount(columns);
    if (next.grid.rows.trackCount() != rows) next.grid.rows = Tracks::ofCount(rows);
    commit(std::move(next), "Change Grid");
    return std::nullopt;
}

}  // namespace tarn
