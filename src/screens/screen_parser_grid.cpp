/*
 * Turns a screen file's "grid" into track weights, a gap and a pixel area, and turns an entry's
 * "at" cell into pixel keys such as x and y. parseGrid comes first and reads both axes through
 * parseTracks; placeInGrid needs its result and hands back a copy of the entry with the pixel keys
 * in place of "at". The cellOwners map is passed from call to call, so overlaps between entries
 * can be noticed. parseCondition stands apart and reads an entry's "visible" or "hidden" text.
 * Faults are reported by message path, and an empty result means refused or, for a condition, also
 * absent.
 */
#include "screens/screen_parser.h"
#include "screens/screen_parser_rules.h"

namespace tarn {

using namespace screen_rules;

// Grid, placement and conditions

std::optional<std::vector<int>> ScreenParser::parseTracks(const JSONValue* value,
                                                          std::string_view path) {
    // Serves both messages below: "is missing: must be ..." when there is no value, and the bare
    // sentence when the value has the wrong form.
    const std::string form =
        "must be 1 to 6, or a list of 1 to 6 whole-number weights such as [2, 1]";
    if (!value) {
        error(std::string(path), "is missing: " + form);
        return std::nullopt;
    }
    if (value->numberValue()) {
        // A plain count means equal tracks: 3 becomes the weights {1, 1, 1}. A number that is
        // fractional or outside 1 to 6 leaves this branch without returning and reaches the shared
        // error at the end.
        if (const auto count = wholeNumberValue(*value); count && *count >= 1 && *count <= 6) {
            return std::vector<int>(static_cast<size_t>(*count), 1);
        }
    } else if (const JSONArray* list = value->arrayValue()) {
        std::vector<int> weights;
        for (const auto& element : *list) {
            const auto weight = wholeNumberValue(element);
            // Stopping at the first bad weight leaves weights shorter than the list, which the
            // size comparison below takes as a refusal. [2, 0, 1] stops with one weight against
            // three elements.
            if (!weight || *weight < 1) break;
            weights.push_back(static_cast<int>(*weight));
        }
        if (!list->empty() && list->size() <= 6 && weights.size() == list->size()) return weights;
    }
    error(std::string(path), form);
    return std::nullopt;
}

// Reads the whole object before giving up, so one pass can report faults in the tracks, the gap
// and the area together. The result is empty only after an error has been reported, which
// placeInGrid relies on to stay quiet about a grid that failed.
std::optional<ScreenGrid> ScreenParser::parseGrid(const JSONValue& value, bool hasHeader) {
    const JSONObject* object = value.objectValue();
    if (!object) {
        error("grid", "must be an object such as { \"cols\": 3, \"rows\": 3 }");
        return std::nullopt;
    }
    // Compared again further down: a fault in the gap or area leaves no empty optional behind, so
    // the count is what shows that something went wrong.
    const size_t errorsBefore = errorCount_;
    warnUnknownKeys(*object, "grid", {"cols", "rows", "gap", "area"});
    const auto columns = parseTracks(object->value("cols"), "grid.cols");
    const auto rows = parseTracks(object->value("rows"), "grid.rows");

    ScreenGrid grid;
    if (const JSONValue* gap = object->value("gap")) {
        auto gapValue = [](const JSONValue& v) -> std::optional<int> {
            const auto whole = wholeNumberValue(v);
            if (!whole || *whole < 0 || *whole > 32) return std::nullopt;
            return static_cast<int>(*whole);
        };
        // Stays empty for a wrong type, a pair of the wrong length or a number outside 0 to 32, so
        // those cases share one error. [8, 4] gives a column gap of 8 and a row gap of 4, while a
        // lone 8 is used for both.
        std::optional<ScreenGrid::Gap> read;
        if (const JSONArray* pair = gap->arrayValue()) {
            if (pair->size() == 2) {
                const auto column = gapValue((*pair)[0]);
                const auto row = gapValue((*pair)[1]);
                if (column && row) read = ScreenGrid::Gap{*column, *row};
            }
        } else if (const auto both = gapValue(*gap)) {
            read = ScreenGrid::Gap{*both, *both};
        }
        if (read) {
            grid.gap = *read;
        } else {
            error("grid.gap", "must be 0 to 32, or [column gap, row gap]");
        }
    }

    // Both defaults end at y 286 (62 + 224 and 36 + 250), 6 px above kBottom; a header only moves
    // the top edge down and takes the difference from the height.
    grid.area = hasHeader ? ScreenRect{8, 62, 464, 224} : ScreenRect{8, 36, 464, 250};
    if (const JSONValue* areaValue = object->value("area")) {
        if (const JSONObject* area = areaValue->objectValue()) {
            warnUnknownKeys(*area, "grid.area", {"x", "y", "w", "h"});
            const auto x = requiredWholeNumber(*area, "x", "grid.area");
            const auto y = requiredWholeNumber(*area, "y", "grid.area");
            const auto w = requiredWholeNumber(*area, "w", "grid.area");
            const auto h = requiredWholeNumber(*area, "h", "grid.area");
            if (x && y && w && h) {
                // The right and bottom edges may touch their limits: y 100 with h 192 ends at 292
                // and passes, h 193 does not. The bounds also make the narrowing to int below
                // lossless.
                if (*x < 0 || *w < 1 || *h < 1 || *x + *w > kPanelWidth || *y < kTop ||
                    *y + *h > kBottom) {
                    error("grid.area",
                          "must lie between the status bar and the page dots: x 0 to 480, y 28 to "
                          "292");
                } else {
                    // Overlapping the header is allowed with a warning, and the area is still
                    // taken as written. A y of 62 is the first that stays clear of it.
                    if (hasHeader && *y <= 61) {
                        warning("grid.area", "overlaps the header, which reaches down to y 62");
                    }
                    grid.area = {int(*x), int(*y), int(*w), int(*h)};
                }
            }
        } else {
            error("grid.area", "must be an object: { \"x\", \"y\", \"w\", \"h\" }");
        }
    }
    // Must come before the optionals are read below. Track lengths are measured only after this
    // point, once weights, gap and area have all been accepted.
    if (!columns || !rows || errorCount_ != errorsBefore) return std::nullopt;
    grid.columns = *columns;
    grid.rows = *rows;

    // Reports each track under 24 px by its index from 0, the same counting "at" uses. A track of
    // exactly 24 px passes.
    const auto reportSmall = [&](const std::vector<ScreenGrid::Track>& tracks, const char* path,
                                 const char* noun) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i].length >= 24) continue;
            error(path, std::string(noun) + " " + std::to_string(i) + " is " +
                            std::to_string(tracks[i].length) +
                            " px, too small to hold anything (the least is 24)");
        }
    };
    reportSmall(grid.columnTracks(), "grid.cols", "column");
    reportSmall(grid.rowTracks(), "grid.rows", "row");
    if (errorCount_ != errorsBefore) return std::nullopt;
    return grid;
}

