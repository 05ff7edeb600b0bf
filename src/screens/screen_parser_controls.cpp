/*
 * Reads bar, button, sprite and sparkline entries into widgets. Each reader warns about unknown
 * keys, reads what the widget can't do without, and gives the optional keys defaults. A missing
 * essential ends the read with none, while a lesser fault is reported and reading goes on, so a
 * returned widget may still have added errors and the parser's error count has the last word. The
 * two list readers differ: a bad colour stop is passed over, but a bad sprite frame discards the
 * whole animation.
 */
#include "screens/screen_parser.h"
#include "screens/screen_parser_rules.h"

namespace tarn {

using namespace screen_rules;

// Bar, button, sprite and sparkline

std::optional<CustomScreen::Rect> ScreenParser::requiredRect(const JSONObject& entry,
                                                             std::string_view path) {
    // All four are read before any is tested, so an entry lacking several of them gets an issue
    // for each. checkRect() runs only when all four are there.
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
    // Without a placeholder nothing will replace the text later, so it has to hold a number
    // already. With one, the value is unknown until the source is read, and only the placeholders
    // can be checked.
    if (found.empty() && !Template::leadingNumber(*value)) {
        error(valuePath, "is neither a number nor a {{key}}");
    }

    CustomScreen::BarWidget bar;
    bar.rect = *rect;
    bar.value = *value;
    // Without a usable maximum the bar keeps the default of BarWidget itself. Zero and negative
    // values are errors.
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
    // The default depends on the border, so borderWidth must be read first: a border of 1 gives an
    // inset of 2. The widest border, 16, gives 17, which stays within the limit of 32.
    bar.inset = boundedWholeNumber(entry, "inset", path, bar.borderWidth + 1, 0, 32);
    return bar;
}

std::vector<CustomScreen::ColorStop> ScreenParser::parseColorStops(const JSONValue* value,
                                                                   std::string_view path) {
    // The result is never empty and begins with a stop at 0 or below none: each path out of this
    // function, faulty input included, returns at least one stop.
    const std::vector<CustomScreen::ColorStop> defaults{{0, kAccent}};
    if (!value) return defaults;
    if (const std::string* written = value->stringValue()) {
        // A single colour becomes a list with one stop at 0, so both ways of writing it give the
        // same kind of result. A text that is no colour turns into kAccent.
        return {{0, parseColor(*written, path).value_or(kAccent)}};
    }
    const JSONArray* list = value->arrayValue();
    if (!list || list->empty()) {
        error(std::string(path),
              "must be a color or a list of { \"at\": percent, \"color\": \u2026 } stops");
        return defaults;
    }
    std::vector<CustomScreen::ColorStop> stops;
    // The walk doesn't end at a bad stop: it is left out and the remaining ones are still checked.
    eachObject(*list, path, [&](const JSONObject& element, const std::string& elementPath) {
        warnUnknownKeys(element, elementPath, {"at", "color"});
        // A stop without "at" counts as 0.
        double at = number(element, "at", elementPath).value_or(0);
        if (at < 0 || at > 100) {
            error(issuePath(elementPath, "at"), "must be between 0 and 100");
            // The error is already recorded; clamping lets the stop's colour be checked too and
            // keeps the list within 0 to 100.
            at = std::clamp(at, 0.0, 100.0);
        }
        const auto written = text(element, "color", elementPath);
        const auto color = written ? parseColor(*written, elementPath) : std::nullopt;
        if (!color) {
            error(issuePath(elementPath, "color"), "is missing or not a color");
            return;
        }
        stops.push_back({at, *color});
    });
    // Every stop may have been left out, and front() below needs at least one.
    if (stops.empty()) return defaults;
    // Stops may be written in any order. The stable sort leaves those with the same "at" in file
    // order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    // Fills the gap below the first stop with that stop's colour: stops at 30 and 70 become 0, 30
    // and 70, where 0 and 30 share a colour.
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
    // A blank label is treated like an absent one, so a button with an icon may have it without an
    // error.
    if (const auto label = text(entry, "label", path);
        label && !collapseToOneLine(*label, kLineLength).empty()) {
        button.label = *label;
    }
    // A label beside an icon starts from the smaller size; a label alone gets 18. An explicit size
    // is read by parseFontSize() next.
    int defaultSize = button.icon ? 14 : 18;
    if (button.label.empty() && !button.icon) {
        error(std::string(path), "needs a \"label\" or an \"icon\"");
        defaultSize = 18;
    }
    button.fontSize = parseFontSize(entry, path, defaultSize);
    const std::string labelPath = issuePath(path, "label");
    // The size must be settled first, because the text is checked for that font size.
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
            // An address with placeholders is only known once they are filled in, so its
            // placeholders are checked and the completeness test is skipped. This branch must stay
            // ahead of the other two.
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
        // A missing action and one that is not an object both end up here and share the message.
        error(actionPath,
              "is missing; a button needs an action such as {\"kind\": \"openURL\", \"url\": "
              "\"https://\u2026\"}");
    }

