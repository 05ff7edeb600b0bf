/*
 * Computes new texts for the value field, the token menu and the colour well. A token menu's
 * change takes two steps: toggleFormatter or setRounding rebuilds one placeholder's text from its
 * formatter list, and replaceToken can then splice that text over the old one by its position.
 * insertToken handles a new reference instead. The colour functions keep the stored text apart
 * from the shown colour, so a fallback can be displayed without being written. No state is kept
 * between calls.
 */
#include "editor/value_field_edits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/unicode.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

// The whole text as a floating-point number, as the platform's number reader
// takes it: one leading sign, "inf" and "nan" included.
bool readsAsNumber(std::string_view text) {
    // from_chars accepts a minus but no plus, so one plus is taken off first; "+5" then reads as
    // 5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses text that only begins with a number, such as "5 GB".
    return error == std::errc() && end == text.data() + text.size();
}

std::string_view firstWord(std::string_view formatter) {
    return formatter.substr(0, formatter.find(' '));
}

std::string withFormatters(const Template::Placeholder& placeholder,
                           std::vector<std::string> formatters) {
    Template::Placeholder changed{placeholder.range, placeholder.key, std::move(formatters)};
    return changed.description();
}

struct ToggleRow {
    Template::Formatter formatter;
    std::string_view example;
};
// The order here is the menu's order. Rounding is absent because it takes a number and has its own
// list in roundings.
constexpr ToggleRow kToggles[] = {
    {Template::Formatter::short_, "1234567 → 1.2M"},
    {Template::Formatter::percent, "53.4 → 53%"},
    {Template::Formatter::duration, "seconds → 2h 14m"},
    {Template::Formatter::upper, "UPPER CASE"},
    {Template::Formatter::lower, "lower case"},
};

}  // namespace

namespace ValueFieldEdits {

std::string insertToken(std::string_view text, std::string_view token) {
    const auto trimmed = unicode::trimSpacesAndTabs(text);
    // "42" is replaced by the token, while "CPU" becomes "CPU " plus the token. A text that
    // already reads a key is extended, not replaced.
    if (Template::keys(text).empty() && (trimmed.empty() || readsAsNumber(trimmed)))
        return std::string(token);
    std::string out(text);
    if (out.empty() || out.back() != ' ') out += ' ';
    out += token;
    return out;
}

std::optional<std::string> replaceToken(std::string_view text, size_t position,
                                        const std::optional<std::string>& replacement) {
    const auto found = Template::placeholders(text);
    if (position >= found.size()) return std::nullopt;
    const auto& range = found[position].range;
    // The range is half open and position counts from 0: in "a {{x}} b" placeholder 0 spans 2 to
    // 7, so cutting it out leaves "a " and " b" with both spaces kept.
    std::string out(text.substr(0, range.start));
    if (replacement) out += *replacement;
    out += text.substr(range.end);
    return out;
}

}  // namespace ValueFieldEdits

std::vector<std::string> TokenMenu::formatterNames(const Template::Placeholder& placeholder) {
    std::vector<std::string> names;
    for (const auto& formatter : placeholder.formatters) names.emplace_back(firstWord(formatter));
    return names;
}

std::string TokenMenu::label(const Template::Placeholder& placeholder) {
    std::string out = placeholder.key;
    for (const auto& formatter : placeholder.formatters) out += " | " + formatter;
    return out;
}

std::string TokenMenu::helpText(const Template::Placeholder& placeholder) {
    return "Change how {{" + placeholder.key + "}} is shown";
}

std::vector<TokenMenu::Toggle> TokenMenu::toggles(const Template::Placeholder& placeholder) {
    const auto names = formatterNames(placeholder);
    std::vector<Toggle> out;
    for (const auto& row : kToggles) {
        std::string name(rawValue(row.formatter));
        const bool on = std::find(names.begin(), names.end(), name) != names.end();
        out.push_back({name, name + "  " + std::string(row.example), on});
    }
    return out;
}

std::vector<TokenMenu::Rounding> TokenMenu::roundings() {
    std::vector<Rounding> out{{std::nullopt, "Not rounded"}};
    for (int decimals = 0; decimals <= 3; ++decimals)
        out.push_back({decimals, decimals == 1 ? "1 decimal" : std::to_string(decimals) + " decimals"});
    return out;
}

std::string TokenMenu::toggleFormatter(const Template::Placeholder& placeholder,
                                       std::string_view name, bool on) {
    std::vector<std::string> formatters;
    // The name is dropped even when it is being turned on, so a formatter already present moves to
    // the end without a duplicate: "cpu | percent | round 1" becomes "cpu | round 1 | percent".
    for (const auto& formatter : placeholder.formatters)
        if (firstWord(formatter) != name) formatters.push_back(formatter);
    if (on) formatters.emplace_back(name);
    return withFormatters(placeholder, std::move(formatters));
}

std::string TokenMenu::setRounding(const Template::Placeholder& placeholder,
                                   std::optional<int> decimals) {
    std::vector<std::string> formatters;
    for (const auto& formatter : placeholder.formatters)
        if (!formatter.starts_with("round")) formatters.push_back(formatter);
    // With 2 decimals "cpu | percent | round" becomes "cpu | round 2 | percent"; with none the
    // rounding is just gone.
    if (decimals)
        formatters.insert(formatters.begin(),
                          *decimals == 0 ? std::string("round") : "round " + std::to_string(*decimals));
    return withFormatters(placeholder, std::move(formatters));
}

namespace ColorWellText {

std::string hexText(double red, double green, double blue) {
    auto byte = [](double component) -> unsigned {
        // A negated test, because comparisons with NaN are false and converting NaN to an integer
        // is undefined.
        if (!(component > 0)) return 0;  // NaN too
        // 0.5 gives 127.5, which rounds to 128 and is written 80.
        return static_cast<unsigned>(std::round(std::min(component, 1.0) * 255));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(red), byte(green), byte(blue));
    return text;
}

CustomScreen::Color shownColor(const std::optional<std::string>& value, std::string_view fallback) {
    // The fallback is used only when there is no value; a value that does not parse gives black
    // instead.
    return parseScreenColor(value ? std::string_view(*value) : fallback).value_or(0x000000);
}

std::optional<std::string> pickedText(const std::optional<std::string>& value,
                                      const std::optional<std::string>& picked) {
    if (!picked || (value && *value == *picked)) return std::nullopt;
    return picked;
}

Line colorLine(const ScreenDocument::Widget& widget) {
    const JSONValue* color = widget.fields.value("color");
    if (color && color->arrayValue()) return {true, std::nullopt, {}};
    const bool accent = widget.kind == ScreenDocument::Kind::bar ||
                        widget.kind == ScreenDocument::Kind::sparkline;
    // A color that is neither a list nor a string counts as no value, so the well shows the
    // fallback.
    return {false,
            color && color->stringValue() ? std::optional<std::string>(*color->stringValue())
                                          : std::nullopt,
            accent ? "accent" : "text"};
}

}  // namespace ColorWellText

}  // namespace tarn
