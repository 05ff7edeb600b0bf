/*
 * Reads a screen file into the editor's document, or refuses it with the path and reason. Parsing
 * first lets the screen parser judge the bytes, then reads the same bytes as plain JSON and splits
 * them into header, grid, sources and widgets. Keys without a member of their own stay in the
 * "extra" objects or a widget's fields, so unknown content survives an edit. The widget methods
 * read and change those fields directly, which makes the JSON object the single store for
 * everything except kind and cell.
 */
#include "editor/screen_document.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/unicode.h"
#include "pages/device_text_folding.h"
#include "screens/screen_action.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

// Two missing texts are equal, but a missing one differs from an empty one.
bool optionalTextEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return jsonTextEqual(*a, *b);
}

// Null both for a missing key and for a value that is not a string. The pointer leads into the
// object, so it must not be used once that object changes or goes away.
const std::string* stringField(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.value(key);
    return value ? value->stringValue() : nullptr;
}

// The object without the given keys, the others in their order.
JSONObject without(JSONObject object, std::initializer_list<std::string_view> keys) {
    // Setting a key to nullopt removes it. The object was passed by value, so the caller's own
    // stays whole.
    for (std::string_view key : keys) object.setValue(key, std::nullopt);
    return object;
}

std::optional<ScreenDocument::Header> readHeader(const JSONValue* value) {
    if (!value) return std::nullopt;
    // The short form, a bare string, is a header with only a title.
    if (const std::string* text = value->stringValue()) return ScreenDocument::Header{*text, {}, {}};
    const JSONObject* object = value->objectValue();
    if (!object) return std::nullopt;
    ScreenDocument::Header header;
    if (const std::string* title = stringField(*object, "title")) header.title = *title;
    if (const std::string* detail = stringField(*object, "detail")) header.detail = *detail;
    header.extra = without(*object, {"title", "detail"});
    return header;
}

ScreenDocument::GridSpec readGrid(const JSONObject& object) {
    ScreenDocument::GridSpec grid;
    grid.columns = ScreenDocument::GridSpec::Tracks::from(object.value("cols"));
    grid.rows = ScreenDocument::GridSpec::Tracks::from(object.value("rows"));
    // Gap and area stay as raw JSON, whatever their type; gapPixels interprets the gap only when
    // asked.
    if (const JSONValue* gap = object.value("gap")) grid.gap = *gap;
    if (const JSONValue* area = object.value("area")) grid.area = *area;
    grid.extra = without(object, {"cols", "rows", "gap", "area"});
    return grid;
}

// The widget at index, or why the editor cannot place it.
Result<ScreenDocument::Widget, ScreenNotEditable> readWidget(const JSONValue& element,
                                                             size_t index) {
    // The same notation as the parser's issue paths, counted from 0, so a refusal points at the
    // widget the way an issue does.
    const std::string path = "widgets[" + std::to_string(index) + "]";
    const JSONObject* object = element.objectValue();
    const std::string* type = object ? stringField(*object, "type") : nullptr;
    if (!type) return fail(ScreenNotEditable{path, "is not a widget"});
    const auto kind = fromRawValue<ScreenDocument::Kind>(*type);
    if (!kind) {
        return fail(ScreenNotEditable{
            path, "is a " + *type + "; the editor edits cards, buttons, bars, sparklines and text"});
    }
    const JSONValue* at = object->value("at");
    if (!at || !at->arrayValue()) return fail(ScreenNotEditable{path, "is placed by x/y"});
    // The mere presence of the key refuses the widget, whatever its value.
    if (object->value("frames")) return fail(ScreenNotEditable{path, "has frames"});
    // Cells beyond an int cannot be in any grid; the screen reader refuses
    // them first, and they must never reach the conversion.
    std::vector<int> numbers;
    for (const JSONValue& number : *at->arrayValue()) {
        const auto whole = number.intValue();
        // Stopping early leaves numbers shorter than the list, which the size check below turns
        // into a refusal. With a 32-bit int, [0, 3000000000] stops after one number of two.
        if (!whole || *whole < std::numeric_limits<int>::min() ||
            *whole > std::numeric_limits<int>::max()) {
            break;
        }
        numbers.push_back(static_cast<int>(*whole));
    }
    if (numbers.size() != at->arrayValue()->size() || (numbers.size() != 2 && numbers.size() != 4))
        return fail(ScreenNotEditable{path + ".at", "does not read"});
    ScreenDocument::Widget widget;
    widget.kind = *kind;
    // Two numbers mean a single cell: [2, 1] becomes {2, 1, 1, 1}.
    widget.at = numbers.size() == 4 ? GridCell{numbers[0], numbers[1], numbers[2], numbers[3]}
                                    : GridCell{numbers[0], numbers[1], 1, 1};
    // Type and cell now live in their own members and are taken out here, so that no second, stale
    // copy remains in the fields.
    widget.fields = without(*object, {"type", "at"});
    return widget;
}

