// The status line's counter tone and the issues it lists for a selection.
#include "editor/editor_status.h"

#include <gtest/gtest.h>

#include "editor/editor_model_fixture.h"

namespace tarn {
namespace {

TEST(NodeCounterTone, TurnsOrangePast90AndRedPastTheLimit) {
    // Each pair sits on either side of a bound: 90 is still secondary and 91 orange, 108 is still
    // orange and 109 red.
    const std::pair<int64_t, NodeCounterTone> cases[] = {
        {0, NodeCounterTone::secondary},  {90, NodeCounterTone::secondary},
        {91, NodeCounterTone::orange},    {108, NodeCounterTone::orange},
        {109, NodeCounterTone::red},      {400, NodeCounterTone::red},
    };
    for (const auto& [count, tone] : cases) EXPECT_EQ(nodeCounterTone(count), tone) << count;
}

// Two widgets with a warning each (an unknown key) and a header with one; an
// edit then gives the second widget an error (a value from no source).
constexpr std::string_view kFindings = R"({"title": "Demo", "header": {"title": "T", "hue": 1},
  "grid": {"cols": 2, "rows": 2},
  "widgets": [
    {"type": "card", "at": [0, 0], "caption": "A", "value": "1", "tint": 1},
    {"type": "card", "at": [1, 0], "caption": "B", "value": "1", "glow": 2}
  ]})";

// Sets two lists side by side: what the status line shows for the current selection, and what the
// model holds for one severity.
struct VisibleIssuesTest : EditorModelFixture {
    std::vector<std::string> shown() const {
        std::vector<std::string> texts;
        for (const auto& issue : visibleIssues(*model)) texts.push_back(issue.text());
        return texts;
    }
    // Filters the model's list by severity alone, so the result can serve as the expected value
    // for shown().
    std::vector<std::string> all(ScreenIssue::Severity severity) const {
        std::vector<std::string> texts;
        for (const auto& issue : model->issues())
            if (issue.severity == severity) texts.push_back(issue.text());
        return texts;
    }
};

TEST_F(VisibleIssuesTest, FollowTheSelection) {
    open(kFindings);
    model->updateWidget(idAt(1), "Change Value", std::nullopt,
                        [](ScreenDocument::Widget& widget) { widget.setString("value", "{{nope}}"); });
    const auto errors = all(ScreenIssue::Severity::error);
    // The loop and the comparisons below would also pass on an empty list, so the edit must have
    // produced an error first.
    ASSERT_FALSE(errors.empty());
    for (const auto& text : errors) EXPECT_TRUE(text.starts_with("widgets[1].")) << text;

    // With the page selected, or nothing at all, the errors are shown and the three warnings about
    // unknown keys stay out.
    model->setSelection(ScreenEditorModel::Selection::page());
    EXPECT_EQ(shown(), errors);
    model->setSelection(std::nullopt);
    EXPECT_EQ(shown(), errors);

    model->setSelection(ScreenEditorModel::Selection::widget(idAt(1)));
    // Selecting the widget adds its warning about "glow" to its errors, hence one more.
    EXPECT_EQ(shown().size(), errors.size() + 1);
    for (const auto& text : shown()) EXPECT_TRUE(text.starts_with("widgets[1].")) << text;

    // The first widget has no error, so its warning is the single entry, and the other widget's
    // errors are left out.
    model->setSelection(ScreenEditorModel::Selection::widget(idAt(0)));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].starts_with("widgets[0].tint")) << shown()[0];

    model->setSelection(ScreenEditorModel::Selection::header());
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].starts_with("header.hue")) << shown()[0];
}

// The paths of widgets 1 and 10 both begin with "widgets[1", so a match without the closing
// bracket would list the issue of widget 10 under widget 1.
TEST_F(VisibleIssuesTest, AWidgetPathIsNotAPrefixOfAnother) {
    std::string widgets;
    for (int i = 0; i < 11; ++i) {
        if (i) widgets += ",";
        // Column i % 4 and row i / 4 fill the grid without overlap, so widget 10 lies at (2, 2).
        // It alone gets an unknown key.
        widgets += R"({"type": "card", "at": [)" + std::to_string(i % 4) + ", " +
                   std::to_string(i / 4) + R"(], "caption": "c", "value": "1")" +
                   (i == 10 ? R"(, "tint": 1)" : "") + "}";
    }
    open(R"({"title": "Many", "grid": {"cols": 4, "rows": 3}, "widgets": [)" + widgets + "]}");
    model->setSelection(ScreenEditorModel::Selection::widget(idAt(1)));
    EXPECT_TRUE(shown().empty());
    model->setSelection(ScreenEditorModel::Selection::widget(idAt(10)));
    EXPECT_EQ(shown().size(), 1u);
}

}  // namespace
}  // namespace tarn
