/*
 * Reads the top level of a screen file and checks the page as a whole. parse() runs parseFile() on
 * a fresh parser, and the value readers below it turn each fault into an issue with a dotted path,
 * mostly falling back to a default so that one pass finds many faults. Order matters: source names
 * are gathered before the header and widgets, whose readers check placeholders against them, and
 * header widgets enter the list first, so later positions count them. Page totals and source uses
 * are checked last, on the finished widget list. The shared error count then decides whether the
 * screen is handed out.
 */
#include "screens/screen_parser.h"

#include "base/hex.h"
#include "screens/screen_parser_rules.h"

namespace tarn {

using namespace screen_rules;

// Free helpers

const std::map<std::string, CustomScreen::Color, std::less<>>& designColors() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Keys must be lower case, because parseScreenColor() lowers the text before it
    // looks here.
    static const std::map<std::string, CustomScreen::Color, std::less<>> colors = {
        {"bg", 0x0A0B0C},     {"surface", 0x15171A},     {"surface-alt", 0x1E2126},
        {"border", 0x2A2E34}, {"accent-fill", 0x2A2008}, {"accent", 0xFFB020},
        {"text", 0xF2F4F6},   {"text-dim", 0x9AA3AD},    {"text-mute", 0x6B747E},
        {"up", 0x3FBF6F},     {"down", 0xE5484D},
    };
    return colors;
}

std::optional<CustomScreen::Color> parseScreenColor(std::string_view text) {
    const auto& colors = designColors();
    // Names are tried first, in any letter case: "Accent" gives 0xFFB020. No name begins with '#',
    // so a name can't hide a hex colour.
    if (auto found = colors.find(unicode::asciiLowerCase(text)); found != colors.end())
        return found->second;
    // Exactly '#' and six digits: the short form "#FFF" is refused.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    CustomScreen::Color value = 0;
    for (char c : text.substr(1)) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier ones up by four bits: "#FFB020" runs through 0xF, 0xFF,
        // 0xFFB and so on to 0xFFB020.
        value = value * 16 + static_cast<CustomScreen::Color>(digit);
    }
    return value;
}

std::optional<int64_t> wholeNumberValue(const JSONValue& value) {
    const auto number = value.numberValue();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // The range is tested while the value is still a double, since casting one that int64_t can't
    // hold is undefined. 3.0 and -99999 pass; 2.5 and 100000 don't. Callers rely on the bound when
    // they narrow the result to int.
    if (std::round(*number) != *number || std::fabs(*number) >= 100000) return std::nullopt;
    return static_cast<int64_t>(*number);
}

std::string issuePath(std::string_view prefix, std::string_view key) {
    // "widgets[2]" and "color" give "widgets[2].color"; a top level key has no prefix and so no
    // leading dot.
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
        // A character that is missing twice is listed twice; nothing is merged.
        if (!font.glyphIndex.contains(static_cast<uint32_t>(scalar)))
            out += unicode::toUtf8(scalar);
    }
    return out;
}

// Reports nothing, not even for a key of the wrong type: it only answers where an entry would sit.
// It runs before the widget is read, so it must cope with entries that later turn out to be
// faulty.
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
    // A sprite has a fixed size, the same 120 by 112 that parseSprite() checks, so any "w" or "h"
    // is not looked at.
    if (type && *type == "sprite") return CustomScreen::Rect{int(*x), int(*y), 120, 112};

    int size = 14;
    if (const JSONValue* sizeValue = entry.value("size")) {
        // The size only serves to work out a text's height below. One that is not whole or not a
        // font size leaves 14 in place.
        if (auto whole = wholeNumberValue(*sizeValue); whole && isFontSize(*whole)) {
            size = static_cast<int>(*whole);
        }
    }
    std::optional<int64_t> w, h;
    if (const JSONValue* value = entry.value("w")) w = wholeNumberValue(*value);
    if (const JSONValue* value = entry.value("h")) h = wholeNumberValue(*value);
    if (!w) {
        if (!isText) return std::nullopt;
        // A text without a usable width runs to the panel's right edge: at x 12 it gets
        // kPanelWidth - 12. The floor of 1 keeps the width positive when x is at or past that
        // edge.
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
    // Kept apart from the list so that parse() can tell errors from warnings, and headerWidgets()
    // can see whether a single read added one. Errors must be added through here to be counted.
    ++errorCount_;
}

