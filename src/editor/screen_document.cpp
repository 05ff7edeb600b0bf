#include "editor/screen_document.h"

#include <algorithm>
#include <cmath>

#include "screens/screen_parser.h"

namespace tarn {
namespace {

constexpr std::string_view kKinds[] = {"card", "button", "bar", "sparkline", "text"};

bool isWholeNumber(const JSONValue& value) {
    auto number = value.numberValue();
    return number && std::isfinite(*number) && std::trunc(*number) == *number &&
           std::fabs(*number) < 1e15;
}

// The first widget the editor cannot place, or none.
std::optional<ScreenNotEditable> widgetProblem(const JSONValue& element, size_t index) {
    const std::string path = "widgets[" + std::to_string(index) + "]";
    const JSONObject* widget = element.objectValue();
    const JSONValue* type = widget ? widget->value("type") : nullptr;
    if (!type || !type->stringValue()) return ScreenNotEditable{path, "is not a widget"};
    const std::string& kind = *type->stringValue();
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
        return ScreenNotEditable{
            path, "is a " + kind + "; the editor edits cards, buttons, bars, sparklines and text"};
    }
    const JSONValue* at = widget->value("at");
    if (!at || !at->arrayValue()) return ScreenNotEditable{path, "is placed by x/y"};
    if (widget->value("frames")) return ScreenNotEditable{path, "has frames"};
    const JSONArray& cells = *at->arrayValue();
    const bool readable = (cells.size() == 2 || cells.size() == 4) &&
                          std::all_of(cells.begin(), cells.end(), isWholeNumber);
    if (!readable) return ScreenNotEditable{path + ".at", "does not read"};
    return std::nullopt;
}

}  // namespace

Result<ScreenDocument, ScreenNotEditable> ScreenDocument::parse(std::string_view bytes) {
    const auto checked = ScreenParser::parse(bytes, "document", "document.json");
    for (const ScreenIssue& issue : checked.issues) {
        if (issue.severity != ScreenIssue::Severity::error) continue;
        return fail(ScreenNotEditable{
            issue.path, issue.path.empty() ? issue.message : "has an error: " + issue.message});
    }
    auto json = JSONValue::parse(bytes);
    if (!json || !json->objectValue()) return fail(ScreenNotEditable{"", "is not a JSON object"});
    const JSONObject& object = *json->objectValue();
    const JSONValue* grid = object.value("grid");
    if (!grid || !grid->objectValue()) {
        return fail(ScreenNotEditable{
            "", "The file has no \"grid\", and the editor places widgets by cell."});
    }
    if (const JSONValue* widgets = object.value("widgets"); widgets && widgets->arrayValue()) {
        const JSONArray& list = *widgets->arrayValue();
        for (size_t i = 0; i < list.size(); ++i) {
            if (auto problem = widgetProblem(list[i], i)) return fail(*problem);
        }
    }
    return ScreenDocument{object};
}

std::optional<ScreenNotEditable> ScreenDocument::editorProblem(std::string_view bytes) {
    auto document = parse(bytes);
    if (document) return std::nullopt;
    return document.error();
}

}  // namespace tarn
