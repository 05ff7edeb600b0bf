#include "screens/screen_parser.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "base/url.h"
#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "screens/pushed_values.h"
#include "screens/screen_action.h"
#include "screens/template.h"

namespace tarn {
namespace {

using Screen = CustomScreen;

constexpr int kTop = 28;      // below the status bar
constexpr int kBottom = 292;  // above the page dots
constexpr int64_t kNodeLimit = 108;
constexpr int64_t kSpriteSlots = 8;
constexpr size_t kTitleLength = 40;
constexpr size_t kLineLength = 64;

constexpr Screen::Color kTextColor = 0xF2F4F6;
constexpr Screen::Color kSurface = 0x15171A;
constexpr Screen::Color kBorder = 0x2A2E34;
constexpr Screen::Color kTextMute = 0x6B747E;
constexpr Screen::Color kBackground = 0x0A0B0C;
constexpr Screen::Color kAccent = 0xFFB020;

const std::vector<std::string_view> kTopLevelKeys = {"title",   "header", "background",
                                                     "sources", "grid",   "widgets"};
const std::vector<std::string_view> kSourceKeys = {
    "shell", "url", "push", "builtin", "every", "decimals", "field", "headers", "expires"};

std::vector<std::string_view> widgetKeys(std::initializer_list<std::string_view> own) {
    std::vector<std::string_view> keys(own);
    keys.push_back("visible");
    keys.push_back("hidden");
    return keys;
}

const std::vector<std::string_view>& textWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "text", "size", "color", "colorBy", "align"});
    return keys;
}
const std::vector<std::string_view>& cardWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "caption", "value", "size", "color", "colorBy",
                    "captionColor", "align", "bg", "border", "borderWidth", "radius"});
    return keys;
}
const std::vector<std::string_view>& boxWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "bg", "border", "borderWidth", "radius", "frames"});
    return keys;
}

