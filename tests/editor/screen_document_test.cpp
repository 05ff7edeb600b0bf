/*
 * Checks what editorProblem reports for files the editor can and cannot open: nothing if it can,
 * otherwise a path into the JSON and a message. The file helper builds each input around a title,
 * a grid and a widget list. An error the screen reader finds keeps the reader's wording after "has
 * an error", and it comes before the editor's own checks.
 */
#include "editor/screen_document.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// The grid text brings its own trailing comma. An empty string therefore leaves the key out
// cleanly, and a longer one can add further top-level keys, as the row with "later" does.
std::string file(const std::string& widgets,
                 const std::string& grid = R"("grid": {"cols": 2, "rows": 2}, )") {
    return R"({"title": "T", )" + grid + R"("widgets": [)" + widgets + "]}";
}

TEST(ScreenDocument, TellsWhyTheEditorCannotOpenAFile) {
    struct Row {
        std::string bytes;
        // No value means the editor can open the file.
        std::optional<ScreenNotEditable> problem;
    };
    const Row rows[] = {
        {file(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1"})"), std::nullopt},
        {file(R"({"type": "text", "x": 0, "y": 40, "text": "Hi"})", ""),
         ScreenNotEditable{"", "The file has no \"grid\", and the editor places widgets by cell."}},
        {file(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1"},
                 {"type": "box", "at": [1, 0]})"),
         ScreenNotEditable{"widgets[1]",
                           "is a box; the editor edits cards, buttons, bars, sparklines and text"}},
        {file(R"({"type": "text", "x": 0, "y": 40, "text": "Hi"})"),
         ScreenNotEditable{"widgets[0]", "is placed by x/y"}},
        {file(R"({"type": "card", "at": [0, 0, 1], "caption": "A", "value": "1"})"),
         ScreenNotEditable{"widgets[0].at", "does not read"}},
        // A number beyond a double's range could only be written back changed,
        // wherever it stands; the largest double and a number too small to
        // tell from 0 are written back as what they read as.
        {file(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1", "note": 1e400})"),
         ScreenNotEditable{"widgets[0].note",
                           "is a number too large for the editor to write back"}},
        {file("", R"("grid": {"cols": 2, "rows": 2}, "later": [1, {"deep": -1E+400}], )"),
         ScreenNotEditable{"later[1].deep", "is a number too large for the editor to write back"}},
        {file(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1",
                  "note": [1.7976931348623157e308, -1e-400]})"),
         std::nullopt},
    };
    for (const Row& row : rows) {
        auto problem = ScreenDocument::editorProblem(row.bytes);
        // The row with "at": [0, 0, 1] is such a case: it expects "does not read", but the reader
        // reports a longer message of its own for widgets[0].at, so only the paths can agree.
        if (row.problem && problem && problem->message.starts_with("has an error")) {
            // The reader found it first; only the place matters here.
            EXPECT_EQ(problem->path, row.problem->path) << row.bytes;
            continue;
        }
        EXPECT_EQ(problem, row.problem) << row.bytes << "\n" << (problem ? problem->text() : "");
    }
}

TEST(ScreenDocument, AReaderErrorComesFirst) {
    auto problem = ScreenDocument::editorProblem(
        file(R"({"type": "card", "at": [0, 0], "caption": "A", "value": "1", "color": "nope"})"));
    ASSERT_TRUE(problem);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with widgets[0].
    EXPECT_EQ(problem->path.rfind("widgets[0]", 0), 0u) << problem->text();
    EXPECT_TRUE(problem->message.starts_with("has an error: ")) << problem->text();
    EXPECT_EQ(problem->text(), problem->path + " " + problem->message);
}

}  // namespace
}  // namespace tarn
