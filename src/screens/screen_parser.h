#pragma once
// The screen file reader: turns the bytes of one screen file into a
// CustomScreen, every finding with its place in the file, and where each
// widget entry sits. It never stops at the first problem: each entry is read
// on its own, an entry with an error is left out, and the screen is returned
// only when no finding is an error (warnings never block it).
//
// Pure computation on the caller's thread; the shared tables are built once.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_value.h"
#include "screens/custom_screen.h"
#include "screens/screen_grid.h"
#include "screens/template.h"

namespace tarn {

// The design colour names of screen files and their values.
const std::map<std::string, CustomScreen::Color, std::less<>>& designColors();
// A design colour name (any letter case) or "#RRGGBB"; none otherwise.
std::optional<CustomScreen::Color> parseScreenColor(std::string_view text);
// A number (not a boolean) that is whole with magnitude below 100000.
std::optional<int64_t> wholeNumberValue(const JSONValue& value);
// "prefix.key", or the key alone for an empty prefix.
std::string issuePath(std::string_view prefix, std::string_view key);
// One message per formatter call of the text's placeholders that names no formatter.
std::vector<std::string> formatterProblems(std::string_view text);
// Every scalar of the text the device font at that size cannot draw, in order.
std::string missingGlyphs(std::string_view text, int size);
// The rectangle a widget entry covers once placed; none without whole x and y
// (or, for other types than text and sprite, without whole w and h).
std::optional<CustomScreen::Rect> placementRect(const JSONObject& entry);

class ScreenParser {
public:
    using SourceNames = std::set<std::string, std::less<>>;
    using Keys = std::initializer_list<std::string_view>;

    struct Header {
        std::string title;
        std::optional<std::string> detail;
        std::string titlePath;  // "header" for a text header, else "header.title"
    };

    struct Result {
        std::optional<CustomScreen> screen;  // none when any issue is an error
        std::vector<ScreenIssue> issues;
        std::vector<ScreenPlacement> placements;
    };

    explicit ScreenParser(std::string file) : file_(std::move(file)) {}

    static Result parse(std::string_view bytes, std::string_view id, std::string_view file);

    // None only when the bytes are not a JSON object.
    std::optional<CustomScreen> parseFile(std::string_view bytes, std::string_view id);

    const std::vector<ScreenIssue>& issues() const { return issues_; }
    const std::vector<ScreenPlacement>& placements() const { return placements_; }

    // Value readers: an absent key gives none and no issue.
    std::optional<std::string> text(const JSONObject& object, std::string_view key,
                                    std::string_view prefix);
    std::optional<double> number(const JSONObject& object, std::string_view key,
                                 std::string_view prefix);
    std::optional<int64_t> wholeNumber(const JSONObject& object, std::string_view key,
                                       std::string_view prefix);
    std::optional<int64_t> requiredWholeNumber(const JSONObject& object, std::string_view key,
                                               std::string_view prefix);
    void warnUnknownKeys(const JSONObject& object, std::string_view prefix,
                         const std::vector<std::string_view>& allowed);

    // Document parts.
    std::optional<Header> parseHeader(const JSONValue* value);
    std::vector<CustomScreen::Widget> headerWidgets(const Header& header,
                                                    const SourceNames& sources);
    std::vector<CustomScreen::DataSource> parseSources(const JSONValue* value);

    // Grid, placement and conditions. cellOwners maps each 1 x 1 cell a
    // placed entry fills to that entry's path.
    using CellOwners = std::unordered_map<GridCell, std::string>;
    struct Placed {
        JSONObject entry;  // "at" and "valign" replaced by pixel keys
        std::optional<GridCell> cell;
    };
    std::optional<ScreenGrid> parseGrid(const JSONValue& value, bool hasHeader);
    std::optional<std::vector<int>> parseTracks(const JSONValue* value, std::string_view path);
    // None when the entry is to be skipped.
    std::optional<Placed> placeInGrid(const JSONObject& entry, std::string_view path,
                                      bool hasGridKey, const std::optional<ScreenGrid>& grid,
                                      CellOwners& cellOwners);
    std::optional<CustomScreen::Condition> parseCondition(const JSONObject& entry,
                                                          std::string_view path,
                                                          const SourceNames& sources);