const std::vector<std::string_view>& barWidgetKeys() {
    static const auto keys = widgetKeys({"type", "x", "y", "w", "h", "value", "max", "color",
                                         "track", "border", "borderWidth", "radius", "inset"});
    return keys;
}
const std::vector<std::string_view>& buttonWidgetKeys() {
    static const auto keys = widgetKeys({"type", "x", "y", "w", "h", "label", "icon", "action",
                                         "size", "color", "bg", "border", "borderWidth", "radius"});
    return keys;
}
const std::vector<std::string_view>& sparklineWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "value", "points", "color", "bg", "min", "max"});
    return keys;
}
const std::vector<std::string_view>& spriteWidgetKeys() {
    static const auto keys = widgetKeys({"type", "x", "y", "sheet", "count", "for", "frames"});
    return keys;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// "color[2]": an entry of the list at path.
std::string indexPath(std::string_view path, size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

std::string quotedText(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

const std::string& designColorNames() {
    static const std::string names = [] {
        std::vector<std::string> list;
        for (const auto& [name, value] : designColors()) list.push_back(name);
        return joined(list, ", ");
    }();
    return names;
}

std::string colorMessage() {
    return "must be \"#RRGGBB\" or a design color: " + designColorNames();
}

std::string builtinNames() {
    std::vector<std::string> names;
    for (auto source : allCases<BuiltinSource>()) names.emplace_back(rawValue(source));
    return joined(names, ", ");
}

double defaultInterval(BuiltinSource source) {
    switch (source) {
        case BuiltinSource::battery:
            return 60;
        case BuiltinSource::cpu:
            return 5;
        case BuiltinSource::memory:
            return 10;
        case BuiltinSource::disk:
            return 300;
        case BuiltinSource::time:
            return 5;
        case BuiltinSource::date:
            return 60;
        case BuiltinSource::uptime:
            return 60;
        case BuiltinSource::host:
            return 3600;
    }
    return 60;
}

// The dotted fields a built-in reading offers.
std::vector<std::string> builtinFields(BuiltinSource source) {
    switch (source) {
        case BuiltinSource::battery:
            return {"charging"};
        case BuiltinSource::disk:
            return {"percent"};
        default:
            return {};
    }
}

int lineHeight(int size) {
    return MontserratMetrics::font(size).data.lineHeight;
}

bool isFontSize(int64_t size) {
    return size == 14 || size == 18 || size == 24 || size == 34;
}

using unicode::trimSpacesAndTabs;

std::string firstCharacters(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);  // never more characters than bytes
    const auto characters = unicode::graphemes(text);
    std::string out;
    for (size_t i = 0; i < characters.size() && i < limit; ++i) out += characters[i];
    return out;
}

bool hasPlaceholder(std::string_view text) {
    return !Template::keys(text).empty();
}

// "expected , or } at line 3, column 7": the place counted in characters.
std::string jsonFault(std::string_view bytes, const JSONValue::ParseError& error) {
    const size_t offset = std::min(error.offset, bytes.size());
    const std::string_view before = bytes.substr(0, offset);
    const size_t lineStart = before.rfind('\n');
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::string_view lineText =
        lineStart == std::string_view::npos ? before : before.substr(lineStart + 1);
    const size_t column = unicode::codePoints(lineText).size() + 1;
    return error.message + " at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

std::vector<std::string> formatterProblemsOf(const std::vector<Template::Placeholder>& found) {
    std::vector<std::string> problems;
    for (const auto& placeholder : found) {
        for (const auto& call : placeholder.formatters) {
            const std::string name = call.substr(0, call.find(' '));
            if (fromRawValue<Template::Formatter>(name)) continue;
            problems.push_back(quotedText(name) +
                               " is not a formatter; use short, percent, round, duration, upper, "
                               "lower");
        }
    }
    return problems;
}

int64_t spriteFrameCount(const std::vector<Screen::Widget>& widgets) {
    int64_t total = 0;
    for (const auto& widget : widgets) {
        if (const auto* sprite = std::get_if<Screen::SpriteWidget>(&widget)) total += sprite->count;
    }
    return total;
}

}  // namespace

// Free helpers

const std::map<std::string, CustomScreen::Color, std::less<>>& designColors() {
    static const std::map<std::string, CustomScreen::Color, std::less<>> colors = {
        {"bg", 0x0A0B0C},     {"surface", 0x15171A},     {"surface-alt", 0x1E2126},
        {"border", 0x2A2E34}, {"accent-fill", 0x2A2008}, {"accent", 0xFFB020},
        {"text", 0xF2F4F6},   {"text-dim", 0x9AA3AD},    {"text-mute", 0x6B747E},
        {"up", 0x3FBF6F},     {"down", 0xE5484D},
    };
    return colors;
}

std::optional<CustomScreen::Color> parseScreenColor(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto& colors = designColors();
    if (auto found = colors.find(lower); found != colors.end()) return found->second;
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    CustomScreen::Color value = 0;
    for (char c : text.substr(1)) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<CustomScreen::Color>(digit);
    }
    return value;
}

std::optional<int64_t> wholeNumberValue(const JSONValue& value) {
    const auto number = value.numberValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    if (std::round(*number) != *number || std::fabs(*number) >= 100000) return std::nullopt;
    return static_cast<int64_t>(*number);
}

std::string issuePath(std::string_view prefix, std::string_view key) {
    if (prefix.empty()) return std::string(key);
    std::string path(prefix);
    path += '.';
    path += key;
    return path;
}

std::vector<std::string> formatterProblems(std::string_view text) {
    return formatterProblemsOf(Template::placeholders(text));
}

std::string missingGlyphs(std::string_view text, int size) {
    const auto& font = MontserratMetrics::font(size);
    std::string out;
    for (char32_t scalar : unicode::codePoints(text)) {
        if (!font.glyphIndex.contains(static_cast<uint32_t>(scalar)))
            out += unicode::toUtf8(scalar);
    }
    return out;
}

std::optional<CustomScreen::Rect> placementRect(const JSONObject& entry) {
    const JSONValue* xValue = entry.value("x");
    const JSONValue* yValue = entry.value("y");
    if (!xValue || !yValue) return std::nullopt;
    const auto x = wholeNumberValue(*xValue);
    const auto y = wholeNumberValue(*yValue);
    if (!x || !y) return std::nullopt;
    const JSONValue* typeValue = entry.value("type");
    const std::string* type = typeValue ? typeValue->stringValue() : nullptr;
    const bool isText = type && *type == "text";
    if (type && *type == "sprite") return CustomScreen::Rect{int(*x), int(*y), 120, 112};

    int size = 14;
    if (const JSONValue* sizeValue = entry.value("size")) {
        if (auto whole = wholeNumberValue(*sizeValue); whole && isFontSize(*whole)) {
            size = static_cast<int>(*whole);
        }
    }
    std::optional<int64_t> w, h;
    if (const JSONValue* value = entry.value("w")) w = wholeNumberValue(*value);
    if (const JSONValue* value = entry.value("h")) h = wholeNumberValue(*value);
    if (!w) {
        if (!isText) return std::nullopt;
        w = std::max<int64_t>(1, kPanelWidth - *x);
    }
    if (!h) {
        if (!isText) return std::nullopt;
        h = lineHeight(size);
    }
    return CustomScreen::Rect{int(*x), int(*y), int(*w), int(*h)};
}

// Issues

void ScreenParser::error(std::string path, std::string message) {
    issues_.push_back({file_, std::move(path), std::move(message), ScreenIssue::Severity::error});
    ++errorCount_;
}

void ScreenParser::warning(std::string path, std::string message) {
    issues_.push_back({file_, std::move(path), std::move(message), ScreenIssue::Severity::warning});
}

// Value readers

std::optional<std::string> ScreenParser::text(const JSONObject& object, std::string_view key,
                                              std::string_view prefix) {
    const JSONValue* value = object.value(key);
    if (!value) return std::nullopt;
    if (const std::string* text = value->stringValue()) return *text;
    error(issuePath(prefix, key), "must be text in quotes");
    return std::nullopt;
}

std::optional<double> ScreenParser::number(const JSONObject& object, std::string_view key,
                                           std::string_view prefix) {
    const JSONValue* value = object.value(key);
    if (!value) return std::nullopt;
    if (auto number = value->numberValue()) return number;
    error(issuePath(prefix, key), "must be a number");
    return std::nullopt;
}

std::optional<int64_t> ScreenParser::wholeNumber(const JSONObject& object, std::string_view key,
                                                 std::string_view prefix) {
    const auto read = number(object, key, prefix);
    if (!read) return std::nullopt;
    if (auto whole = wholeNumberValue(*object.value(key))) return whole;
    error(issuePath(prefix, key), "must be a whole number");
    return std::nullopt;
}

std::optional<int64_t> ScreenParser::requiredWholeNumber(const JSONObject& object,
                                                         std::string_view key,
                                                         std::string_view prefix) {
    if (!object.value(key)) {
        error(issuePath(prefix, key), "is missing");
        return std::nullopt;
    }
    return wholeNumber(object, key, prefix);
}

void ScreenParser::warnUnknownKeys(const JSONObject& object, std::string_view prefix,
                                   const std::vector<std::string_view>& allowed) {
    std::vector<std::string> unknown;
    for (const auto& entry : object.entries()) {
        if (std::find(allowed.begin(), allowed.end(), entry.key) == allowed.end()) {
            unknown.push_back(entry.key);
        }
    }
    if (unknown.empty()) return;
    std::sort(unknown.begin(), unknown.end());
    std::vector<std::string> known(allowed.begin(), allowed.end());
    std::sort(known.begin(), known.end());
    const std::string message =
        "is not a setting here and is ignored (known: " + joined(known, ", ") + ")";
    for (const auto& key : unknown) warning(issuePath(prefix, key), message);
}

CustomScreen::Color ScreenParser::colorValue(const JSONObject& object, std::string_view key,
                                             std::string_view prefix,
                                             CustomScreen::Color fallback) {
    const JSONValue* value = object.value(key);
    if (!value) return fallback;
    const auto written = text(object, key, prefix);
    if (written) {
        if (auto color = parseScreenColor(*written)) return *color;
    }
    error(issuePath(prefix, key), colorMessage());
    return fallback;
}

int ScreenParser::boundedWholeNumber(const JSONObject& object, std::string_view key,
                                     std::string_view prefix, int fallback, int low, int high) {
    const auto whole = wholeNumber(object, key, prefix);
    if (!whole) return fallback;
    if (*whole < low || *whole > high) {
        error(issuePath(prefix, key),
              "must be between " + std::to_string(low) + " and " + std::to_string(high));
        return fallback;
    }
    return static_cast<int>(*whole);
}

// The document

ScreenParser::Result ScreenParser::parse(std::string_view bytes, std::string_view id,
                                         std::string_view file) {
    ScreenParser parser{std::string(file)};
    auto screen = parser.parseFile(bytes, id);
    if (parser.errorCount_ > 0) screen.reset();
    return {std::move(screen), std::move(parser.issues_), std::move(parser.placements_)};
}

std::optional<CustomScreen> ScreenParser::parseFile(std::string_view bytes, std::string_view id) {
    auto parsed = JSONValue::parse(bytes);
    if (!parsed) {
        error("", "not valid JSON: " + jsonFault(bytes, parsed.error()));
        return std::nullopt;
    }
    if (parsed->kind() != JSONValue::Kind::object && parsed->kind() != JSONValue::Kind::array) {
        error("", "not valid JSON: the top level must be an object or an array");
        return std::nullopt;
    }
    const JSONObject* top = parsed->objectValue();
    if (!top) {
        error("", "the file must hold a JSON object with \"widgets\"");
        return std::nullopt;
    }
    warnUnknownKeys(*top, "", kTopLevelKeys);

    CustomScreen screen;
    screen.id = std::string(id);
    screen.background = kBackground;
    if (top->value("background")) {
        const auto written = text(*top, "background", "");
        const auto color = written ? parseScreenColor(*written) : std::nullopt;
        if (color) {
            screen.background = *color;
        } else {
            error("background", colorMessage());
        }
    }

    screen.sources = parseSources(top->value("sources"));
    SourceNames sourceNames;
    for (const auto& source : screen.sources) sourceNames.insert(source.key);

    const auto header = parseHeader(top->value("header"));
    const auto title = text(*top, "title", "");
    screen.title = firstCharacters(title    ? *title
                                   : header ? header->title
                                            : screen.id,
                                   kTitleLength);

    const JSONValue* gridValue = top->value("grid");
    if (gridValue) screen.grid = parseGrid(*gridValue, header.has_value());

    if (header) screen.widgets = headerWidgets(*header, sourceNames);

    const JSONValue* widgets = top->value("widgets");
    if (!widgets) {
        error("widgets", "is missing");
    } else if (const JSONArray* entries = widgets->arrayValue()) {
        CellOwners cellOwners;
        for (size_t index = 0; index < entries->size(); ++index) {
            const std::string path = indexPath("widgets", index);
            const JSONObject* written = (*entries)[index].objectValue();
            if (!written) {
                error(path, "must be an object");
                continue;
            }
            std::optional<Placed> placed;
            if (written->value("at") || written->value("valign")) {
                placed = placeInGrid(*written, path, gridValue != nullptr, screen.grid, cellOwners);
                if (!placed) continue;
            }
            const JSONObject& entry = placed ? placed->entry : *written;
            if (const auto rect = placementRect(entry)) {
                const JSONValue* type = entry.value("type");
                const std::string* typeText = type ? type->stringValue() : nullptr;
                placements_.push_back({path, typeText ? *typeText : "?",
                                       placed ? placed->cell : std::nullopt, *rect});
            }
            auto yielded = parseWidgetEntry(entry, path, sourceNames);
            if (yielded.empty()) continue;
            if (auto condition = parseCondition(entry, path, sourceNames)) {
                for (size_t i = 0; i < yielded.size(); ++i) {
                    screen.conditions[screen.widgets.size() + i] = *condition;
                }
            }
            for (auto& widget : yielded) screen.widgets.push_back(std::move(widget));
        }
    } else {
        error("widgets", "must be an array");
    }

    const int64_t spriteFrames = spriteFrameCount(screen.widgets);
    if (spriteFrames > kSpriteSlots) {
        error("widgets", "too many sprite frames for the device: " + std::to_string(spriteFrames) +
                             ", the limit is " + std::to_string(kSpriteSlots) +
                             " across the page (one asset slot each)");
    }
    const int64_t nodes = screen.nodeCount();
    if (nodes > kNodeLimit) {
        error("widgets", "too many for the device: " + std::to_string(nodes) +
                             " nodes, the limit is " + std::to_string(kNodeLimit) +
                             " (text and box count 1, a button up to 3)");
    }

    const auto uses = screen.sourceUses();
    for (const auto& source : screen.sources) {
        const auto* builtin = std::get_if<BuiltinSource>(&source.kind);
        const auto use = uses.find(source.key);
        if (!builtin || use == uses.end()) continue;
        const auto fields = builtinFields(*builtin);
        for (const auto& field : use->second.paths) {
            if (std::find(fields.begin(), fields.end(), field) != fields.end()) continue;
            std::string message = "{{" + source.key + "." + field +
                                  "}}: " + std::string(rawValue(*builtin)) + " has no " +
                                  quotedText(field);
            if (!fields.empty()) message += "; it has " + joined(fields, ", ");
            error("sources." + source.key, std::move(message));
        }
    }
    for (const auto& name : sourceNames) {
        if (!uses.contains(name)) {
            warning("sources." + name, "is not used by any widget, so it is never fetched");
        }
    }
    return screen;
}

std::optional<ScreenParser::Header> ScreenParser::parseHeader(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (const std::string* written = value->stringValue()) {
        if (collapseToOneLine(*written, kLineLength).empty()) {
            error("header", "is empty; leave it out for a page without one");
            return std::nullopt;
        }
        return Header{*written, std::nullopt, "header"};
    }
    if (const JSONObject* object = value->objectValue()) {
        warnUnknownKeys(*object, "header", {"title", "detail"});
        const bool hasTitle = object->value("title") != nullptr;
        const auto title = text(*object, "title", "header");
        if (hasTitle && !title) return std::nullopt;  // not text: already reported
        if (!title || collapseToOneLine(*title, kLineLength).empty()) {
            error("header.title", "is missing or empty");
            return std::nullopt;
        }
        Header header{*title, std::nullopt, "header.title"};
        const auto detail = text(*object, "detail", "header");
        if (detail && !collapseToOneLine(*detail, kLineLength).empty()) header.detail = detail;
        return header;
    }
    error("header", "must be text, or { \"title\": \u2026, \"detail\": \u2026 }");
    return std::nullopt;
}

std::vector<CustomScreen::Widget> ScreenParser::headerWidgets(const Header& header,
                                                              const SourceNames& sources) {
    std::vector<CustomScreen::Widget> widgets;
    auto readLine = [&](const JSONObject& entry, std::string_view textPath) {
        if (auto rect = placementRect(entry)) {
            placements_.push_back({std::string(textPath), "text", std::nullopt, *rect});
        }
        const size_t errorsBefore = errorCount_;
        auto widget = parseText(entry, "header", sources, textPath);
        if (widget && errorCount_ == errorsBefore) widgets.push_back(std::move(*widget));
    };
    readLine(
        JSONObject{{"type", "text"}, {"x", 12}, {"y", 34}, {"text", header.title}, {"size", 18}},
        header.titlePath);
    if (header.detail) {
        readLine(JSONObject{{"type", "text"},
                            {"x", 268},
                            {"y", 37},
                            {"w", 200},
                            {"text", *header.detail},
                            {"color", "text-mute"},
                            {"align", "right"}},
                 "header.detail");
    }
    return widgets;
}

// Data sources

std::vector<CustomScreen::DataSource> ScreenParser::parseSources(const JSONValue* value) {
    std::vector<CustomScreen::DataSource> sources;
    if (!value) return sources;
    const JSONObject* object = value->objectValue();
    if (!object) {
        error("sources", "must be an object of named sources");
        return sources;
    }
    std::vector<const JSONObject::Entry*> entries;
    for (const auto& entry : object->entries()) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->key < b->key; });

    for (const auto* named : entries) {
        const std::string& name = named->key;
        const std::string path = "sources." + name;
        if (!Template::isValidKey(name)) {
            error(path,
                  "a source name may use letters, digits, _ . and -, starting with a letter "
                  "or _");
            continue;
        }
        const JSONObject* source = named->value.objectValue();
        if (!source) {
            error(path, "must be an object");
            continue;
        }
        warnUnknownKeys(*source, path, kSourceKeys);

        std::optional<BuiltinSource> builtinName;
        if (const JSONValue* builtin = source->value("builtin")) {
            if (const std::string* written = builtin->stringValue()) {
                builtinName = fromRawValue<BuiltinSource>(*written);
            }
        }
        const bool isPush = source->value("push") != nullptr;
        double interval = builtinName ? defaultInterval(*builtinName) : 60;
        if (const auto every = number(*source, "every", path)) {
            if (*every < 1) error(path + ".every", "must be at least 1 second");
            interval = isPush ? *every : std::max(*every, 1.0);
        }

        std::optional<int> decimals;
        if (source->value("decimals")) {
            if (const auto whole = wholeNumber(*source, "decimals", path)) {
                if (*whole < 0 || *whole > 6) {
                    error(path + ".decimals", "must be between 0 and 6");
                } else {
                    decimals = static_cast<int>(*whole);
                }
            }
        }

        std::vector<std::string> kinds;
        for (std::string_view key : {"shell", "url", "push", "builtin"}) {
            if (source->value(key)) kinds.push_back(quotedText(key));
        }
        if (kinds.size() > 1) {
            error(path, "has " + joined(kinds, " and ") + "; a source is one of them");
            continue;
        }
        if (!isPush && source->value("expires")) {
            warning(path + ".expires", "only applies to a \"push\" source");
        }

        std::optional<CustomScreen::DataSource::Kind> kind;
        if (source->value("builtin")) {
            const auto written = text(*source, "builtin", path);
            if (written && builtinName) {
                for (std::string_view key : {"field", "headers"}) {
                    if (source->value(key)) {
                        warning(issuePath(path, key), "does not apply to a \"builtin\" source");
                    }
                }
                kind = *builtinName;
            } else if (written) {
                error(path + ".builtin",
                      quotedText(*written) + " is not a built-in value; use " + builtinNames());
            }
        } else if (isPush) {
            const auto written = text(*source, "push", path);
            if (written && PushedValues::isValidName(*written)) {
                for (std::string_view key : {"field", "headers", "every"}) {
                    if (source->value(key)) {
                        warning(issuePath(path, key),
                                "does not apply to a \"push\" source: nothing is fetched");
                    }
                }
                CustomScreen::DataSource::Push push{*written, std::nullopt};
                if (const auto expires = number(*source, "expires", path)) {
                    if (*expires < 1) error(path + ".expires", "must be at least 1 second");
                    push.expires = *expires;
                }
                kind = std::move(push);
            } else {
                error(path + ".push",
                      "must be the name values are pushed under with `tarn set <name> <value>`: "
                      "up to 64 letters, digits, _ . and -");
            }
        } else if (source->value("shell")) {
            const auto written = text(*source, "shell", path);
            if (written && !trimSpacesAndTabs(*written).empty()) {
                for (std::string_view key : {"field", "headers"}) {
                    if (source->value(key)) {
                        warning(issuePath(path, key), "only applies to a \"url\" source");
                    }
                }
                kind = CustomScreen::DataSource::Shell{*written};
            } else {
                error(path + ".shell", "must be a command line");
            }
        } else if (source->value("url")) {
            const auto written = text(*source, "url", path);
            std::optional<Url> url;
            if (written) url = Url::parse(*written);
            std::string scheme = url ? url->scheme : "";
            std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!url || (scheme != "http" && scheme != "https") || !url->host) {
                error(path + ".url", "must be an http or https URL");
            } else {
                CustomScreen::DataSource::Url request{*written, std::nullopt, {}};
                if (const JSONValue* headers = source->value("headers")) {
                    bool valid = headers->objectValue() != nullptr;
                    std::map<std::string, std::string> map;
                    if (valid) {
                        for (const auto& header : headers->objectValue()->entries()) {
                            const std::string* headerValue = header.value.stringValue();
                            if (!headerValue) {
                                valid = false;
                                break;
                            }
                            map[header.key] = *headerValue;
                        }
                    }
                    if (valid) {
                        request.headers = std::move(map);
                    } else {
                        error(path + ".headers", "must be an object of strings");
                    }
                }
                request.field = text(*source, "field", path);
                kind = std::move(request);
            }
        } else {
            error(path,
                  "needs \"shell\" (a command), \"url\", \"push\" (a name for `tarn set`), "
                  "or \"builtin\" (" +
                      builtinNames() + ")");
        }
        if (kind) sources.push_back({name, std::move(*kind), interval, decimals});
    }
    return sources;
}