void ScreenParser::warning(std::string path, std::string message) {
    issues_.push_back({file_, std::move(path), std::move(message), ScreenIssue::Severity::warning});
}

// Value readers

std::optional<std::string> ScreenParser::text(const JSONObject& object, std::string_view key,
                                              std::string_view prefix) {
    const JSONValue* value = object.value(key);
    // Absent and wrongly typed both come back as none, but only the second is reported. A caller
    // that must tell them apart asks object.value(key) itself, as parseHeader() does.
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
    // The key is known to exist here, because number() has just read it, so the pointer can be
    // followed. A value of the wrong type was reported by number() and has already returned, so no
    // value gets both messages.
    if (auto whole = wholeNumberValue(*object.value(key))) return whole;
    error(issuePath(prefix, key), "must be a whole number");
    return std::nullopt;
}

std::optional<int64_t> ScreenParser::requiredWholeNumber(const JSONObject& object,
                                                         std::string_view key,
                                                         std::string_view prefix) {
    // Only absence is handled here; a wrong type is left to wholeNumber(), which gives it its own
    // message.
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
    // Both lists are sorted so that the warnings and their text don't depend on the order of keys
    // in the file or in the caller's list.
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
    // Both bounds are allowed values. A number outside them is replaced by the fallback, not moved
    // to the nearest bound, and the fallback itself is not checked, so callers must pass one that
    // fits.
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
    // parseFile() can return a screen that was read with errors, so it is dropped here. Issues and
    // placements are still handed over, and so stay available for a file that failed.
    if (parser.errorCount_ > 0) screen.reset();
    return {std::move(screen), std::move(parser.issues_), std::move(parser.placements_)};
}

