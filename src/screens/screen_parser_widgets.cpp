/*
 * Turns the JSON entry of one widget into finished widget structs and reports what is wrong with
 * it on the way. parseWidgetEntry sends a card to parseCard, which yields several widgets, and
 * hands other types to parseWidget, which picks the parser for the type. Those parsers share
 * helpers for rectangles, templates, colors and font sizes. The state they have in common is
 * errorCount_: a helper may report an error, return a fallback and let parsing go on, and the two
 * dispatchers compare the count before and after to drop a widget that had errors.
 */
#include "screens/screen_parser.h"
#include "screens/screen_parser_rules.h"

namespace tarn {

using namespace screen_rules;

// Widget dispatch and shared rules

std::vector<CustomScreen::Widget> ScreenParser::parseWidgetEntry(const JSONObject& entry,
                                                                 std::string_view path,
                                                                 const SourceNames& sources) {
    // A card becomes a box plus one or two text widgets, which is why the result is a vector;
    // other types give one widget or none.
    const JSONValue* type = entry.value("type");
    const std::string* typeText = type ? type->stringValue() : nullptr;
    if (typeText && *typeText == "card") {
        const size_t errorsBefore = errorCount_;
        auto widgets = parseCard(entry, path, sources);
        // parseCard can report an error, such as a width below 32, and still return its widgets,
        // so the count decides whether they are kept.
        if (errorCount_ != errorsBefore) widgets.clear();
        return widgets;
    }
    if (auto widget = parseWidget(entry, path, sources)) return {std::move(*widget)};
    return {};
}

// Picks the parser by "type" and returns its widget only if no error was added meanwhile. A card
// has no branch here because parseWidgetEntry takes it out first.
std::optional<CustomScreen::Widget> ScreenParser::parseWidget(const JSONObject& entry,
                                                              std::string_view path,
                                                              const SourceNames& sources) {
    // A count is compared, not a flag, because errors from earlier entries may already be in
    // errorCount_ and must not condemn this one.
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
    // The type parsers go on with defaults after many errors so that one run can report several. A
    // widget built that way is dropped here.
    if (errorCount_ != errorsBefore) return std::nullopt;
    return widget;
}

// Falls back to defaultSize when "size" is absent, unreadable or not a device size. The caller
// thus has a usable size for its layout arithmetic even after an error.
int ScreenParser::parseFontSize(const JSONObject& entry, std::string_view path, int defaultSize) {
    if (!entry.value("size")) return defaultSize;
    const auto size = wholeNumber(entry, "size", path);
    if (!size) return defaultSize;
    if (isFontSize(*size)) return static_cast<int>(*size);
    error(issuePath(path, "size"),
          std::to_string(*size) + " is not a device font size; use 14, 18, 24, 34");
    return defaultSize;
}

// Left is the answer for a missing "align" as well as for a bad one. parseCard wants right as its
// default and therefore looks for the key before calling this.
CustomScreen::Alignment ScreenParser::parseAlignment(const JSONObject& entry,
                                                     std::string_view path) {
    const auto written = text(entry, "align", path);
    if (!written) return CustomScreen::Alignment::left;
    if (auto alignment = fromRawValue<CustomScreen::Alignment>(*written)) return *alignment;
    error(issuePath(path, "align"),
          quotedText(*written) + " is not an alignment; use left, center or right");
    return CustomScreen::Alignment::left;
}

// Runs all the checks instead of stopping at the first, so a rectangle that is both too wide and
// too low gets both messages. The far edges are exclusive: on the 480 px panel x 400 with w 80
// sums to 480 and passes, while w 81 is reported.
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
    // Compares counts so that errors reported before this call do not make a good rectangle fail.
    return errorCount_ == errorsBefore;
}

void ScreenParser::checkTemplate(std::string_view text, std::string_view path,
                                 const SourceNames& sources) {
    checkPlaceholders(Template::placeholders(text), path, sources);
}

void ScreenParser::checkPlaceholders(const std::vector<Template::Placeholder>& found,
                                     std::string_view path, const SourceNames& sources) {
    // The set makes a key that is used several times in one text yield a single message.
    std::set<std::string_view> keys;
    for (const auto& placeholder : found) keys.insert(placeholder.key);
    for (const auto key : keys) {
        if (!Template::resolve(key, sources)) {
            error(std::string(path), "{{" + std::string(key) + "}} is not a source in this file");
        }
    }
    for (auto& problem : formatterProblemsOf(found)) error(std::string(path), std::move(problem));
}