// Widget dispatch and shared rules

std::vector<CustomScreen::Widget> ScreenParser::parseWidgetEntry(const JSONObject& entry,
                                                                 std::string_view path,
                                                                 const SourceNames& sources) {
    const JSONValue* type = entry.value("type");
    const std::string* typeText = type ? type->stringValue() : nullptr;
    if (typeText && *typeText == "card") {
        const size_t errorsBefore = errorCount_;
        auto widgets = parseCard(entry, path, sources);
        if (errorCount_ != errorsBefore) widgets.clear();
        return widgets;
    }
    if (auto widget = parseWidget(entry, path, sources)) return {std::move(*widget)};
    return {};
}

std::optional<CustomScreen::Widget> ScreenParser::parseWidget(const JSONObject& entry,
                                                              std::string_view path,
                                                              const SourceNames& sources) {
    const size_t errorsBefore = errorCount_;
    const JSONValue* type = entry.value("type");
    const std::string* typeText = type ? type->stringValue() : nullptr;
    if (!typeText) {
        error(std::string(path),
              "needs a \"type\": text, box, card, bar, button, sprite or sparkline");
        return std::nullopt;
    }
    std::optional<CustomScreen::Widget> widget;
    if (*typeText == "text") {
        if (auto text = parseText(entry, path, sources)) widget = std::move(*text);
    } else if (*typeText == "box") {
        if (auto box = parseBox(entry, path)) widget = std::move(*box);
    } else if (*typeText == "bar") {
        if (auto bar = parseBar(entry, path, sources)) widget = std::move(*bar);
    } else if (*typeText == "button") {
        if (auto button = parseButton(entry, path, sources)) widget = std::move(*button);
    } else if (*typeText == "sprite") {
        if (auto sprite = parseSprite(entry, path)) widget = std::move(*sprite);
    } else if (*typeText == "sparkline") {
        if (auto sparkline = parseSparkline(entry, path, sources)) widget = std::move(*sparkline);
    } else {
        error(issuePath(path, "type"),
              quotedText(*typeText) +
                  " is not a widget type; use text, box, card, bar, button, sprite or sparkline");
        return std::nullopt;
    }
    if (errorCount_ != errorsBefore) return std::nullopt;
    return widget;
}

