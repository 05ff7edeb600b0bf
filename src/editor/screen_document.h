#pragma once
// The visual editor's model of one screen file. What the editor changes is
// typed (title, header, grid, widgets placed by cell); everything else is kept
// as ordered JSON, so writing the document back loses nothing the author
// wrote. Reading runs the screen reader first, then the editor's own checks:
// no number beyond a double's range anywhere (it could only be written back
// changed), a "grid" object, and only cards, buttons, bars, sparklines and
// texts placed by cell ("at" with 2 or 4 whole numbers), without "frames".
// The first failing check is the one reported. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"
#include "base/result.h"
#include "base/uuid.h"
#include "macros/stored_enum.h"
#include "screens/custom_screen.h"
#include "screens/screen_grid.h"
#include "screens/screen_not_editable.h"

namespace tarn {

struct ScreenDocument {
    using NotEditable = ScreenNotEditable;

    // The widget kinds the editor edits; the raw value is the file's "type".
    enum class Kind { card, button, bar, sparkline, text };
    // "Card", "Button", "Bar", "Sparkline", "Text": for undo names and messages.
    static std::string_view kindTitle(Kind kind);

    struct Header {
        std::string title;
        std::optional<std::string> detail;
        JSONObject extra;  // other keys of a header object, in file order

        bool operator==(const Header& other) const;
    };

    struct GridSpec {
        // A number of equal tracks, or one weight per track.
        struct Tracks {
            std::optional<int64_t> count;  // set for a count
            std::vector<int64_t> weights;  // used when there is no count

            static Tracks ofCount(int64_t count) { return {count, {}}; }
            static Tracks ofWeights(std::vector<int64_t> weights) {
                return {std::nullopt, std::move(weights)};
            }
            // From "cols" or "rows": a whole number is a count, a list keeps
            // its whole numbers as weights, anything else (or none) is 1.
            static Tracks from(const JSONValue* value);
            JSONValue jsonValue() const;
            // The count, or the number of weights.
            int64_t trackCount() const {
                return count ? *count : static_cast<int64_t>(weights.size());
            }
            bool operator==(const Tracks&) const = default;
        };

        Tracks columns = Tracks::ofCount(1);
        Tracks rows = Tracks::ofCount(1);
        std::optional<JSONValue> gap;
        std::optional<JSONValue> area;
        JSONObject extra;  // other keys of the grid, in file order

        // 8 without "gap", the whole number given, none for anything else.
        std::optional<int64_t> gapPixels() const;
        bool operator==(const GridSpec& other) const;
    };

    struct Widget {
        struct Visibility {
            bool hides = false;  // "hidden" rather than "visible"
            std::string condition;
            bool operator==(const Visibility&) const = default;
        };

        UUID id = UUID::random();  // never written; not part of equality
        Kind kind = Kind::card;
        GridCell at;
        JSONObject fields;  // every key but "type" and "at", in file order

        // A new widget with the starting fields of its kind; a value key
        // (cards, bars, sparklines) becomes its placeholder.
        static Widget newFields(Kind kind, GridCell at,
                                const std::optional<std::string>& valueKey = std::nullopt);

        // None or "" removes the key; a kept key keeps its place.
        void setString(std::string_view key, const std::optional<std::string>& text);
        void setColor(const std::optional<std::string>& color);
        std::optional<CustomScreen::Alignment> alignment() const;
        // "visible" wins over "hidden"; none unless one of them is a text.
        std::optional<Visibility> visibility() const;
        // Removes both keys, then sets one of them to a non-empty text.
        void setVisibility(bool hides, const std::optional<std::string>& condition);
        // The button's "action", read as a screen file reads it; none when
        // missing or not readable.
        std::optional<MacroAction> action() const;

        // Its name in messages: the first non-empty caption, label or text
        // on one line of 24 characters in typographic quotes, else
        // "the card in column 1, row 2" (counted from 1).
        std::string displayName() const;

        // Its line in the file, wrapped before 111 characters; no final
        // line feed.
        std::string jsonLine() const;

        bool operator==(const Widget& other) const;
    };

    std::optional<std::string> title;
    std::optional<Header> header;
    std::optional<JSONValue> background;
    GridSpec grid;
    JSONObject sources;
    std::vector<Widget> widgets;
    JSONObject extra;  // other top-level keys, in file order

    static Result<ScreenDocument, NotEditable> parse(std::string_view bytes);
    // The refusal of parse, none when the editor can open the bytes.
    static std::optional<NotEditable> editorProblem(std::string_view bytes);

    // The whole file in the editor's one layout: what is previewed, checked
    // and saved.
    std::string jsonText() const;

    // The name a button's "action" gives a key: a named key, "f1" to "f20",
    // or a character typed without shift; none otherwise ("enter" is never
    // written).
    static std::optional<std::string> keyName(uint16_t usage);
    // What a button stores under "action": a nameable keystroke in the short
    // form {"kind", "key", "modifiers"}, anything else in the stored form of
    // macro actions with "kind" first and the other keys ascending.
    static JSONValue actionValue(const MacroAction& action);

    bool operator==(const ScreenDocument& other) const;
};

template <>
struct StoredTexts<ScreenDocument::Kind> {
    static constexpr std::string_view texts[] = {"card", "button", "bar", "sparkline", "text"};
};

}  // namespace tarn