    // Read only now, so that faults in the icon, label and action are reported even when the
    // rectangle is unusable.
    const auto rect = requiredRect(entry, path);
    if (!rect) return std::nullopt;
    button.rect = *rect;
    button.borderWidth = boundedWholeNumber(entry, "borderWidth", path, 1, 0, 16);
    // Only a fixed label can be measured; one with placeholders changes with its data. The border
    // takes room on both sides: a button 100 wide with a border of 1 leaves 98 px. A label that is
    // too wide is cut off but still works, hence a warning.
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
    // The size is the fixed one placementRect() uses for sprites. The result is not tested, so the
    // sheet, count and frames are read whatever it says.
    checkRect(*x, *y, 120, 112, path);

    const std::string sheetPath = issuePath(path, "sheet");
    const auto sheet = text(entry, "sheet", path);
    // A slash anywhere or a dot at the start is refused: "art/cat.png" and "../cat.png" fail,
    // "cat.v2.png" passes.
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
    // This is also the time for each frame that gives none of its own, so it is checked even when
    // "frames" is present. Both bounds are allowed.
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
        // Without a frame list each column is shown once, from left to right: a count of 3 gives
        // cells 0, 1 and 2, each for the same duration.
        for (int cell = 0; cell < sprite.count; ++cell) sprite.frames.push_back({duration, cell});
    }
    // count is at least 1, so only a frame list that parseSpriteFrames() turned down can leave
    // this empty, and its error is already recorded.
    if (sprite.frames.empty()) return std::nullopt;
    if (sprite.frames.size() == 1)
        warning(std::string(path), "has one frame, so it never animates");
    return sprite;
}

// All or nothing: returns every frame in file order, or an empty list after reporting why. The
// caller must have checked count and duration, which serve as the column limit and the default
// time.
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
    const auto readFrame = [&](const JSONObject& element, const std::string& elementPath) {
        warnUnknownKeys(element, elementPath, {"for", "cell"});
        double seconds = duration;
        // The key is looked up first because number() returns none for both an absent and a
        // mistyped value. Absent means the sprite's duration; mistyped ends the walk.
        if (element.value("for")) {
            const auto given = number(element, "for", elementPath);
            if (!given) return false;
            seconds = *given;
        }
        if (seconds < 0.1 || seconds > 3600) {
            error(issuePath(elementPath, "for"), "must be between 0.1 and 3600 seconds");
            return false;
        }
        int64_t cell = 0;
        // The same split as for the time: an absent cell means the first column, a mistyped one
        // ends the walk.
        if (element.value("cell")) {
            const auto given = wholeNumber(element, "cell", elementPath);
            if (!given) return false;
            cell = *given;
        }
        // Columns count from 0, so a count of 4 allows 0 to 3.
        if (cell < 0 || cell >= count) {
            error(issuePath(elementPath, "cell"),
                  "must be 0 to " + std::to_string(count - 1) +
                      ": which column of the sheet this frame shows");
            return false;
        }
        frames.push_back({seconds, int(cell)});
        return true;
    };
    // With stop, the first bad frame ends the walk, and so does an entry that is not an object.
    // Frames gathered up to then are thrown away rather than returned as a shortened animation.
    if (!eachObject(*list, path, readFrame, EntryFaults::stop)) return {};
    return frames;
}

std::optional<CustomScreen::SparklineWidget> ScreenParser::parseSparkline(
    const JSONObject& entry, std::string_view path, const SourceNames& sources) {
    warnUnknownKeys(entry, path, sparklineWidgetKeys());
    const auto rect = requiredRect(entry, path);
    if (!rect) return std::nullopt;
    CustomScreen::SparklineWidget sparkline;
    sparkline.rect = *rect;
    // Must come before the width test, which depends on it. An unusable number of points falls
    // back to 12, and the width is then judged against that.
    sparkline.points = boundedWholeNumber(entry, "points", path, 12, 4, 24);
    // The default 12 points need a width of 24, the most allowed, 24 points, need 48. This and the
    // height test add errors without returning, so the value and range are still checked.
    if (rect->w < 2 * sparkline.points) {
        error(issuePath(path, "w"), "must be at least " + std::to_string(2 * sparkline.points) +
                                        " for " + std::to_string(sparkline.points) +
                                        " points: each is 2 px wide or more");
    }
    if (rect->h < 6) error(issuePath(path, "h"), "must be at least 6");

    const std::string valuePath = issuePath(path, "value");
    const auto value = text(entry, "value", path);
    // An absent value gives an empty list, so the one test below covers a missing value and a text
    // without placeholders. Unlike a bar, a sparkline doesn't accept a fixed number.
    const auto found =
        value ? Template::placeholders(*value) : std::vector<Template::Placeholder>{};
    if (found.empty()) {
        error(valuePath,
              "must be a {{key}}: a list of numbers, or one number whose readings are kept");
        return std::nullopt;
    }
    checkPlaceholders(found, valuePath, sources);
    sparkline.value = *value;
    // Either limit may be left out and then stays unset; zero is not put in its place.
    sparkline.min = number(entry, "min", path);
    sparkline.max = number(entry, "max", path);
    // Compared only when both are given. Equal limits fail as well: min 5 with max 5 leaves no
    // range to draw in.
    if (sparkline.min && sparkline.max && !(*sparkline.max > *sparkline.min)) {
        error(issuePath(path, "max"), "must be more than min");
    }
    sparkline.color = colorValue(entry, "color", path, kAccent);
    sparkline.background = colorValue(entry, "bg", path, kSurface);
    return sparkline;
}

}  // namespace tarn
