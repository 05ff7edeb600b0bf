#pragma once
// The property the editor's document is fuzzed for, shared with the test that
// replays the saved corpus: whatever the editor can open, it writes as text
// that it opens again as an equal document, and that text writes back to the
// very same bytes. Otherwise a save would change what the user sees or drift
// on every save. The one allowed change: a number too large for a double
// (1e400) reads as infinite, and JSON can only write that as 0.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "editor/screen_document.h"

namespace tarn {

inline bool allFinite(const JSONValue& value) {
    if (const auto number = value.numberValue()) return std::isfinite(*number);
    if (const JSONArray* array = value.arrayValue())
        return std::all_of(array->begin(), array->end(), allFinite);
    if (const JSONObject* object = value.objectValue()) {
        return std::all_of(object->entries().begin(), object->entries().end(),
                           [](const auto& entry) { return allFinite(entry.value); });
    }
    return true;
}

inline bool allFinite(const ScreenDocument& document) {
    std::vector<JSONValue> values = {document.sources, document.extra, document.grid.extra,
                                     document.background.value_or(nullptr),
                                     document.grid.gap.value_or(nullptr),
                                     document.grid.area.value_or(nullptr)};
    if (document.header) values.emplace_back(document.header->extra);
    for (const auto& widget : document.widgets) values.emplace_back(widget.fields);
    return std::all_of(values.begin(), values.end(),
                       [](const JSONValue& value) { return allFinite(value); });
}

// Empty when the property holds, else what went wrong.
inline std::string screenDocumentProblem(std::string_view bytes) {
    const auto document = ScreenDocument::parse(bytes);
    if (!document) return {};
    const std::string text = document->jsonText();
    const auto reread = ScreenDocument::parse(text);
    if (!reread) return "its own text does not open: " + reread.error().text() + "\n" + text;
    if (allFinite(*document) && !(*reread == *document))
        return "its own text opens as another document:\n" + text;
    const std::string again = reread->jsonText();
    if (again != text) return "writing again changes the text:\n" + text + "\n---\n" + again;
    return {};
}

}  // namespace tarn