std::optional<CustomScreen> ScreenParser::parseFile(std::string_view bytes, std::string_view id) {
    auto parsed = JSONValue::parse(bytes);
    if (!parsed) {
        error("", "not valid JSON: " + jsonFault(bytes, parsed.error()));
        return std::nullopt;
    }
    // A bare value such as 42 stops here. An array gets past this test and is turned away just
    // below with the message that asks for an object.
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
        // A colour that can't be read leaves kBackground in the screen and adds an error, and
        // reading goes on.
        const auto color = written ? parseScreenColor(*written) : std::nullopt;
        if (color) {
            screen.background = *color;
        } else {
            error("background", colorMessage());
        }
    }

    const JSONValue* sourcesValue = top->value("sources");
    screen.sources = parseSources(sourcesValue);
    SourceNames sourceNames;
    // The set is sorted, so the warnings about unused sources at the end come in name order.
    for (const auto& source : screen.sources) sourceNames.insert(source.key);
    // Past the bound no source is read, yet the widgets naming them are not
    // at fault; nor is each one worth a warning.
    const JSONObject* sourceObject = sourcesValue ? sourcesValue->objectValue() : nullptr;
    const bool tooManySources = sourceObject && sourceObject->entries().size() > kSourceLimit;
    // Exactly kSourceLimit entries are still allowed. Beyond that the raw keys stand in for the
    // sources, so that a placeholder naming one of them is still a known name.
    if (tooManySources) {
        for (const auto& entry : sourceObject->entries()) sourceNames.insert(entry.key);
    }

    // The header is read before the title because the page title falls back to the header's, and
    // then to the screen id. Whichever is chosen is cut to kTitleLength.
    const auto header = parseHeader(top->value("header"));
    const auto title = text(*top, "title", "");
    screen.title = firstCharacters(title    ? *title
                                   : header ? header->title
                                            : screen.id,
                                   kTitleLength);

    const JSONValue* gridValue = top->value("grid");
    // gridValue is kept beside screen.grid because parseGrid() can return none: the pair tells
    // placeInGrid() whether a grid was written but is unusable, or was not written at all.
    if (gridValue) screen.grid = parseGrid(*gridValue, header.has_value());

    if (header) screen.widgets = headerWidgets(*header, sourceNames);

    const JSONValue* widgets = top->value("widgets");
    if (!widgets) {
        error("widgets", "is missing");
    } else if (const JSONArray* entries = widgets->arrayValue()) {
        // Shared by every entry of the walk, so that a later entry can be compared with the cells
        // that earlier ones filled.
        CellOwners cellOwners;
        eachObject(*entries, "widgets", [&](const JSONObject& written, const std::string& path) {
            // Declared outside the branch because entry below refers into it and is used until the
            // end of this walk step.
            std::optional<Placed> placed;
            if (written.value("at") || written.value("valign")) {
                placed = placeInGrid(written, path, gridValue != nullptr, screen.grid, cellOwners);
                if (!placed) return;
            }
            const JSONObject& entry = placed ? placed->entry : written;
            // Recorded before the widget is read, so an entry whose reading then fails still has a
            // place. An entry without a usable rectangle is simply not recorded, and reading goes
            // on.
            if (const auto rect = placementRect(entry)) {
                const JSONValue* type = entry.value("type");
                const std::string* typeText = type ? type->stringValue() : nullptr;
                placements_.push_back({path, typeText ? *typeText : "?",
                                       placed ? placed->cell : std::nullopt, *rect});
            }
            auto yielded = parseWidgetEntry(entry, path, sourceNames);
            if (yielded.empty()) return;
            // One entry may yield several widgets, and its condition must cover them all.
            // Conditions are keyed by position in screen.widgets: with 2 widgets there already, an
            // entry yielding 3 fills keys 2, 3 and 4. This must come before the widgets are
            // appended, since size() is the starting point.
            if (auto condition = parseCondition(entry, path, sourceNames)) {
                for (size_t i = 0; i < yielded.size(); ++i) {
                    screen.conditions[screen.widgets.size() + i] = *condition;
                }
            }
            for (auto& widget : yielded) screen.widgets.push_back(std::move(widget));
        });
    } else {
        error("widgets", "must be an array");
    }

    // parseSprite() holds each sprite's count to kSpriteSlots, but several sprites share those
    // slots, so the sum can only be judged once the list is complete.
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

    // Uses are taken from the finished screen, so this must follow the widget walk.
    const auto uses = screen.sourceUses();
    for (const auto& source : screen.sources) {
        const auto* builtin = std::get_if<BuiltinSource>(&source.kind);
        const auto use = uses.find(source.key);
        // Only built-in sources have a field list to compare with; other kinds are passed over, as
        // are built-in ones that no widget uses.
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
        // Past the source limit the names are raw keys whose sources were not read, so these
        // warnings are held back.
        if (!tooManySources && !uses.contains(name)) {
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
        // The raw text is stored; the collapsed form only served to detect a blank header. The
        // path is "header" because in this short form there is no title key to point at.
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
        // A blank detail is dropped without a word, while a blank title is an error. A detail that
        // is not text is reported by text(), yet the header is still returned with its title.
        if (detail && !collapseToOneLine(*detail, kLineLength).empty()) header.detail = detail;
        return header;
    }
    error("header", "must be text, or { \"title\": \u2026, \"detail\": \u2026 }");
    return std::nullopt;
}

// Writes the header as ordinary text entries and sends them through parseText(), so header lines
// are read by the same rules as text widgets. The text path passed along points at the key the
// user wrote, since these entries don't exist in the file.
std::vector<CustomScreen::Widget> ScreenParser::headerWidgets(const Header& header,
                                                              const SourceNames& sources) {
    std::vector<CustomScreen::Widget> widgets;
    auto readLine = [&](const JSONObject& entry, std::string_view textPath) {
        if (auto rect = placementRect(entry)) {
            placements_.push_back({std::string(textPath), "text", std::nullopt, *rect});
        }
        // A line is kept only if reading it added no error, even when parseText() returned a
        // widget. Comparing the count before and after ignores errors found earlier in the file.
        const size_t errorsBefore = errorCount_;
        auto widget = parseText(entry, "header", sources, textPath);
        if (widget && errorCount_ == errorsBefore) widgets.push_back(std::move(*widget));
    };
    readLine(
        JSONObject{{"type", "text"}, {"x", 12}, {"y", 34}, {"text", header.title}, {"size", 18}},
        header.titlePath);
    if (header.detail) {
        // The box spans x 268 to 468, and the right alignment sets the detail against 468.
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

}  // namespace tarn
