/*
 * Gives the parser's source files one set of limits, key lists and message helpers, so that checks
 * and the wording of errors agree between them. Nothing here changes after it is built: the widget
 * key lists and the color names are made on first use and then handed out by reference. The path
 * and quoting helpers shape the text that goes into error() and warning(). eachObject, a member
 * template of ScreenParser, is defined here because the files that call it with their own
 * callables need its body.
 */
#pragma once
// What the screen file reader's parts share: the panel's limits, the keys each
// part accepts, the small text helpers of its messages and its walk over lists.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "base/unicode.h"
#include "base/url.h"
#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "screens/pushed_values.h"
#include "screens/screen_action.h"
#include "screens/screen_parser.h"
#include "screens/template.h"

namespace tarn::screen_rules {

using Screen = CustomScreen;

// The two bounds enclose 264 px of usable height. parseGrid accepts a bottom edge equal to
// kBottom, so it is the first row outside, not the last one inside.
constexpr int kTop = 28;      // below the status bar
constexpr int kBottom = 292;  // above the page dots
constexpr int64_t kNodeLimit = 108;
constexpr int64_t kSpriteSlots = 8;
// Far above what one page can show (108 nodes); keeps one file from asking
// for unbounded work.
constexpr size_t kSourceLimit = 256;
constexpr size_t kTitleLength = 40;
constexpr size_t kLineLength = 64;

constexpr Screen::Color kTextColor = 0xF2F4F6;
constexpr Screen::Color kSurface = 0x15171A;
constexpr Screen::Color kBorder = 0x2A2E34;
constexpr Screen::Color kTextMute = 0x6B747E;
constexpr Screen::Color kBackground = 0x0A0B0C;
constexpr Screen::Color kAccent = 0xFFB020;

inline const std::vector<std::string_view> kTopLevelKeys = {"title",   "header", "background",
                                                            "sources", "grid",   "widgets"};
inline const std::vector<std::string_view> kSourceKeys = {
    "shell", "url", "push", "builtin", "every", "decimals", "field", "headers", "expires"};

// Adds the two condition keys that widgets have in common, so a widget's own list need not repeat
// them.
inline std::vector<std::string_view> widgetKeys(std::initializer_list<std::string_view> own) {
    std::vector<std::string_view> keys(own);
    keys.push_back("visible");
    keys.push_back("hidden");
    return keys;
}

// The static local is built once, on the first call, and the reference stays valid for the rest of
// the program. The other widget lists work the same way.
inline const std::vector<std::string_view>& textWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "text", "size", "color", "colorBy", "align"});
    return keys;
}
inline const std::vector<std::string_view>& cardWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "caption", "value", "size", "color", "colorBy",
                    "captionColor", "align", "bg", "border", "borderWidth", "radius"});
    return keys;
}
inline const std::vector<std::string_view>& boxWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "bg", "border", "borderWidth", "radius", "frames"});
    return keys;
}

inline const std::vector<std::string_view>& barWidgetKeys() {
    static const auto keys = widgetKeys({"type", "x", "y", "w", "h", "value", "max", "color",
                                         "track", "border", "borderWidth", "radius", "inset"});
    return keys;
}
inline const std::vector<std::string_view>& buttonWidgetKeys() {
    static const auto keys = widgetKeys({"type", "x", "y", "w", "h", "label", "icon", "action",
                                         "size", "color", "bg", "border", "borderWidth", "radius"});
    return keys;
}
inline const std::vector<std::string_view>& sparklineWidgetKeys() {
    static const auto keys =
        widgetKeys({"type", "x", "y", "w", "h", "value", "points", "color", "bg", "min", "max"});
    return keys;
}
// There is no "w" or "h" because a sprite has a fixed size, 120 by 112 px in placeInGrid, which
// therefore sets just x and y.
inline const std::vector<std::string_view>& spriteWidgetKeys() {
    static const auto keys = widgetKeys({"type", "x", "y", "sheet", "count", "for", "frames"});
    return keys;
}

inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// "color[2]": an entry of the list at path.
inline std::string indexPath(std::string_view path, size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

inline std::string quotedText(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Joined once and cached, since the same list ends each color message.
inline const std::string& designColorNames() {
    static const std::string names = [] {
        std::vector<std::string> list;
        for (const auto& [name, value] : designColors()) list.push_back(name);
        return joined(list, ", ");
    }();
    return names;
}

inline std::string colorMessage() {
    return "must be \"#RRGGBB\" or a design color: " + designColorNames();
}

// Built from the enum itself, so a new built-in value appears in the messages without an edit
// here.
inline std::string builtinNames() {
    std::vector<std::string> names;
    for (auto source : allCases<BuiltinSource>()) names.emplace_back(rawValue(source));
    return joined(names, ", ");
}

// Seconds between readings when the file gives no "every". The switch has no default, which lets a
// compiler warn when a new enumerator lacks a case; the return after it covers a value outside the
// enumerators.
inline double defaultInterval(BuiltinSource source) {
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
inline std::vector<std::string> builtinFields(BuiltinSource source) {
    switch (source) {
        case BuiltinSource::battery:
            return {"charging"};
        case BuiltinSource::disk:
            return {"percent"};
        default:
            return {};
    }
}

using ScreenBuilder::lineHeight;

// These four sizes are the whole choice; placeInGrid measures with 14 when a size is not among
// them.
inline bool isFontSize(int64_t size) {
    return size == 14 || size == 18 || size == 24 || size == 34;
}

using unicode::trimSpacesAndTabs;

using ScreenBuilder::firstCharacters;

inline bool hasPlaceholder(std::string_view text) {
    return !Template::keys(text).empty();
}

// "expected , or } at line 3, column 7": the place counted in characters.
inline std::string jsonFault(std::string_view bytes, const JSONValue::ParseError& error) {
    // The offset is clamped because substr throws when it starts past the end, and so that a fault
    // at the end of the input still gets a place.
    const size_t offset = std::min(error.offset, bytes.size());
    const std::string_view before = bytes.substr(0, offset);
    const size_t lineStart = before.rfind('\n');
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::string_view lineText =
        lineStart == std::string_view::npos ? before : before.substr(lineStart + 1);
    // Counts code points rather than bytes, so an accented letter stored as two bytes moves the
    // column by one.
    const size_t column = unicode::codePoints(lineText).size() + 1;
    return error.message + " at line " + std::to_string(line) + ", column " +
           std::to_string(column);
}

inline std::vector<std::string> formatterProblemsOf(
    const std::vector<Template::Placeholder>& found) {
    std::vector<std::string> problems;
    for (const auto& placeholder : found) {
        for (const auto& call : placeholder.formatters) {
            // A formatter's name ends at the first space: "round 2" is looked up as "round".
            // Without a space find gives npos and substr takes the whole call.
            const std::string name = call.substr(0, call.find(' '));
            if (fromRawValue<Template::Formatter>(name)) continue;
            problems.push_back(quotedText(name) +
                               " is not a formatter; use short, percent, round, duration, upper, "
                               "lower");
        }
    }
    return problems;
}

// Adds up the frames of the sprites and passes over other widget types. The sum is 64 bits wide,
// so it can be compared directly with kSpriteSlots.
inline int64_t spriteFrameCount(const std::vector<Screen::Widget>& widgets) {
    int64_t total = 0;
    for (const auto& widget : widgets) {
        if (const auto* sprite = std::get_if<Screen::SpriteWidget>(&widget)) total += sprite->count;
    }
    return total;
}

}  // namespace tarn::screen_rules

namespace tarn {

// Calls each with the object and its path, such as "widgets[2]". False means the walk was cut
// short, either by a non-object under EntryFaults::stop or by the callable. Under another setting
// non-objects are reported and skipped, so true does not mean the list was free of faults.
template <typename Each>
bool ScreenParser::eachObject(const JSONArray& list, std::string_view path, Each&& each,
                              EntryFaults faults) {
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string entryPath = screen_rules::indexPath(path, index);
        const JSONObject* entry = list[index].objectValue();
        if (!entry) {
            error(entryPath, "must be an object");
            if (faults == EntryFaults::stop) return false;
            continue;
        }
        // A callable that returns nothing cannot be tested with "!", so the choice has to be made
        // at compile time. Such a callable cannot end the walk; one that returns a result ends it
        // with false.
        if constexpr (std::is_void_v<
                          std::invoke_result_t<Each&, const JSONObject&, const std::string&>>) {
            each(*entry, entryPath);
        } else if (!each(*entry, entryPath)) {
            return false;
        }
    }
    return true;
}

}  // namespace tarn
