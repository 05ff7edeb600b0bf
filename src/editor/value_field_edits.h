#pragma once
// The text edits behind a value field and its token menus, and the colour
// texts of a colour well. Pure: every function takes the text current at the
// moment of the call and returns the new one. Placeholder ranges are UTF-8
// byte offsets, so splicing happens on the std::string, never on UTF-16.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/screen_document.h"
#include "screens/custom_screen.h"
#include "screens/template.h"

namespace tarn {

namespace ValueFieldEdits {

// A text that reads no key and is blank or a bare number becomes the token
// alone; anything else gets the token appended after one space (none added
// when the text already ends with a space).
std::string insertToken(std::string_view text, std::string_view token);
// Replaces the position-th placeholder (in text order) whole, or cuts it out
// when there is no replacement. None when there is no such placeholder.
std::optional<std::string> replaceToken(std::string_view text, size_t position,
                                        const std::optional<std::string>& replacement);

}  // namespace ValueFieldEdits

// What a placeholder's token menu shows, and the placeholder texts its
// actions make, always in the canonical spacing.
struct TokenMenu {
    struct Toggle {
        std::string name;
        std::string label;  // the name, two spaces, the example
        bool isOn = false;
    };
    struct Rounding {
        std::optional<int> decimals;  // none: not rounded
        std::string label;
    };

    // The first word of each formatter text, in order ("" for an empty one).
    static std::vector<std::string> formatterNames(const Template::Placeholder& placeholder);
    // "cpu | round 1 | percent".
    static std::string label(const Template::Placeholder& placeholder);
    static std::string helpText(const Template::Placeholder& placeholder);
    // Every formatter but round, in the menu's order.
    static std::vector<Toggle> toggles(const Template::Placeholder& placeholder);
    // "Not rounded", then 0 to 3 decimals.
    static std::vector<Rounding> roundings();

    // Drops every formatter of that name; on appends it at the end.
    static std::string toggleFormatter(const Template::Placeholder& placeholder,
                                       std::string_view name, bool on);
    // Drops every formatter beginning "round"; decimals put "round" (0) or
    // "round N" at the front.
    static std::string setRounding(const Template::Placeholder& placeholder,
                                   std::optional<int> decimals);
};

namespace ColorWellText {

// "#RRGGBB" of sRGB components nominally 0 to 1: 0 and below (and NaN) give
// 00, anything else is capped at 1, times 255, rounded half away from zero.
std::string hexText(double red, double green, double blue);
// The colour a well shows: the value, else the fallback; black when the text
// reads as no colour.
CustomScreen::Color shownColor(const std::optional<std::string>& value, std::string_view fallback);
// What a pick writes: none when the picked colour has no text or its text
// equals the stored value exactly.
std::optional<std::string> pickedText(const std::optional<std::string>& value,
                                      const std::optional<std::string>& picked);

// A widget's colour line: read-only when "color" is a list that makes the
// colour follow the value; else a well over the text of "color".
struct Line {
    bool followsValue = false;
    std::optional<std::string> value;
    std::string fallback;
    bool operator==(const Line&) const = default;
};
// Bars and sparklines fall back to "accent", other kinds to "text".
Line colorLine(const ScreenDocument::Widget& widget);

}  // namespace ColorWellText

}  // namespace tarn