int ScreenParser::parseFontSize(const JSONObject& entry, std::string_view path, int defaultSize) {
    if (!entry.value("size")) return defaultSize;
    const auto size = wholeNumber(entry, "size", path);
    if (!size) return defaultSize;
    if (isFontSize(*size)) return static_cast<int>(*size);
    error(issuePath(path, "size"),
          std::to_string(*size) + " is not a device font size; use 14, 18, 24, 34");
    return defaultSize;
}

CustomScreen::Alignment ScreenParser::parseAlignment(const JSONObject& entry,
                                                     std::string_view path) {
    const auto written = text(entry, "align", path);
    if (!written) return CustomScreen::Alignment::left;
    if (auto alignment = fromRawValue<CustomScreen::Alignment>(*written)) return *alignment;
    error(issuePath(path, "align"),
          quotedText(*written) + " is not an alignment; use left, center or right");
    return CustomScreen::Alignment::left;
}

bool ScreenParser::checkRect(int64_t x, int64_t y, int64_t w, int64_t h, std::string_view path) {
    const size_t errorsBefore = errorCount_;
    if (w < 1 || h < 1) error(std::string(path), "w and h must be at least 1");
    if (x < 0 || x + w > kPanelWidth) {
        error(std::string(path), "reaches outside the 480 px wide panel (x " + std::to_string(x) +
                                     ", w " + std::to_string(w) + ")");
    }
    if (y < kTop) {
        error(std::string(path),
              "overlaps the status bar: y must be at least " + std::to_string(kTop));
    }
    if (y + h > kBottom) {
        error(std::string(path), "overlaps the page dots: y + h is " + std::to_string(y + h) +
                                     ", the limit is " + std::to_string(kBottom));
    }
    return errorCount_ == errorsBefore;
}

void ScreenParser::checkTemplate(std::string_view text, std::string_view path,
                                 const SourceNames& sources) {
    checkPlaceholders(Template::placeholders(text), path, sources);
}

void ScreenParser::checkPlaceholders(const std::vector<Template::Placeholder>& found,
                                     std::string_view path, const SourceNames& sources) {
    std::set<std::string_view> keys;
    for (const auto& placeholder : found) keys.insert(placeholder.key);
    for (const auto key : keys) {
        if (!Template::resolve(key, sources)) {
            error(std::string(path), "{{" + std::string(key) + "}} is not a source in this file");
        }
    }
    for (auto& problem : formatterProblemsOf(found)) error(std::string(path), std::move(problem));
}

void ScreenParser::checkText(std::string_view text, std::string_view textPath, int fontSize,
                             const SourceNames& sources) {
    const auto found = Template::placeholders(text);
    checkPlaceholders(found, textPath, sources);
    const bool placeholders = !found.empty();
    if (!placeholders && text.find("{{") != std::string_view::npos) {
        warning(std::string(textPath),
                "has \"{{\" but no valid {{key}}; it will be shown as written");
    }

    std::string shown = Template::render(text, {});
    for (size_t at = shown.find("--"); at != std::string::npos; at = shown.find("--", at)) {
        shown.erase(at, 2);
    }
    shown = DeviceTextFolding::fold(std::move(shown));
    if (MontserratMetrics::font(fontSize).lacksGlyph(shown)) {
        std::set<char32_t> missing;
        for (char32_t scalar : unicode::codePoints(missingGlyphs(shown, fontSize))) {
            missing.insert(scalar);
        }
        std::vector<std::string> characters;
        for (char32_t scalar : missing) characters.push_back(unicode::toUtf8(scalar));
        warning(std::string(textPath), "the device font has no glyph for " +
                                           joined(characters, " ") +
                                           "; each is drawn as an empty box");
    }

    if (!placeholders && text.size() > kLineLength &&
        unicode::graphemeCount(unicode::trimWhiteSpace(text)) > kLineLength) {
        warning(std::string(textPath),
                "is longer than " + std::to_string(kLineLength) + " characters and will be cut");
    }
}

