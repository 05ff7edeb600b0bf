// Edits of widget and page fields, actions and colours, and adding data
// sources under fresh names.
#include <algorithm>
#include <utility>

#include "base/unicode.h"
#include "editor/screen_editor_model.h"
#include "pages/device_text_folding.h"
#include "screens/template.h"

namespace tarn {
namespace {

// Changes fields of a widget or of the page by copying the current document, altering the copy and
// handing it to commit with an action name. setAction and setColor go through updateWidget, which
// finds the widget by id; updatePage does the same for the whole document. addSource reuses a
// source that already fetches the same value and otherwise stores the definition under a new key
// made from the suggested name. Without a document nothing is committed.
constexpr size_t kSourceNameLength = 24;

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One character of a suggested source name as a key may hold it: ASCII
// letters and digits as they are, other letters by their Latin-ASCII
// transliteration (é as e), anything else "_".
std::string keyCharacters(std::string_view grapheme) {
    if (grapheme.size() == 1 && (isAsciiLetterOrDigit(grapheme[0]) || grapheme[0] == '_'))
        return std::string(grapheme);
    const auto scalars = unicode::codePoints(grapheme);
    // Only the first code point is tested, since the rest of a grapheme may be combining marks,
    // which are not letters.
    if (scalars.empty() || !unicode::isLetterOrNumber(scalars.front())) return "_";
    std::string out;
    for (char32_t scalar : scalars) {
        // Combining marks of a decomposed letter add nothing to its transliteration.
        const auto ascii = DeviceTextFolding::transliterate(scalar);
        if (!ascii) {
            if (scalar == scalars.front()) return "_";
            continue;
        }
        out += *ascii;
    }
    out = unicode::lowerCase(out);
    // One odd character makes the whole grapheme "_", so the result holds only lower-case letters
    // and digits or is that single underscore.
    if (out.empty() || !std::all_of(out.begin(), out.end(), isAsciiLetterOrDigit)) return "_";
    return out;
}

// Lives for the whole program, so sourcesMatch can bind a reference to it when a source is not an
// object.
const JSONObject& emptyObject() {
    static const JSONObject empty;
    return empty;
}

// A key missing on both sides counts as equal, a key missing on one side as different.
bool sameOptionalValue(const JSONObject& a, const JSONObject& b, std::string_view key) {
    const JSONValue* x = a.value(key);
    const JSONValue* y = b.value(key);
    if (!x || !y) return !x && !y;
    return *x == *y;
}

}  // namespace

// An unknown id is ignored without a message. The change runs on a copy, so the current document
// stays as it was until commit.
void ScreenEditorModel::updateWidget(const UUID& id, const std::string& actionName,
                                     const std::optional<std::string>& coalescingKey,
                                     const std::function<void(ScreenDocument::Widget&)>& change) {
    if (!document_) return;
    const auto index = widgetIndex(id);
    if (!index) return;
    ScreenDocument next = *document_;
    change(next.widgets[*index]);
    std::optional<std::string> key;
    // The widget's id is part of the key, so the same field edited on two widgets gives two
    // different keys.
    if (coalescingKey) key = id.uuidString() + "|" + *coalescingKey;
    commit(std::move(next), actionName, key);
}

void ScreenEditorModel::updatePage(const std::string& actionName,
                                   const std::optional<std::string>& coalescingKey,
                                   const std::function<void(ScreenDocument&)>& change) {
    if (!document_) return;
    ScreenDocument next = *document_;
    change(next);
    std::optional<std::string> key;
    // The "page|" prefix keeps page edits apart from widget edits, whose keys start with an id.
    if (coalescingKey) key = "page|" + *coalescingKey;
    commit(std::move(next), actionName, key);
}

void ScreenEditorModel::setAction(const UUID& id, const MacroAction& action,
                                  const std::string& actionName,
                                  const std::optional<std::string>& coalescingKey) {
    const JSONValue value = ScreenDocument::actionValue(action);
    // Capturing the local value by reference works because updateWidget calls the lambda before it
    // returns.
    updateWidget(id, actionName, coalescingKey,
                 [&](ScreenDocument::Widget& widget) { widget.fields.setValue("action", value); });
}

void ScreenEditorModel::setColor(const UUID& id, const std::string& color,
                                 const std::string& actionName,
                                 const std::optional<std::string>& coalescingKey) {
    updateWidget(id, actionName, coalescingKey,
                 [&](ScreenDocument::Widget& widget) { widget.setColor(color); });
}

// Returns the key under which the value can be read, whether found or newly added, and none
// without a document. A found source causes no commit, so the document stays unchanged.
std::optional<std::string> ScreenEditorModel::addSource(const JSONObject& definition,
                                                        std::string_view suggestedName) {
    if (!document_) return std::nullopt;
    const auto identity = sourceIdentity(definition);
    std::set<std::string, std::less<>> taken;
    for (const auto& entry : document_->sources.entries()) {
        // The screen already fetches this value.
        if (sourcesMatch(entry.value, identity, definition)) return entry.key;
        // Collected while searching; by the end of the loop it holds every key in use, which
        // uniqueSourceName needs.
        taken.insert(entry.key);
    }
    std::string name = uniqueSourceName(suggestedName, taken);
    ScreenDocument next = *document_;
    next.sources.setValue(name, JSONValue(definition));
    commit(std::move(next), "Add Value");
    return name;
}

// Lists what a source fetches as "kind=value" texts. The kinds are tried in a fixed order, so the
// key order inside the definition does not affect the comparison.
std::vector<std::string> ScreenEditorModel::sourceIdentity(const JSONObject& definition) {
    std::vector<std::string> identity;
    for (std::string_view kind : {"builtin", "shell", "url", "push"}) {
        if (const JSONValue* value = definition.value(kind))
            identity.push_back(std::string(kind) + "=" + value->serialized());
    }
    return identity;
}

// Two sources match when their kinds and values, "headers" and "field" agree. Other keys are not
// compared, so a definition that differs only in those reuses the existing source with its
// settings as they are.
bool ScreenEditorModel::sourcesMatch(const JSONValue& existing,
                                     const std::vector<std::string>& identity,
                                     const JSONObject& definition) {
    const JSONObject* object = existing.objectValue();
    const JSONObject& source = object ? *object : emptyObject();
    return sourceIdentity(source) == identity && sameOptionalValue(source, definition, "headers") &&
           sameOptionalValue(source, definition, "field");
}

// Cleans the name, shortens it and then numbers it if needed. "2 CPU-Load" becomes "2_cpu_load",
// then "cpu_load", and if that key is taken, "cpu_load2".
std::string ScreenEditorModel::uniqueSourceName(std::string_view suggestedName,
                                                const std::set<std::string, std::less<>>& taken) {
    std::string cleaned;
    for (const auto& grapheme : unicode::graphemes(unicode::lowerCase(suggestedName)))
        cleaned += keyCharacters(grapheme);
    // Skips leading digits and underscores so that the name starts with a letter. If nothing else
    // is left, the name is empty and becomes "value" below.
    const size_t start = cleaned.find_first_not_of("_0123456789");
    std::string name = start == std::string::npos ? std::string() : cleaned.substr(start);
    // Only ASCII remains, so characters are bytes.
    if (name.size() > kSourceNameLength) name.resize(kSourceNameLength);
    if (name.empty() || !Template::isValidKey(name)) name = "value";
    if (!taken.contains(name)) return name;
    // Numbering starts at 2 because the plain name counts as the first. It ends because taken is
    // finite. The suffix comes after shortening, so a numbered name can be longer than 24.
    for (int suffix = 2;; ++suffix) {
        std::string numbered = name + std::to_string(suffix);
        if (!taken.contains(numbered)) return numbered;
    }
}

}  // namespace tarn
