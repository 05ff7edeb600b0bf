/*
 * Derives the status line from the model alone. The node counter takes the count and turns it into
 * a tone, whatever is selected. The issue list depends on the selection, which becomes a path in
 * the parser's notation that filters the model's issues; without such a path only errors pass.
 */
#include "editor/editor_status.h"

#include <optional>
#include <string>

#include "editor/screen_editor_model.h"

namespace tarn {

NodeCounterTone nodeCounterTone(int64_t count) {
    if (count > kEditorNodeLimit) return NodeCounterTone::red;
    if (count > 90) return NodeCounterTone::orange;
    return NodeCounterTone::secondary;
}

int64_t editorNodeCount(const ScreenEditorModel& model) {
    return model.screen() ? model.screen()->nodeCount() : model.lastNodeCount();
}

namespace {

std::optional<std::string> selectionPath(const ScreenEditorModel& model) {
    const auto& selection = model.selection();
    if (!selection) return std::nullopt;
    switch (selection->kind) {
        case ScreenEditorModel::Selection::Kind::header:
            return "header";
        case ScreenEditorModel::Selection::Kind::widget: {
            // A selected id that the document no longer holds gives no path, so the list falls
            // back to the file's errors.
            if (!model.document() || !selection->widgetID) return std::nullopt;
            const auto index = model.widgetIndex(*selection->widgetID);
            if (!index) return std::nullopt;
            return "widgets[" + std::to_string(*index) + "]";
        }
        case ScreenEditorModel::Selection::Kind::page:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ScreenIssue> visibleIssues(const ScreenEditorModel& model) {
    const auto path = selectionPath(model);
    std::vector<ScreenIssue> shown;
    for (const auto& issue : model.issues()) {
        // The dot keeps the match to whole path parts: "header" takes "header.title" but not
        // "headers", and "widgets[1]" takes "widgets[1].at".
        const bool keep =
            path ? issue.path == *path ||
                       (issue.path.size() > path->size() && issue.path.starts_with(*path) &&
                        issue.path[path->size()] == '.')
                 : issue.severity == ScreenIssue::Severity::error;
        if (keep) shown.push_back(issue);
    }
    return shown;
}

}  // namespace tarn