std::string placeholder(std::string_view key) { return "{{" + std::string(key) + "}}"; }

// The path of the first number beyond a double's range, which reads as
// infinite and could only be written back changed.
std::optional<std::string> unwritableNumber(const JSONValue& value, const std::string& path) {
    // Searches depth first and stops at the first hit. The path grows on the way down: "widgets",
    // then "widgets[0]", then "widgets[0].max".
    if (auto number = value.numberValue()) {
        if (std::isfinite(*number)) return std::nullopt;
        return path;
    }
    if (const JSONArray* list = value.arrayValue()) {
        for (size_t i = 0; i < list->size(); ++i)
            if (auto found = unwritableNumber((*list)[i], path + "[" + std::to_string(i) + "]"))
                return found;
    }
    if (const JSONObject* object = value.objectValue()) {
        for (const auto& entry : object->entries())
            if (auto found = unwritableNumber(entry.value,
                                              path.empty() ? entry.key : path + "." + entry.key))
                return found;
    }
    return std::nullopt;
}

}  // namespace

// A missing value or one of another type means one track. In a list, elements that are not whole
// numbers are skipped, so the weights can be fewer than the elements.
ScreenDocument::GridSpec::Tracks ScreenDocument::GridSpec::Tracks::from(const JSONValue* value) {
    if (!value) return ofCount(1);
    if (const auto count = value->intValue()) return ofCount(*count);
    if (const JSONArray* list = value->arrayValue()) {
        std::vector<int64_t> weights;
        for (const JSONValue& element : *list) {
            if (const auto weight = element.intValue()) weights.push_back(*weight);
        }
        return ofWeights(std::move(weights));
    }
    return ofCount(1);
}

// A count wins over weights, so a grid given as a number is written as a number and one given as a
// list stays a list.
JSONValue ScreenDocument::GridSpec::Tracks::jsonValue() const {
    if (count) return JSONValue(*count);
    JSONArray list;
    for (int64_t weight : weights) list.emplace_back(weight);
    return list;
}

std::optional<int64_t> ScreenDocument::GridSpec::gapPixels() const {
    // Only a missing gap means 8; a gap that is not a whole number gives none, which callers must
    // handle.
    if (!gap) return 8;
    return gap->intValue();
}

bool ScreenDocument::Header::operator==(const Header& other) const {
    return jsonTextEqual(title, other.title) && optionalTextEqual(detail, other.detail) &&
           extra == other.extra;
}

bool ScreenDocument::GridSpec::operator==(const GridSpec& other) const {
    return columns == other.columns && rows == other.rows && gap == other.gap &&
           area == other.area && extra == other.extra;
}

bool ScreenDocument::Widget::operator==(const Widget& other) const {
    return kind == other.kind && at == other.at && fields == other.fields;
}

// Widgets compare in list order, so the same widgets in another order make a different document.
bool ScreenDocument::operator==(const ScreenDocument& other) const {
    return optionalTextEqual(title, other.title) && header == other.header &&
           background == other.background && grid == other.grid && sources == other.sources &&
           widgets == other.widgets && extra == other.extra;
}

Result<ScreenDocument, ScreenNotEditable> ScreenDocument::parse(std::string_view bytes) {
    // Run only for its findings. The first error refuses the file, while warnings let it through.
    const auto checked = ScreenParser::parse(bytes, "document", "document.json");
    for (const ScreenIssue& issue : checked.issues) {
        if (issue.severity != ScreenIssue::Severity::error) continue;
        // An issue without a path has nothing for "has an error" to refer to, so its message
        // stands alone.
        return fail(ScreenNotEditable{
            issue.path, issue.path.empty() ? issue.message : "has an error: " + issue.message});
    }
    auto json = JSONValue::parse(bytes);
    if (!json || !json->objectValue()) return fail(ScreenNotEditable{"", "is not a JSON object"});
    // Checked on the whole tree before anything is copied, so unknown keys are covered as well as
    // the ones read below.
    if (auto path = unwritableNumber(*json, ""))
        return fail(ScreenNotEditable{*path, "is a number too large for the editor to write back"});
    const JSONObject& object = *json->objectValue();
    const JSONValue* grid = object.value("grid");
    if (!grid || !grid->objectValue()) {
        return fail(ScreenNotEditable{
            "", "The file has no \"grid\", and the editor places widgets by cell."});
    }
    ScreenDocument document;
    // A missing list gives a document without widgets, but one unreadable widget refuses the whole
    // file, since a partial document would lose it on saving.
    if (const JSONValue* widgets = object.value("widgets"); widgets && widgets->arrayValue()) {
        const JSONArray& list = *widgets->arrayValue();
        for (size_t i = 0; i < list.size(); ++i) {
            auto widget = readWidget(list[i], i);
            if (!widget) return fail(widget.error());
            document.widgets.push_back(std::move(*widget));
        }
    }
    document.header = readHeader(object.value("header"));
    document.grid = readGrid(*grid->objectValue());
    if (const std::string* title = stringField(object, "title")) document.title = *title;
    if (const JSONValue* background = object.value("background")) document.background = *background;
    if (const JSONValue* sources = object.value("sources"); sources && sources->objectValue())
        document.sources = *sources->objectValue();
    document.extra = without(object, {"title", "header", "background", "grid", "sources", "widgets"});
    return document;
}

