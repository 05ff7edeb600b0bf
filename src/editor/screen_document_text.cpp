// The one layout the editor writes: fixed top-level order, two-space indent,
// the grid on one line, sources aligned in a column, one widget per line
// wrapped before 111 characters.
#include <algorithm>

#include "base/unicode.h"
#include "editor/screen_document.h"

namespace tarn {
namespace {

// Turns the document model into the text of a screen file. jsonText collects one string per
// top-level section in a fixed order and joins them with commas, using a helper for each section
// that needs its own layout. Widget::jsonLine orders a widget's members, then packs them greedily
// into lines measured in characters. Nothing here changes the document, and a part that is absent
// from it is left out, except for the grid and the widget list, which are written in any case.
constexpr size_t kLineLimit = 111;

// Characters as a reader counts them. Serialized JSON escapes every control
// byte, so ASCII text is one character per byte.
size_t characters(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Counts grapheme clusters, so an é stored as two code points is one character and both
    // wrapping and column alignment follow what is seen.
    return ascii ? text.size() : unicode::graphemeCount(text);
}

std::string member(std::string_view key, const JSONValue& value) {
    return JSONValue::quoted(key) + ": " + value.serialized();
}

// The order in which a widget's known keys are written. "type" and "at" are not listed because
// jsonLine puts them first. A key missing from a list is still written, but after the listed ones.
// The lists are static, so the returned reference stays valid.
const std::vector<std::string_view>& fieldOrder(ScreenDocument::Kind kind) {
    using Kind = ScreenDocument::Kind;
    static const std::vector<std::string_view> card = {
        "caption", "value",  "size",        "color",  "colorBy", "captionColor", "align",
        "bg",      "border", "borderWidth", "radius", "visible", "hidden"};
    static const std::vector<std::string_view> button = {
        "label",       "icon",   "size",    "color",  "bg",    "border",
        "borderWidth", "radius", "visible", "hidden", "action"};
    static const std::vector<std::string_view> bar = {"value",  "max",         "color",
                                                      "track",  "border",      "borderWidth",
                                                      "radius", "inset",       "visible",
                                                      "hidden"};
    static const std::vector<std::string_view> sparkline = {
        "value", "points", "color", "bg", "min", "max", "visible", "hidden"};
    static const std::vector<std::string_view> text = {
        "text", "size", "color", "colorBy", "align", "valign", "visible", "hidden"};
    switch (kind) {
        case Kind::card:
            return card;
        case Kind::button:
            return button;
        case Kind::bar:
            return bar;
        case Kind::sparkline:
            return sparkline;
        case Kind::text:
            // Falls through to the return after the switch, which also gives a list for a value
            // outside the enum.
            break;
    }
    return text;
}

// A header with nothing but a title is written as a plain string, any other as an object with
// title, detail and then the extra keys.
std::string headerValue(const ScreenDocument::Header& header) {
    JSONObject object{{"title", header.title}};
    if (header.detail) object.setValue("detail", JSONValue(*header.detail));
    for (const auto& entry : header.extra.entries()) object.setValue(entry.key, entry.value);
    // One entry means that neither a detail nor an extra key was added. A detail that is set but
    // empty still counts and gives an object.
    if (object.entries().size() == 1) return JSONValue::quoted(header.title);
    return JSONValue(std::move(object)).serialized();
}

// "cols" and "rows" are written even when they hold the default of 1, while "gap" and "area"
// appear only when the document has them, so a default is never turned into an explicit value.
std::string gridValue(const ScreenDocument::GridSpec& grid) {
    JSONObject object{{"cols", grid.columns.jsonValue()}, {"rows", grid.rows.jsonValue()}};
    if (grid.gap) object.setValue("gap", *grid.gap);
    if (grid.area) object.setValue("area", *grid.area);
    for (const auto& entry : grid.extra.entries()) object.setValue(entry.key, entry.value);
    return JSONValue(std::move(object)).serialized();
}

// Takes two passes: the first finds the widest key, the second pads the others to it. With "cpu"
// and "memory" the widths including quotes and colon are 6 and 9, so "cpu" gets 3 spaces more than
// "memory".
std::string sourcesSection(const JSONObject& sources) {
    size_t width = 0;
    for (const auto& entry : sources.entries())
        width = std::max(width, characters(JSONValue::quoted(entry.key)) + 1);
    std::string text = "  \"sources\": {\n";
    bool first = true;
    for (const auto& entry : sources.entries()) {
        if (!first) text += ",\n";
        first = false;
        const std::string key = JSONValue::quoted(entry.key) + ":";
        // The width is the maximum of this same measure, so the unsigned subtraction cannot go
        // below zero. Both passes must keep measuring keys alike.
        text += "    " + key + std::string(width - characters(key), ' ') + " " +
                entry.value.serialized();
    }
    return text + "\n  }";
}

}  // namespace

std::string ScreenDocument::Widget::jsonLine() const {
    std::vector<std::string> parts;
    JSONArray cell;
    for (int number : at.atList()) cell.emplace_back(number);
    // These two members go in unconditionally, so parts is never empty when its front is read
    // below.
    parts.push_back(member("type", JSONValue(rawValue(kind))));
    parts.push_back(member("at", JSONValue(std::move(cell))));
    const auto& order = fieldOrder(kind);
    for (std::string_view key : order) {
        // A key the widget lacks is skipped and no default is filled in.
        if (const JSONValue* value = fields.value(key)) parts.push_back(member(key, *value));
    }
    // Points into fields, which stays unchanged during this call. Keys outside the order list are
    // sorted, so "zeta" before "alpha" in the model comes out as "alpha", "zeta".
    std::vector<const JSONObject::Entry*> others;
    for (const auto& entry : fields.entries()) {
        if (std::find(order.begin(), order.end(), entry.key) == order.end())
            others.push_back(&entry);
    }
    // Byte order of UTF-8 is ascending scalar order.
    std::sort(others.begin(), others.end(),
              [](const auto* a, const auto* b) { return a->key < b->key; });
    for (const auto* entry : others) parts.push_back(member(entry->key, entry->value));

    std::string text;
    std::string line = "    { " + parts.front();
    size_t length = characters(line);
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t part = characters(parts[i]);
        // Room for what must follow on the same line: " }" after the last part, a comma after the
        // others. At length 80, a part of 27 needs 80 + 2 + 27 + 2 = 111 as the last one and just
        // fits; a part of 28 would wrap.
        const size_t following = i + 1 == parts.size() ? 2 : 1;
        if (length + 2 + part + following <= kLineLimit) {
            line += ", " + parts[i];
            length += 2 + part;
        } else {
            text += line + ",\n";
            // A part is never split, so one that is too long by itself still gets a whole line.
            // The 6 below is the indent written here.
            line = "      " + parts[i];
            length = 6 + part;
        }
    }
    return text + line + " }";
}

std::string ScreenDocument::jsonText() const {
    std::vector<std::string> sections;
    if (title) sections.push_back("  \"title\": " + JSONValue::quoted(*title));
    if (header) sections.push_back("  \"header\": " + headerValue(*header));
    if (background) sections.push_back("  " + member("background", *background));
    // Pushed without a condition, so there is at least one section and the separators below come
    // out right for a document with nothing else in it.
    sections.push_back("  \"grid\": " + gridValue(grid));
    if (!sources.entries().empty()) sections.push_back(sourcesSection(sources));
    if (widgets.empty()) {
        sections.push_back("  \"widgets\": []");
    } else {
        std::string text = "  \"widgets\": [\n";
        // Widgets keep their order in the vector, which also decides which one widgetCovering
        // finds first where they overlap.
        for (size_t i = 0; i < widgets.size(); ++i) {
            if (i > 0) text += ",\n";
            text += widgets[i].jsonLine();
        }
        sections.push_back(text + "\n  ]");
    }
    for (const auto& entry : extra.entries()) sections.push_back("  " + member(entry.key, entry.value));

    std::string text = "{\n";
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) text += ",\n";
        text += sections[i];
    }
    return text + "\n}\n";
}

}  // namespace tarn