// Checks a text in its written form for placeholders and length, and in its rendered form for
// glyphs. fontSize matters because the glyph lookup is done in the font of that size.
void ScreenParser::checkText(std::string_view text, std::string_view textPath, int fontSize,
                             const SourceNames& sources) {
    const auto found = Template::placeholders(text);
    checkPlaceholders(found, textPath, sources);
    const bool placeholders = !found.empty();
    // Runs only when no placeholder at all was recognized; a text with one valid {{key}} and one
    // broken one gets no warning here.
    if (!placeholders && text.find("{{") != std::string_view::npos) {
        warning(std::string(textPath),
                "has \"{{\" but no valid {{key}}; it will be shown as written");
    }

    // Rendering without values leaves the literal text, and the loop then takes out each "--" so
    // that only the remaining characters are tested for glyphs. The search resumes at the erased
    // position, so "----" disappears completely.
    std::string shown = Template::render(text, {});
    for (size_t at = shown.find("--"); at != std::string::npos; at = shown.find("--", at)) {
        shown.erase(at, 2);
    }
    // Folding has to come before the glyph test, so that characters it replaces are not reported
    // as missing.
    shown = DeviceTextFolding::fold(std::move(shown));
    if (MontserratMetrics::font(fontSize).lacksGlyph(shown)) {
        // A set lists a character once, however often the text repeats it, and in code point
        // order.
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

    // The byte count is a cheap first test: a text never has more graphemes than bytes, so a short
    // one skips the real count. Texts with placeholders are left out because their final length
    // depends on the values.
    if (!placeholders && text.size() > kLineLength &&
        unicode::graphemeCount(unicode::trimWhiteSpace(text)) > kLineLength) {
        warning(std::string(textPath),
                "is longer than " + std::to_string(kLineLength) + " characters and will be cut");
    }
}

std::pair<CustomScreen::Color, std::optional<CustomScreen::ColorRule>> ScreenParser::parseTextColor(
    const JSONObject& entry, std::string_view path, std::string_view text,
    const SourceNames& sources) {
    // Returns either a plain color without a rule, or kTextColor together with the rule built from
    // a "color" list. "colorBy" is checked in both cases, even when no list uses it.
    const std::string colorPath = issuePath(path, "color");
    const std::string colorByPath = issuePath(path, "colorBy");
    // The parameter named text hides the member function, hence the explicit this.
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
        // Without "colorBy" the rule follows the shown text, so a text with no placeholder would
        // pick the same color forever.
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

// Sorts the list entries into numeric stops ("at") and word matches ("is"). A return inside the
// lambda skips just that entry, so the remaining ones are still checked and collected.
CustomScreen::ColorRule ScreenParser::parseColorRule(const JSONArray& list,
                                                     const std::optional<std::string>& by,
                                                     std::string_view path) {
    CustomScreen::ColorRule rule;
    rule.by = by;
    eachObject(list, path, [&](const JSONObject& element, const std::string& elementPath) {
        warnUnknownKeys(element, elementPath, {"at", "is", "color"});
        if (!element.value("color")) {
            error(issuePath(elementPath, "color"), "is missing");
            return;
        }
        const auto written = text(element, "color", elementPath);
        if (!written) return;
        const auto color = parseColor(*written, issuePath(elementPath, "color"));
        if (!color) return;

        const bool hasAt = element.value("at") != nullptr;
        const bool hasIs = element.value("is") != nullptr;
        // Equal flags mean that both keys are present or both are absent; exactly one is required,
        // since it decides which list the color joins.
        if (hasAt == hasIs) {
            error(elementPath,
                  "needs either \"at\" (a number: this color from there up) or \"is\" (a word: "
                  "this color when the value is exactly that)");
            return;
        }
        if (hasAt) {
            if (const auto at = number(element, "at", elementPath)) {
                rule.stops.push_back({*at, *color});
            }
        } else if (const auto is = text(element, "is", elementPath)) {
            // Words are stored trimmed and in lower case, so " Passing " is kept as "passing". A
            // value has to be in the same form to equal it.
            rule.matches.push_back(
                {Template::apply(Template::Formatter::lower, trimSpacesAndTabs(*is), std::nullopt),
                 *color});
        }
    });
    // Stops end up ascending whatever order the file uses: 85, 0, 60 becomes 0, 60, 85. The sort
    // is stable, so two stops with the same "at" keep their file order.
    std::stable_sort(rule.stops.begin(), rule.stops.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    return rule;
}

// Reports the bad color itself, so a caller that gets nullopt can simply skip the entry.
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
    // A caller can name another place for complaints about the content; the messages about
    // position and size still use path.
    const std::string textPath =
        textPathGiven ? std::string(*textPathGiven) : issuePath(path, "text");
    warnUnknownKeys(entry, path, textWidgetKeys());
    const int fontSize = parseFontSize(entry, path, 14);
    const auto alignment = parseAlignment(entry, path);

    const auto x = requiredWholeNumber(entry, "x", path);
    if (!x) return std::nullopt;
    const auto y = requiredWholeNumber(entry, "y", path);
    if (!y) return std::nullopt;
    // The width stays optional: left-aligned text can do without a column, and widget.width is
    // then left untouched.
    std::optional<int64_t> w;
    if (entry.value("w")) w = wholeNumber(entry, "w", path);
    // Without a usable "h" the text is as high as one line of its font.
    int64_t h = lineHeight(fontSize);
    if (entry.value("h")) {
        if (auto given = wholeNumber(entry, "h", path)) h = *given;
    }
    if (alignment != CustomScreen::Alignment::left && !w) {
        error(issuePath(path, "w"), "is needed to align text " + std::string(rawValue(alignment)) +
                                        ": it is the column the text is aligned within");
    }
    // With no width the rest of the panel is assumed, so x 400 is checked with w 80. The minimum
    // of 1 makes x 480 fail as outside the panel, not as a width below 1. The result is ignored
    // because parseWidget drops the widget on any error.
    checkRect(*x, *y, w ? *w : std::max<int64_t>(1, kPanelWidth - *x), h, path);

    const auto content = text(entry, "text", path);
    // Content that collapses to nothing is treated like missing content.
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

// Lays a card out as plain widgets: a box, an optional caption and the value. Early returns give
// an empty vector; other errors let the layout finish and leave the dropping to parseWidgetEntry.
std::vector<CustomScreen::Widget> ScreenParser::parseCard(const JSONObject& entry,
                                                          std::string_view path,
                                                          const SourceNames& sources) {
    warnUnknownKeys(entry, path, cardWidgetKeys());
    // All four are read before the test, so a missing "x" does not keep the others from being
    // looked at.
    const auto x = requiredWholeNumber(entry, "x", path);
    const auto y = requiredWholeNumber(entry, "y", path);
    const auto w = requiredWholeNumber(entry, "w", path);
    const auto h = requiredWholeNumber(entry, "h", path);
    if (!x || !y || !w || !h) return {};
    // The layout below computes with these numbers and narrows them to int, so it starts only from
    // a rectangle that passed.
    if (!checkRect(*x, *y, *w, *h, path)) return {};

    // Cards at least 80 px high get the large value font unless "size" says otherwise.
    const int valueSize = parseFontSize(entry, path, *h >= 80 ? 34 : 24);
    const auto alignment =
        entry.value("align") ? parseAlignment(entry, path) : CustomScreen::Alignment::right;
    const auto caption = text(entry, "caption", path);

    const int V = lineHeight(valueSize);
    const int C = lineHeight(14);
    // The 26 px are 10 above the caption, 14 below the value and a 2 px gap. If C were 16 and V
    // 28, the limit would be 70: a card of 70 puts the caption at 10 to 26 and the value at 28 to
    // 56, and a card of 69 sets them side by side.
    const int stackedHeight = C + V + 26;
    const bool beside = caption && *h < stackedHeight;
    // Side by side, the value needs just 6 px above and below. Without a caption it keeps its 14
    // px bottom margin and at least 12 px on top.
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

    // Includes a 12 px gap to the value. The caption is measured without values, so a placeholder
    // in it counts only with what it renders to before they arrive.
    const int64_t captionWidth =
        beside ? MontserratMetrics::width(Template::render(*caption, {}), 14) + 12 : 0;
    // The 24 px are the side margins. A 200 px card with a 50 px caption beside the value has
    // captionWidth 62 and leaves 114 for the value, which starts at 74 and ends at 188, 12 px from
    // the edge.
    const int64_t valueWidth = std::max<int64_t>(1, *w - 24 - captionWidth);
    if (MontserratMetrics::width(Template::render(*value, {}), valueSize) > valueWidth) {
        warning(issuePath(path, "value"), "is wider than the card even before its values arrive");
    }

    CustomScreen::BoxWidget box = parseBoxLook(entry, path, {int(*x), int(*y), int(*w), int(*h)});

    std::optional<CustomScreen::TextWidget> captionWidget;
    // Tests the key and not the parsed string, so a "caption" that is present but unusable is
    // reported, while an absent one simply gives a card without a caption.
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
                // Takes off the gap that captionWidth includes, leaving the measured text width.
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
    // Beside a caption the value is centered in the height; otherwise it sits 14 px above the
    // bottom edge, with or without a caption over it.
    valueLine.y = beside ? int(*y) + (int(*h) - V) / 2 : int(*y) + int(*h) - 14 - V;

    // The order is box, caption, value, so the texts follow the background they belong on.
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

    CustomScreen::BoxWidget box = parseBoxLook(entry, path, {int(*x), int(*y), int(*w), int(*h)});
    // Frames come after the look because they inherit the box's final rectangle and background.
    box.frames =
        parseBoxFrames(entry.value("frames"), issuePath(path, "frames"), box.rect, box.background);
    return box;
}

// A card draws its frame as a box does: fill, border and corners.
CustomScreen::BoxWidget ScreenParser::parseBoxLook(const JSONObject& entry, std::string_view path,
                                                   CustomScreen::Rect rect) {
    // The rectangle is taken as given; parseBox and parseCard have already passed it through
    // checkRect.
    CustomScreen::BoxWidget box;
    box.rect = rect;
    box.background = colorValue(entry, "bg", path, kSurface);
    box.border = colorValue(entry, "border", path, kBorder);
    box.borderWidth = boundedWholeNumber(entry, "borderWidth", path, 1, 0, 16);
    box.radius = boundedWholeNumber(entry, "radius", path, 8, 0, 160);
    return box;
}

// Each frame is stored complete, with whatever it leaves out filled in from the box. No "frames"
// key gives an empty list without a message.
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
    eachObject(*list, path, [&](const JSONObject& element, const std::string& elementPath) {
        warnUnknownKeys(element, elementPath, {"for", "x", "y", "w", "h", "bg"});
        if (!element.value("for")) {
            error(issuePath(elementPath, "for"), "is missing: the seconds this frame shows");
            return;
        }
        const auto duration = number(element, "for", elementPath);
        if (!duration) return;
        // There is no return here, so the rectangle and color of a frame with a bad duration are
        // still checked.
        if (*duration < 0.1 || *duration > 3600) {
            error(issuePath(elementPath, "for"), "must be between 0.1 and 3600 seconds");
        }
        // Takes one side from the frame or else from the box. For a box at 10, 40 sized 100 by 20,
        // a frame with only "y": 96 and "h": 4 becomes 10, 96, 100, 4.
        auto side = [&](std::string_view key, int fallback) {
            if (!element.value(key)) return fallback;
            const auto whole = wholeNumber(element, key, elementPath);
            return whole ? static_cast<int>(*whole) : fallback;
        };
        CustomScreen::BoxFrame frame;
        frame.duration = *duration;
        frame.rect = {side("x", rect.x), side("y", rect.y), side("w", rect.w), side("h", rect.h)};
        // The merged rectangle needs its own check even though the box passed: a frame that moves
        // a 100 px wide box to x 400 would end at 500.
        checkRect(frame.rect.x, frame.rect.y, frame.rect.w, frame.rect.h, elementPath);
        frame.background = colorValue(element, "bg", elementPath, background);
        frames.push_back(frame);
    });
    return frames;
}

}  // namespace tarn