// Does a full parse and throws the document away, so it agrees with parse by construction and
// costs as much.
std::optional<ScreenNotEditable> ScreenDocument::editorProblem(std::string_view bytes) {
    auto document = parse(bytes);
    if (document) return std::nullopt;
    return document.error();
}

// Builds the smallest set of fields for each kind. The key "battery" gives the value
// "{{battery}}"; buttons and texts ignore it, and a sparkline without a key falls back to
// "{{values}}". The key is not added to the document's sources here.
ScreenDocument::Widget ScreenDocument::Widget::newFields(Kind kind, GridCell at,
                                                         const std::optional<std::string>& valueKey) {
    Widget widget;
    widget.kind = kind;
    widget.at = at;
    JSONObject& fields = widget.fields;
    switch (kind) {
        case Kind::card:
            fields.setValue("caption", JSONValue("CAPTION"));
            fields.setValue("value", JSONValue(valueKey ? placeholder(*valueKey) : "0"));
            break;
        case Kind::button:
            fields.setValue("label", JSONValue("Button"));
            fields.setValue("action", actionValue(MacroAction::showScreen("home")));
            break;
        case Kind::bar:
            fields.setValue("value", JSONValue(valueKey ? placeholder(*valueKey) : "50"));
            break;
        case Kind::sparkline:
            fields.setValue("value", JSONValue(placeholder(valueKey ? *valueKey : "values")));
            break;
        case Kind::text:
            fields.setValue("text", JSONValue("Text"));
            break;
    }
    return widget;
}

std::string_view ScreenDocument::kindTitle(Kind kind) {
    switch (kind) {
        case Kind::card: return "Card";
        case Kind::button: return "Button";
        case Kind::bar: return "Bar";
        case Kind::sparkline: return "Sparkline";
        case Kind::text: return "Text";
    }
    return "Widget";
}

// The first non-empty text of caption, label and text names the widget, shortened and quoted.
// Otherwise its kind and cell do, counted from 1: a bar at column 0, row 2 is "the bar in column
// 1, row 3".
std::string ScreenDocument::Widget::displayName() const {
    for (std::string_view key : {"caption", "label", "text"}) {
        const std::string* text = stringField(fields, key);
        if (text && !text->empty()) return "\u201C" + collapseToOneLine(*text, 24) + "\u201D";
    }
    // Widened before adding 1, because readWidget accepts cells up to the largest int, where the
    // sum would overflow.
    return "the " + unicode::lowerCase(kindTitle(kind)) + " in column " +
           std::to_string(int64_t{at.column} + 1) + ", row " + std::to_string(int64_t{at.row} + 1);
}

void ScreenDocument::Widget::setString(std::string_view key,
                                       const std::optional<std::string>& text) {
    // Clearing a text removes its key, so an empty string is never stored through here.
    if (!text || text->empty()) {
        fields.setValue(key, std::nullopt);
    } else {
        fields.setValue(key, JSONValue(*text));
    }
}

void ScreenDocument::Widget::setColor(const std::optional<std::string>& color) {
    setString("color", color);
}

std::optional<CustomScreen::Alignment> ScreenDocument::Widget::alignment() const {
    const std::string* align = stringField(fields, "align");
    if (!align) return std::nullopt;
    // A name that is no alignment gives none, just like a missing field.
    return fromRawValue<CustomScreen::Alignment>(*align);
}

std::optional<ScreenDocument::Widget::Visibility> ScreenDocument::Widget::visibility() const {
    // "visible" wins when a file has both keys.
    if (const std::string* visible = stringField(fields, "visible")) return Visibility{false, *visible};
    if (const std::string* hidden = stringField(fields, "hidden")) return Visibility{true, *hidden};
    return std::nullopt;
}

void ScreenDocument::Widget::setVisibility(bool hides, const std::optional<std::string>& condition) {
    // Both keys go first, so at most one remains and switching between showing and hiding leaves
    // no old condition behind. An empty condition leaves neither, and visibility then returns
    // none.
    fields.setValue("visible", std::nullopt);
    fields.setValue("hidden", std::nullopt);
    if (condition && !condition->empty())
        fields.setValue(hides ? "hidden" : "visible", JSONValue(*condition));
}

std::optional<MacroAction> ScreenDocument::Widget::action() const {
    const JSONValue* value = fields.value("action");
    const JSONObject* object = value ? value->objectValue() : nullptr;
    if (!object) return std::nullopt;
    // An action that does not parse reads as none, the same as a missing one; the field itself
    // stays untouched.
    auto action = ScreenAction::parseAction(*object);
    if (!action) return std::nullopt;
    return std::move(*action);
}

}  // namespace tarn