std::pair<CustomScreen::Color, std::optional<CustomScreen::ColorRule>> ScreenParser::parseTextColor(
    const JSONObject& entry, std::string_view path, std::string_view text,
    const SourceNames& sources) {
    const std::string colorPath = issuePath(path, "color");
    const std::string colorByPath = issuePath(path, "colorBy");
    const auto by = this->text(entry, "colorBy", path);
    if (by) {
        const auto found = Template::placeholders(*by);
        if (found.empty()) error(colorByPath, "must hold a {{key}}: the value the color follows");
        checkPlaceholders(found, colorByPath, sources);
    }

    const JSONValue* color = entry.value("color");
    if (color && color->arrayValue()) {
        const JSONArray& list = *color->arrayValue();
        if (list.empty()) {
            error(colorPath,
                  "is an empty list; give a color, or { \"at\" | \"is\", \"color\" } entries");
        }
        auto rule = parseColorRule(list, by, colorPath);
        if (!by && !hasPlaceholder(text)) {
            warning(colorPath,
                    "follows the text, which never changes; add \"colorBy\": \"{{key}}\" or put "
                    "the {{key}} in the text");
        }
        return {kTextColor, std::move(rule)};
    }
    if (by) warning(colorByPath, "does nothing without a \"color\" list for it to pick from");
    return {colorValue(entry, "color", path, kTextColor), std::nullopt};
}

CustomScreen::ColorRule ScreenParser::parseColorRule(const JSONArray& list,
                                                     const std::optional<std::string>& by,
                                                     std::string_view path) {
    CustomScreen::ColorRule rule;
    rule.by = by;
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string elementPath = indexPath(path, index);
        const JSONObject* element = list[index].objectValue();
        if (!element) {
            error(elementPath, "must be an object");
            continue;
        }
        warnUnknownKeys(*element, elementPath, {"at", "is", "color"});
        if (!element->value("color")) {
            error(issuePath(elementPath, "color"), "is missing");
            continue;
        }
        const auto written = text(*element, "color", elementPath);
        if (!written) continue;
        const auto color = parseColor(*written, issuePath(elementPath, "color"));
        if (!color) continue;

        const bool hasAt = element->value("at") != nullptr;
        const bool hasIs = element->value("is") != nullptr;
        if (hasAt == hasIs) {
            error(elementPath,
                  "needs either \"at\" (a number: this color from there up) or \"is\" (a word: "
                  "this color when the value is exactly that)");
            continue;
        }
        if (hasAt) {
            if (const auto at = number(*element, "at", elementPath)) {
                rule.stops.push_back({*at, *color});
            }
        } else if (const auto is = text(*element, "is", elementPath)) {
            rule.matches.push_back(
                {Template::apply(Template::Formatter::lower, trimSpacesAndTabs(*is), std::nullopt),
                 *color});
        }
    }
    std::stable_sort(rule.stops.begin(), rule.stops.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    return rule;
}

std::optional<CustomScreen::Color> ScreenParser::parseColor(std::string_view text,
                                                            std::string_view path) {
    if (auto color = parseScreenColor(text)) return color;
    error(std::string(path), colorMessage());
    return std::nullopt;
}

// Text, card and box

std::optional<CustomScreen::TextWidget> ScreenParser::parseText(
    const JSONObject& entry, std::string_view path, const SourceNames& sources,
    std::optional<std::string_view> textPathGiven) {
    const std::string textPath =
        textPathGiven ? std::string(*textPathGiven) : issuePath(path, "text");
    warnUnknownKeys(entry, path, textWidgetKeys());
    const int fontSize = parseFontSize(entry, path, 14);
    const auto alignment = parseAlignment(entry, path);

    const auto x = requiredWholeNumber(entry, "x", path);
    if (!x) return std::nullopt;
    const auto y = requiredWholeNumber(entry, "y", path);
    if (!y) return std::nullopt;
    std::optional<int64_t> w;
    if (entry.value("w")) w = wholeNumber(entry, "w", path);
    int64_t h = lineHeight(fontSize);
    if (entry.value("h")) {
        if (auto given = wholeNumber(entry, "h", path)) h = *given;
    }
    if (alignment != CustomScreen::Alignment::left && !w) {
        error(issuePath(path, "w"), "is needed to align text " + std::string(rawValue(alignment)) +
                                        ": it is the column the text is aligned within");
    }
    checkRect(*x, *y, w ? *w : std::max<int64_t>(1, kPanelWidth - *x), h, path);

    const auto content = text(entry, "text", path);
    if (!content || collapseToOneLine(*content, kLineLength).empty()) {
        error(textPath, "is missing or empty");
        return std::nullopt;
    }
    checkText(*content, textPath, fontSize, sources);
    auto [color, rule] = parseTextColor(entry, path, *content, sources);

    CustomScreen::TextWidget widget;
    widget.x = static_cast<int>(*x);
    widget.y = static_cast<int>(*y);
    if (w) widget.width = static_cast<int>(*w);
    widget.height = static_cast<int>(h);
    widget.text = *content;
    widget.fontSize = fontSize;
    widget.color = color;
    widget.alignment = alignment;
    widget.rule = std::move(rule);
    return widget;
}