// Callers should come here only for entries that have "at" or "valign": without "at" the valign
// warning is given unconditionally. An empty result means the entry cannot be placed. A result
// without a cell means the entry keeps its own coordinates.
std::optional<ScreenParser::Placed> ScreenParser::placeInGrid(const JSONObject& entry,
                                                              std::string_view path,
                                                              bool hasGridKey,
                                                              const std::optional<ScreenGrid>& grid,
                                                              CellOwners& cellOwners) {
    Placed placed{entry, std::nullopt};
    // The two grid keys are cleared from the copy, while the checks below go on reading them from
    // the untouched entry.
    placed.entry.setValue("at", std::nullopt);
    placed.entry.setValue("valign", std::nullopt);
    const JSONValue* at = entry.value("at");
    const JSONValue* valign = entry.value("valign");
    const std::string atPath = issuePath(path, "at");
    const std::string valignPath = issuePath(path, "valign");
    if (!at) {
        warning(valignPath, "only applies to text placed with \"at\"");
        return placed;
    }
    if (!grid) {
        // With a "grid" key present, the grid is empty because parseGrid refused it and said why,
        // so a second error for each placed entry would only repeat that.
        if (!hasGridKey) error(atPath, "this file has no \"grid\"");
        return std::nullopt;
    }
    for (std::string_view key : {"x", "y", "w", "h"}) {
        if (entry.value(key)) {
            error(atPath, "use \"at\" or x/y/w/h, not both");
            return std::nullopt;
        }
    }
    std::vector<int64_t> numbers;
    if (const JSONArray* list = at->arrayValue()) {
        for (const auto& element : *list) {
            const auto whole = wholeNumberValue(element);
            if (!whole) break;
            numbers.push_back(*whole);
        }
        // Without this, [0, 1, "x"] would stop after two numbers and pass for a valid [column,
        // row]. An "at" that is not a list also arrives at the size check with no numbers.
        if (numbers.size() != list->size()) numbers.clear();
    }
    if (numbers.size() != 2 && numbers.size() != 4) {
        error(atPath,
              "must be [column, row] or [column, row, column span, row span], counted from 0");
        return std::nullopt;
    }
    const int64_t column = numbers[0], row = numbers[1];
    const int64_t columnSpan = numbers.size() == 4 ? numbers[2] : 1;
    const int64_t rowSpan = numbers.size() == 4 ? numbers[3] : 1;
    if (columnSpan < 1 || rowSpan < 1) {
        error(atPath, "a span must be at least 1");
        return std::nullopt;
    }
    // Checks one axis and words its errors. In a grid of 3 columns, start 1 with span 2 reaches 3
    // and fits; span 3 reaches 4 and gives "3 columns from column 1 run past a 3-column grid
    // (columns are 0 to 2)".
    const auto inRange = [&](int64_t start, int64_t span, int64_t count, const std::string& one,
                             const std::string& many) {
        const std::string grid = std::to_string(count) + "-" + one + " grid (" + many +
                                 " are 0 to " + std::to_string(count - 1) + ")";
        if (start < 0 || start >= count) {
            error(atPath, one + " " + std::to_string(start) + " of a " + grid);
            return false;
        }
        if (start + span > count) {
            error(atPath, std::to_string(span) + " " + many + " from " + one + " " +
                              std::to_string(start) + " run past a " + grid);
            return false;
        }
        return true;
    };
    // Both axes are checked before either result is tested, so a cell that is off in both
    // directions gets both messages. Passing also guarantees that the track indexes below are in
    // bounds.
    const bool columnsFit =
        inRange(column, columnSpan, int64_t(grid->columns.size()), "column", "columns");
    const bool rowsFit = inRange(row, rowSpan, int64_t(grid->rows.size()), "row", "rows");
    if (!columnsFit || !rowsFit) return std::nullopt;

    // Kept in locals because the four references below point into these lists.
    const auto columnTracks = grid->columnTracks();
    const auto rowTracks = grid->rowTracks();
    const auto& firstColumn = columnTracks[size_t(column)];
    const auto& lastColumn = columnTracks[size_t(column + columnSpan - 1)];
    const auto& firstRow = rowTracks[size_t(row)];
    const auto& lastRow = rowTracks[size_t(row + rowSpan - 1)];
    const int left = grid->area.x + firstColumn.origin;
    const int top = grid->area.y + firstRow.origin;
    // Measured from the start of the first track to the end of the last, so the gaps inside a span
    // belong to the cell. Tracks of 100 px at origins 0 and 108 give 108 + 100 - 0 = 208.
    const int width = lastColumn.origin + lastColumn.length - firstColumn.origin;
    const int height = lastRow.origin + lastRow.length - firstRow.origin;

    const JSONValue* typeValue = entry.value("type");
    const std::string type =
        typeValue && typeValue->stringValue() ? *typeValue->stringValue() : std::string();
    if (type == "text") {
        // Used here just to find the line height. A bad "size" falls back to 14 without a message
        // and stays in the copied entry as written.
        int size = 14;
        if (const JSONValue* sizeValue = entry.value("size")) {
            if (auto whole = wholeNumberValue(*sizeValue); whole && isFontSize(*whole)) {
                size = static_cast<int>(*whole);
            }
        }
        const int line = lineHeight(size);
        int y = top;
        if (valign) {
            const std::string* word = valign->stringValue();
            if (word && *word == "middle") {
                // In a cell 60 px tall, a 20 px line starts 20 px below the top. If the line is
                // taller than the cell, this and the bottom case land above it.
                y = top + (height - line) / 2;
            } else if (word && *word == "bottom") {
                y = top + height - line;
            } else if (!word || *word != "top") {
                error(valignPath, quotedText(word ? *word : valign->serialized()) +
                                      " is not a vertical alignment; use top, middle or bottom");
                return std::nullopt;
            }
        }
        if (height < line) {
            warning(atPath, "the cell is " + std::to_string(height) + " px tall, less than a " +
                                std::to_string(size) + " px line (" + std::to_string(line) + ")");
        }
        placed.entry.setValue("x", left);
        // Keeps a line that is taller than its cell from starting above it; the excess runs out at
        // the bottom instead.
        placed.entry.setValue("y", std::max(top, y));
        placed.entry.setValue("w", width);
    } else if (type == "sprite") {
        if (width < 120 || height < 112) {
            error(atPath, "the cell is " + std::to_string(width) + " \u00D7 " +
                              std::to_string(height) + ", smaller than a sprite (120 \u00D7 112)");
            return std::nullopt;
        }
        // A sprite is centred at its fixed size and gets no w or h, which spriteWidgetKeys does
        // not list. A cell 160 px wide puts it 20 px in from the left.
        placed.entry.setValue("x", left + (width - 120) / 2);
        placed.entry.setValue("y", top + (height - 112) / 2);
    } else {
        placed.entry.setValue("x", left);
        placed.entry.setValue("y", top);
        placed.entry.setValue("w", width);
        placed.entry.setValue("h", height);
    }
    if (type != "text" && valign) warning(valignPath, "only applies to text");

    // These types claim their cells, so two of them on one cell draw a warning. Text and sprites
    // are left out and can share a cell with a card or box without one.
    if (type == "card" || type == "button" || type == "box" || type == "bar" ||
        type == "sparkline") {
        for (const auto& cell :
             ScreenGrid::cells(int(column), int(row), int(columnSpan), int(rowSpan))) {
            // try_emplace leaves an existing owner in place, so the warning can name it before
            // this entry takes over. A third entry on the same cell is therefore told about the
            // second, not the first.
            auto [owner, isNew] = cellOwners.try_emplace(cell, std::string(path));
            if (!isNew) {
                warning(atPath, "covers a cell " + owner->second + " already fills");
                owner->second = std::string(path);
            }
        }
    }
    placed.cell = GridCell{int(column), int(row), int(columnSpan), int(rowSpan)};
    return placed;
}

