#pragma once
// The property the editor's document is fuzzed for, shared with the test that
// replays the saved corpus: whatever the editor can open, it writes as text
// that it opens again as an equal document, and that text writes back to the
// very same bytes. Otherwise a save would change what the user sees or drift
// on every save.
#include <string>
#include <string_view>

#include "editor/screen_document.h"

namespace tarn {

// Empty when the property holds, else what went wrong.
inline std::string screenDocumentProblem(std::string_view bytes) {
    const auto document = ScreenDocument::parse(bytes);
    if (!document) return {};
    const std::string text = document->jsonText();
    const auto reread = ScreenDocument::parse(text);
    if (!reread) return "its own text does not open: " + reread.error().text() + "\n" + text;
    if (!(*reread == *document)) return "its own text opens as another document:\n" + text;
    const std::string again = reread->jsonText();
    if (again != text) return "writing again changes the text:\n" + text + "\n---\n" + again;
    return {};
}

}  // namespace tarn