std::vector<CustomScreen::Widget> ScreenParser::parseCard(const JSONObject& entry,
                                                          std::string_view path,
                                                          const SourceNames& sources) {
    warnUnknownKeys(entry, path, cardWidgetKeys());
    const auto x = requiredWholeNumber(entry, "x", path);
    const auto y = requiredWholeNumber(entry, "y", path);
    const auto w = requiredWholeNumber(entry, "w", path);
    const auto h = requiredWholeNumber(entry, "h", path);
    if (!x || !y || !w || !h) return {};
    if (!checkRect(*x, *y, *w, *h, path)) return {};

    const int valueSize = parseFontSize(entry, path, *h >= 80 ? 34 : 24);
    const auto alignment =
        entry.value("align") ? parseAlignment(entry, path) : CustomScreen::Alignment::right;
    const auto caption = text(entry, "caption", path);

    const int V = lineHeight(valueSize);
    const int C = lineHeight(14);
    const int stackedHeight = C + V + 26;
    const bool beside = caption && *h < stackedHeight;
    const int leastHeight = caption ? V + 12 : V + 26;
    if (*h < leastHeight) {
        std::string message = "must be at least " + std::to_string(leastHeight) + " for a " +
                              std::to_string(valueSize) + " px value";
        if (caption) {
            message += " beside its caption (" + std::to_string(stackedHeight) + " to stack them)";
        }
        error(issuePath(path, "h"), std::move(message));
    }
    if (*w < 32) error(issuePath(path, "w"), "must be at least 32");

    const auto value = text(entry, "value", path);
    if (!value || collapseToOneLine(*value, kLineLength).empty()) {
        error(issuePath(path, "value"),
              "is missing or empty: the text along the card's bottom edge, usually a {{key}}");
        return {};
    }
    checkText(*value, issuePath(path, "value"), valueSize, sources);

    const int64_t captionWidth =
        beside ? MontserratMetrics::width(Template::render(*caption, {}), 14) + 12 : 0;
    const int64_t valueWidth = std::max<int64_t>(1, *w - 24 - captionWidth);
    if (MontserratMetrics::width(Template::render(*value, {}), valueSize) > valueWidth) {
        warning(issuePath(path, "value"), "is wider than the card even before its values arrive");
    }

    CustomScreen::BoxWidget box;
    box.rect = {int(*x), int(*y), int(*w), int(*h)};
    box.background = colorValue(entry, "bg", path, kSurface);
    box.border = colorValue(entry, "border", path, kBorder);
    box.borderWidth = boundedWholeNumber(entry, "borderWidth", path, 1, 0, 16);
    box.radius = boundedWholeNumber(entry, "radius", path, 8, 0, 160);

    std::optional<CustomScreen::TextWidget> captionWidget;
    if (entry.value("caption")) {
        if (!caption || collapseToOneLine(*caption, kLineLength).empty()) {
            error(issuePath(path, "caption"), "is empty; leave it out for a card without one");
        } else {
            checkText(*caption, issuePath(path, "caption"), 14, sources);
            CustomScreen::TextWidget line;
            line.text = *caption;
            line.fontSize = 14;
            line.height = C;
            line.color = colorValue(entry, "captionColor", path, kTextMute);
            line.x = int(*x) + 12;
            if (beside) {
                line.y = int(*y) + (int(*h) - C) / 2;
                line.width = std::max<int>(1, int(captionWidth) - 12);
            } else {
                line.y = int(*y) + 10;
                line.width = std::max<int>(1, int(*w) - 24);
            }
            captionWidget = std::move(line);
        }
    }
    auto [color, rule] = parseTextColor(entry, path, *value, sources);

    CustomScreen::TextWidget valueLine;
    valueLine.text = *value;
    valueLine.fontSize = valueSize;
    valueLine.height = V;
    valueLine.color = color;
    valueLine.rule = std::move(rule);
    valueLine.alignment = alignment;
    valueLine.x = int(*x) + 12 + int(captionWidth);
    valueLine.width = int(valueWidth);
    valueLine.y = beside ? int(*y) + (int(*h) - V) / 2 : int(*y) + int(*h) - 14 - V;

    std::vector<CustomScreen::Widget> widgets{std::move(box)};
    if (captionWidget) widgets.push_back(std::move(*captionWidget));
    widgets.push_back(std::move(valueLine));
    return widgets;
}

std::optional<CustomScreen::BoxWidget> ScreenParser::parseBox(const JSONObject& entry,
                                                              std::string_view path) {
    warnUnknownKeys(entry, path, boxWidgetKeys());
    const auto x = requiredWholeNumber(entry, "x", path);
    const auto y = requiredWholeNumber(entry, "y", path);
    const auto w = requiredWholeNumber(entry, "w", path);
    const auto h = requiredWholeNumber(entry, "h", path);
    if (!x || !y || !w || !h) return std::nullopt;
    if (!checkRect(*x, *y, *w, *h, path)) return std::nullopt;

    CustomScreen::BoxWidget box;
    box.rect = {int(*x), int(*y), int(*w), int(*h)};
    box.background = colorValue(entry, "bg", path, kSurface);
    box.border = colorValue(entry, "border", path, kBorder);
    box.borderWidth = boundedWholeNumber(entry, "borderWidth", path, 1, 0, 16);
    box.radius = boundedWholeNumber(entry, "radius", path, 8, 0, 160);
    box.frames =
        parseBoxFrames(entry.value("frames"), issuePath(path, "frames"), box.rect, box.background);
    return box;
}

std::vector<CustomScreen::BoxFrame> ScreenParser::parseBoxFrames(const JSONValue* value,
                                                                 std::string_view path,
                                                                 const CustomScreen::Rect& rect,
                                                                 CustomScreen::Color background) {
    std::vector<CustomScreen::BoxFrame> frames;
    if (!value) return frames;
    const JSONArray* list = value->arrayValue();
    if (!list) {
        error(std::string(path),
              "must be an array of frames such as {\"for\": 0.2, \"y\": 96, \"h\": 4}");
        return frames;
    }
    if (list->size() == 1) {
        warning(std::string(path),
                "has one frame, so the box never changes; an animation needs two or more");
    }
    for (size_t index = 0; index < list->size(); ++index) {
        const std::string elementPath = indexPath(path, index);
        const JSONObject* element = (*list)[index].objectValue();
        if (!element) {
            error(elementPath, "must be an object");
            continue;
        }
        warnUnknownKeys(*element, elementPath, {"for", "x", "y", "w", "h", "bg"});
        if (!element->value("for")) {
            error(issuePath(elementPath, "for"), "is missing: the seconds this frame shows");
            continue;
        }
        const auto duration = number(*element, "for", elementPath);
        if (!duration) continue;
        if (*duration < 0.1 || *duration > 3600) {
            error(issuePath(elementPath, "for"), "must be between 0.1 and 3600 seconds");
        }
        auto side = [&](std::string_view key, int fallback) {
            if (!element->value(key)) return fallback;
            const auto whole = wholeNumber(*element, key, elementPath);
            return whole ? static_cast<int>(*whole) : fallback;
        };
        CustomScreen::BoxFrame frame;
        frame.duration = *duration;
        frame.rect = {side("x", rect.x), side("y", rect.y), side("w", rect.w), side("h", rect.h)};
        checkRect(frame.rect.x, frame.rect.y, frame.rect.w, frame.rect.h, elementPath);
        frame.background = colorValue(*element, "bg", elementPath, background);
        frames.push_back(frame);
    }
    return frames;
}

// Grid, placement and conditions

std::optional<std::vector<int>> ScreenParser::parseTracks(const JSONValue* value,
                                                          std::string_view path) {
    const std::string form =
        "must be 1 to 6, or a list of 1 to 6 whole-number weights such as [2, 1]";
    if (!value) {
        error(std::string(path), "is missing: " + form);
        return std::nullopt;
    }
    if (value->numberValue()) {
        if (const auto count = wholeNumberValue(*value); count && *count >= 1 && *count <= 6) {
            return std::vector<int>(static_cast<size_t>(*count), 1);
        }
    } else if (const JSONArray* list = value->arrayValue()) {
        std::vector<int> weights;
        for (const auto& element : *list) {
            const auto weight = wholeNumberValue(element);
            if (!weight || *weight < 1) break;
            weights.push_back(static_cast<int>(*weight));
        }
        if (!list->empty() && list->size() <= 6 && weights.size() == list->size()) return weights;
    }
    error(std::string(path), form);
    return std::nullopt;
}