// Empty both when the entry has no condition and when its condition was refused; the difference
// shows only in the reported errors.
std::optional<CustomScreen::Condition> ScreenParser::parseCondition(const JSONObject& entry,
                                                                    std::string_view path,
                                                                    const SourceNames& sources) {
    const bool visible = entry.value("visible") != nullptr;
    const bool hidden = entry.value("hidden") != nullptr;
    if (!visible && !hidden) return std::nullopt;
    if (visible && hidden) {
        error(std::string(path), "has both \"visible\" and \"hidden\"; use one");
        return std::nullopt;
    }
    const std::string_view key = hidden ? "hidden" : "visible";
    const auto written = text(entry, key, path);
    if (!written) return std::nullopt;
    const auto found = Template::placeholders(*written);
    // A text without a placeholder would give the same answer forever, so it is refused rather
    // than taken as a fixed yes or no.
    if (found.empty()) {
        error(issuePath(path, key),
              "must hold a {{key}}: the value that says yes or no (no is empty, 0, false, no, off, "
              "none, null, or not arrived yet)");
        return std::nullopt;
    }
    checkPlaceholders(found, issuePath(path, key), sources);
    // The text is kept with its placeholders unfilled, and the flag records that the answer is to
    // be read the other way round for "hidden".
    return CustomScreen::Condition{*written, hidden};
}

}  // namespace tarn