    // Widgets.
    std::vector<CustomScreen::Widget> parseWidgetEntry(const JSONObject& entry,
                                                       std::string_view path,
                                                       const SourceNames& sources);
    std::optional<CustomScreen::Widget> parseWidget(const JSONObject& entry, std::string_view path,
                                                    const SourceNames& sources);
    std::optional<CustomScreen::TextWidget> parseText(
        const JSONObject& entry, std::string_view path, const SourceNames& sources,
        std::optional<std::string_view> textPath = std::nullopt);
    std::vector<CustomScreen::Widget> parseCard(const JSONObject& entry, std::string_view path,
                                                const SourceNames& sources);
    std::optional<CustomScreen::BoxWidget> parseBox(const JSONObject& entry, std::string_view path);
    CustomScreen::BoxWidget parseBoxLook(const JSONObject& entry, std::string_view path,
                                         CustomScreen::Rect rect);
    std::vector<CustomScreen::BoxFrame> parseBoxFrames(const JSONValue* value,
                                                       std::string_view path,
                                                       const CustomScreen::Rect& rect,
                                                       CustomScreen::Color background);

    std::optional<CustomScreen::BarWidget> parseBar(const JSONObject& entry, std::string_view path,
                                                    const SourceNames& sources);
    std::vector<CustomScreen::ColorStop> parseColorStops(const JSONValue* value,
                                                         std::string_view path);
    std::optional<CustomScreen::ButtonWidget> parseButton(const JSONObject& entry,
                                                          std::string_view path,
                                                          const SourceNames& sources);
    std::optional<CustomScreen::SpriteWidget> parseSprite(const JSONObject& entry,
                                                          std::string_view path);
    std::vector<CustomScreen::SpriteFrame> parseSpriteFrames(const JSONValue& value,
                                                             std::string_view path, int count,
                                                             double duration);
    std::optional<CustomScreen::SparklineWidget> parseSparkline(const JSONObject& entry,
                                                                std::string_view path,
                                                                const SourceNames& sources);

    // Rules shared by the widget readers.
    int parseFontSize(const JSONObject& entry, std::string_view path, int defaultSize);
    CustomScreen::Alignment parseAlignment(const JSONObject& entry, std::string_view path);
    bool checkRect(int64_t x, int64_t y, int64_t w, int64_t h, std::string_view path);
    void checkTemplate(std::string_view text, std::string_view path, const SourceNames& sources);
    void checkText(std::string_view text, std::string_view textPath, int fontSize,
                   const SourceNames& sources);
    std::pair<CustomScreen::Color, std::optional<CustomScreen::ColorRule>> parseTextColor(
        const JSONObject& entry, std::string_view path, std::string_view text,
        const SourceNames& sources);
    CustomScreen::ColorRule parseColorRule(const JSONArray& list,
                                           const std::optional<std::string>& by,
                                           std::string_view path);
    std::optional<CustomScreen::Color> parseColor(std::string_view text, std::string_view path);

private:
    // Walks a list whose entries must be objects: each(entry, path) with the
    // entry's path ("frames[2]"). An entry that is no object is reported, then
    // passed over or, under EntryFaults::stop, ends the walk; each may end it
    // too by returning false. Whether the walk reached the end.
    enum class EntryFaults { skip, stop };
    template <typename Each>
    bool eachObject(const JSONArray& list, std::string_view path, Each&& each,
                    EntryFaults faults = EntryFaults::skip);

    void error(std::string path, std::string message);
    void warning(std::string path, std::string message);

    // A colour key with its default: a text that is no colour, or a value
    // that is not text, is reported and the default kept.
    CustomScreen::Color colorValue(const JSONObject& object, std::string_view key,
                                   std::string_view prefix, CustomScreen::Color fallback);
    // "x", "y", "w", "h", all read; none when any fails or the rectangle is bad.
    std::optional<CustomScreen::Rect> requiredRect(const JSONObject& entry, std::string_view path);
    // A whole number key with its default and allowed range.
    int boundedWholeNumber(const JSONObject& object, std::string_view key, std::string_view prefix,
                           int fallback, int low, int high);

    void checkPlaceholders(const std::vector<Template::Placeholder>& found, std::string_view path,
                           const SourceNames& sources);

    std::string file_;
    std::vector<ScreenIssue> issues_;
    std::vector<ScreenPlacement> placements_;
    size_t errorCount_ = 0;
};

}  // namespace tarn