std::optional<ScreenGrid> ScreenParser::parseGrid(const JSONValue& value, bool hasHeader) {
    const JSONObject* object = value.objectValue();
    if (!object) {
        error("grid", "must be an object such as { \"cols\": 3, \"rows\": 3 }");
        return std::nullopt;
    }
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

    grid.area = hasHeader ? ScreenRect{8, 62, 464, 224} : ScreenRect{8, 36, 464, 250};
    if (const JSONValue* areaValue = object->value("area")) {
        if (const JSONObject* area = areaValue->objectValue()) {
            warnUnknownKeys(*area, "grid.area", {"x", "y", "w", "h"});
            const auto x = requiredWholeNumber(*area, "x", "grid.area");
            const auto y = requiredWholeNumber(*area, "y", "grid.area");
            const auto w = requiredWholeNumber(*area, "w", "grid.area");
            const auto h = requiredWholeNumber(*area, "h", "grid.area");
            if (x && y && w && h) {
                if (*x < 0 || *w < 1 || *h < 1 || *x + *w > kPanelWidth || *y < kTop ||
                    *y + *h > kBottom) {
                    error("grid.area",
                          "must lie between the status bar and the page dots: x 0 to 480, y 28 to "
                          "292");
                } else {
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
    if (!columns || !rows || errorCount_ != errorsBefore) return std::nullopt;
    grid.columns = *columns;
    grid.rows = *rows;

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

std::optional<ScreenParser::Placed> ScreenParser::placeInGrid(const JSONObject& entry,
                                                              std::string_view path,
                                                              bool hasGridKey,
                                                              const std::optional<ScreenGrid>& grid,
                                                              CellOwners& cellOwners) {
    Placed placed{entry, std::nullopt};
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
    const bool columnsFit =
        inRange(column, columnSpan, int64_t(grid->columns.size()), "column", "columns");
    const bool rowsFit = inRange(row, rowSpan, int64_t(grid->rows.size()), "row", "rows");
    if (!columnsFit || !rowsFit) return std::nullopt;

    const auto columnTracks = grid->columnTracks();
    const auto rowTracks = grid->rowTracks();
    const auto& firstColumn = columnTracks[size_t(column)];
    const auto& lastColumn = columnTracks[size_t(column + columnSpan - 1)];
    const auto& firstRow = rowTracks[size_t(row)];
    const auto& lastRow = rowTracks[size_t(row + rowSpan - 1)];
    const int left = grid->area.x + firstColumn.origin;
    const int top = grid->area.y + firstRow.origin;
    const int width = lastColumn.origin + lastColumn.length - firstColumn.origin;
    const int height = lastRow.origin + lastRow.length - firstRow.origin;

    const JSONValue* typeValue = entry.value("type");
    const std::string type =
        typeValue && typeValue->stringValue() ? *typeValue->stringValue() : std::string();
    if (type == "text") {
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
        placed.entry.setValue("y", std::max(top, y));
        placed.entry.setValue("w", width);
    } else if (type == "sprite") {
        if (width < 120 || height < 112) {
            error(atPath, "the cell is " + std::to_string(width) + " \u00D7 " +
                              std::to_string(height) + ", smaller than a sprite (120 \u00D7 112)");
            return std::nullopt;
        }
        placed.entry.setValue("x", left + (width - 120) / 2);
        placed.entry.setValue("y", top + (height - 112) / 2);
    } else {
        placed.entry.setValue("x", left);
        placed.entry.setValue("y", top);
        placed.entry.setValue("w", width);
        placed.entry.setValue("h", height);
    }
    if (type != "text" && valign) warning(valignPath, "only applies to text");

    if (type == "card" || type == "button" || type == "box" || type == "bar" ||
        type == "sparkline") {
        for (const auto& cell :
             ScreenGrid::cells(int(column), int(row), int(columnSpan), int(rowSpan))) {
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
    if (found.empty()) {
        error(issuePath(path, key),
              "must hold a {{key}}: the value that says yes or no (no is empty, 0, false, no, off, "
              "none, null, or not arrived yet)");
        return std::nullopt;
    }
    checkPlaceholders(found, issuePath(path, key), sources);
    return CustomScreen::Condition{*written, hidden};
}

// Bar, button, sprite and sparkline

std::optional<CustomScreen::Rect> ScreenParser::requiredRect(const JSONObject& entry,
                                                             std::string_view path) {
    const auto x = requiredWholeNumber(entry, "x", path);
    const auto y = requiredWholeNumber(entry, "y", path);
    const auto w = requiredWholeNumber(entry, "w", path);
    const auto h = requiredWholeNumber(entry, "h", path);
    if (!x || !y || !w || !h || !checkRect(*x, *y, *w, *h, path)) return std::nullopt;
    return CustomScreen::Rect{int(*x), int(*y), int(*w), int(*h)};
}

std::optional<CustomScreen::BarWidget> ScreenParser::parseBar(const JSONObject& entry,
                                                              std::string_view path,
                                                              const SourceNames& sources) {
    warnUnknownKeys(entry, path, barWidgetKeys());
    const auto rect = requiredRect(entry, path);
    if (!rect) return std::nullopt;
    const std::string valuePath = issuePath(path, "value");
    const auto value = text(entry, "value", path);
    if (!value || value->empty()) {
        error(valuePath, "is missing or empty");
        return std::nullopt;
    }
    const auto found = Template::placeholders(*value);
    checkPlaceholders(found, valuePath, sources);
    if (found.empty() && !Template::leadingNumber(*value)) {
        error(valuePath, "is neither a number nor a {{key}}");
    }

    CustomScreen::BarWidget bar;
    bar.rect = *rect;
    bar.value = *value;
    if (const auto max = number(entry, "max", path)) {
        if (*max > 0) {
            bar.max = *max;
        } else {
            error(issuePath(path, "max"), "must be greater than 0");
        }
    }
    bar.borderWidth = boundedWholeNumber(entry, "borderWidth", path, 1, 0, 16);
    bar.stops = parseColorStops(entry.value("color"), issuePath(path, "color"));
    bar.track = colorValue(entry, "track", path, kSurface);
    bar.border = colorValue(entry, "border", path, kBorder);
    bar.radius = boundedWholeNumber(entry, "radius", path, 4, 0, 160);
    bar.inset = boundedWholeNumber(entry, "inset", path, bar.borderWidth + 1, 0, 32);
    return bar;
}

std::vector<CustomScreen::ColorStop> ScreenParser::parseColorStops(const JSONValue* value,
                                                                   std::string_view path) {
    const std::vector<CustomScreen::ColorStop> defaults{{0, kAccent}};
    if (!value) return defaults;
    if (const std::string* written = value->stringValue()) {
        return {{0, parseColor(*written, path).value_or(kAccent)}};
    }
    const JSONArray* list = value->arrayValue();
    if (!list || list->empty()) {
        error(std::string(path),
              "must be a color or a list of { \"at\": percent, \"color\": \u2026 } stops");
        return defaults;
    }
    std::vector<CustomScreen::ColorStop> stops;
    for (size_t index = 0; index < list->size(); ++index) {
        const std::string elementPath = indexPath(path, index);
        const JSONObject* element = (*list)[index].objectValue();
        if (!element) {
            error(elementPath, "must be an object");
            continue;
        }
        warnUnknownKeys(*element, elementPath, {"at", "color"});
        double at = number(*element, "at", elementPath).value_or(0);
        if (at < 0 || at > 100) {
            error(issuePath(elementPath, "at"), "must be between 0 and 100");
            at = std::clamp(at, 0.0, 100.0);
        }
        const auto written = text(*element, "color", elementPath);
        const auto color = written ? parseColor(*written, elementPath) : std::nullopt;
        if (!color) {
            error(issuePath(elementPath, "color"), "is missing or not a color");
            continue;
        }
        stops.push_back({at, *color});
    }
    if (stops.empty()) return defaults;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    if (stops.front().at > 0) stops.insert(stops.begin(), {0, stops.front().color});
    return stops;
}

std::optional<CustomScreen::ButtonWidget> ScreenParser::parseButton(const JSONObject& entry,
                                                                    std::string_view path,
                                                                    const SourceNames& sources) {
    warnUnknownKeys(entry, path, buttonWidgetKeys());
    CustomScreen::ButtonWidget button;
    if (const auto name = text(entry, "icon", path)) {
        button.icon = DeviceIcon::fromRawValue(*name);
        if (!button.icon) {
            error(issuePath(path, "icon"),
                  quotedText(*name) +
                      " is not a device icon; the names are those in the key editor, e.g. audio, "
                      "video, list, ok");
        }
    }
    if (const auto label = text(entry, "label", path);
        label && !collapseToOneLine(*label, kLineLength).empty()) {
        button.label = *label;
    }
    int defaultSize = button.icon ? 14 : 18;
    if (button.label.empty() && !button.icon) {
        error(std::string(path), "needs a \"label\" or an \"icon\"");
        defaultSize = 18;
    }
    button.fontSize = parseFontSize(entry, path, defaultSize);
    const std::string labelPath = issuePath(path, "label");
    checkText(button.label, labelPath, button.fontSize, sources);

    const std::string actionPath = issuePath(path, "action");
    const JSONValue* actionValue = entry.value("action");
    if (const JSONObject* action = actionValue ? actionValue->objectValue() : nullptr) {
        auto read = ScreenAction::parseAction(*action);
        if (!read) {
            error(actionPath, read.error().message);
        } else {
            button.action = std::move(*read);
            const std::string* url = button.action.url();
            if (url && !Template::placeholders(*url).empty()) {
                checkTemplate(*url, issuePath(actionPath, "url"), sources);
            } else if (button.action.kind() == MacroAction::Kind::unassigned) {
                error(actionPath, "must do something; \"unassigned\" is only for empty macro keys");
            } else if (!button.action.isComplete()) {
                error(actionPath, "is incomplete: " + std::string(title(button.action.kind())) +
                                      " needs its target");
            }
        }
    } else {
        error(actionPath,
              "is missing; a button needs an action such as {\"kind\": \"openURL\", \"url\": "
              "\"https://\u2026\"}");
    }

    const auto rect = requiredRect(entry, path);
    if (!rect) return std::nullopt;
    button.rect = *rect;
    button.borderWidth = boundedWholeNumber(entry, "borderWidth", path, 1, 0, 16);
    if (!button.label.empty() && Template::placeholders(button.label).empty() &&
        MontserratMetrics::width(collapseToOneLine(button.label, kLineLength), button.fontSize) >
            rect->w - 2 * button.borderWidth) {
        warning(labelPath, "is wider than the button at " + std::to_string(button.fontSize) +
                               " px and will be cut off");
    }
    button.color = colorValue(entry, "color", path, kTextColor);
    button.background = colorValue(entry, "bg", path, kSurface);
    button.border = colorValue(entry, "border", path, kBorder);
    button.radius = boundedWholeNumber(entry, "radius", path, 8, 0, 160);
    return button;
}

std::optional<CustomScreen::SpriteWidget> ScreenParser::parseSprite(const JSONObject& entry,
                                                                    std::string_view path) {
    warnUnknownKeys(entry, path, spriteWidgetKeys());
    const auto x = requiredWholeNumber(entry, "x", path);
    if (!x) return std::nullopt;
    const auto y = requiredWholeNumber(entry, "y", path);
    if (!y) return std::nullopt;
    checkRect(*x, *y, 120, 112, path);

    const std::string sheetPath = issuePath(path, "sheet");
    const auto sheet = text(entry, "sheet", path);
    if (sheet && (sheet->find('/') != std::string::npos || sheet->starts_with("."))) {
        error(sheetPath, "must be a file name in the Screens folder, not a path");
        return std::nullopt;
    }
    if (!sheet || sheet->empty()) {
        error(sheetPath,
              "is missing: the image file beside this screen, e.g. \"dorvo-typing.png\"");
        return std::nullopt;
    }
    const auto count = requiredWholeNumber(entry, "count", path);
    if (!count) return std::nullopt;
    if (*count < 1 || *count > kSpriteSlots) {
        error(issuePath(path, "count"),
              "must be 1 to 8: the frames the sheet is cut into, one per device sprite slot");
        return std::nullopt;
    }
    const double duration = number(entry, "for", path).value_or(0.2);
    if (duration < 0.1 || duration > 3600) {
        error(issuePath(path, "for"),
              "must be between 0.1 and 3600 seconds: how long each frame shows");
        return std::nullopt;
    }

    CustomScreen::SpriteWidget sprite;
    sprite.x = int(*x);
    sprite.y = int(*y);
    sprite.sheet = *sheet;
    sprite.count = int(*count);
    if (const JSONValue* frames = entry.value("frames")) {
        sprite.frames =
            parseSpriteFrames(*frames, issuePath(path, "frames"), sprite.count, duration);
    } else {
        for (int cell = 0; cell < sprite.count; ++cell) sprite.frames.push_back({duration, cell});
    }
    if (sprite.frames.empty()) return std::nullopt;
    if (sprite.frames.size() == 1)
        warning(std::string(path), "has one frame, so it never animates");
    return sprite;
}

std::vector<CustomScreen::SpriteFrame> ScreenParser::parseSpriteFrames(const JSONValue& value,
                                                                       std::string_view path,
                                                                       int count, double duration) {
    const JSONArray* list = value.arrayValue();
    if (!list) {
        error(std::string(path), "must be an array of frames such as {\"for\": 0.14, \"cell\": 2}");
        return {};
    }
    if (list->empty()) {
        error(std::string(path), "is empty: an animation needs at least one frame");
        return {};
    }
    std::vector<CustomScreen::SpriteFrame> frames;
    for (size_t index = 0; index < list->size(); ++index) {
        const std::string elementPath = indexPath(path, index);
        const JSONObject* element = (*list)[index].objectValue();
        if (!element) {
            error(elementPath, "must be an object");
            return {};
        }
        warnUnknownKeys(*element, elementPath, {"for", "cell"});
        double seconds = duration;
        if (element->value("for")) {
            const auto given = number(*element, "for", elementPath);
            if (!given) return {};
            seconds = *given;
        }
        if (seconds < 0.1 || seconds > 3600) {
            error(issuePath(elementPath, "for"), "must be between 0.1 and 3600 seconds");
            return {};
        }
        int64_t cell = 0;
        if (element->value("cell")) {
            const auto given = wholeNumber(*element, "cell", elementPath);
            if (!given) return {};
            cell = *given;
        }
        if (cell < 0 || cell >= count) {
            error(issuePath(elementPath, "cell"),
                  "must be 0 to " + std::to_string(count - 1) +
                      ": which column of the sheet this frame shows");
            return {};
        }
        frames.push_back({seconds, int(cell)});
    }
    return frames;
}

std::optional<CustomScreen::SparklineWidget> ScreenParser::parseSparkline(
    const JSONObject& entry, std::string_view path, const SourceNames& sources) {
    warnUnknownKeys(entry, path, sparklineWidgetKeys());
    const auto rect = requiredRect(entry, path);
    if (!rect) return std::nullopt;
    CustomScreen::SparklineWidget sparkline;
    sparkline.rect = *rect;
    sparkline.points = boundedWholeNumber(entry, "points", path, 12, 4, 24);
    if (rect->w < 2 * sparkline.points) {
        error(issuePath(path, "w"), "must be at least " + std::to_string(2 * sparkline.points) +
                                        " for " + std::to_string(sparkline.points) +
                                        " points: each is 2 px wide or more");
    }
    if (rect->h < 6) error(issuePath(path, "h"), "must be at least 6");

    const std::string valuePath = issuePath(path, "value");
    const auto value = text(entry, "value", path);
    const auto found =
        value ? Template::placeholders(*value) : std::vector<Template::Placeholder>{};
    if (found.empty()) {
        error(valuePath,
              "must be a {{key}}: a list of numbers, or one number whose readings are kept");
        return std::nullopt;
    }
    checkPlaceholders(found, valuePath, sources);
    sparkline.value = *value;
    sparkline.min = number(entry, "min", path);
    sparkline.max = number(entry, "max", path);
    if (sparkline.min && sparkline.max && !(*sparkline.max > *sparkline.min)) {
        error(issuePath(path, "max"), "must be more than min");
    }
    sparkline.color = colorValue(entry, "color", path, kAccent);
    sparkline.background = colorValue(entry, "bg", path, kSurface);
    return sparkline;
}

}  // namespace tarn
