/*
 * Checks the text edits made when a user inserts, reformats or removes a {{key}} in a value field,
 * and the text a colour field reads and writes. TokenMenu works on one parsed placeholder and
 * returns its complete new text, the form that ValueFieldEdits::replaceToken can splice back into
 * the field. The functions take their input as arguments and return the result, so the tests need
 * no fixture or order of calls.
 */
#include "editor/value_field_edits.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarn {
namespace {

// Parses text that should hold exactly one placeholder. An empty result is reported and gives a
// default placeholder, because front() on an empty vector is undefined.
Template::Placeholder only(std::string_view text) {
    auto found = Template::placeholders(text);
    EXPECT_EQ(found.size(), 1u) << text;
    return found.empty() ? Template::Placeholder{} : found.front();
}

struct InsertCase {
    std::string_view text;
    std::string_view expected;
};
// A blank field or one that is a number as a whole is replaced; other text is kept and the token
// appended. "12.5 %" is not a whole number, so it is kept. One space separates the two, and none
// is added when the text already ends in one: "CPU " gives "CPU {{cpu}}".
constexpr InsertCase kInserts[] = {
    {"", "{{cpu}}"},
    {"   ", "{{cpu}}"},
    {" \t100\t", "{{cpu}}"},
    {"12.5", "{{cpu}}"},
    {"-3e2", "{{cpu}}"},
    {"CPU", "CPU {{cpu}}"},
    {"CPU ", "CPU {{cpu}}"},
    {"12.5 %", "12.5 % {{cpu}}"},
    {"{{mem}}", "{{mem}} {{cpu}}"},
    // Already reads a key: appended even though the rest is blank.
    {"{{mem}} ", "{{mem}} {{cpu}}"},
};

TEST(ValueFieldEdits, InsertTokenReplacesBlankOrNumberElseAppends) {
    for (const auto& c : kInserts)
        EXPECT_EQ(ValueFieldEdits::insertToken(c.text, "{{cpu}}"), c.expected) << '"' << c.text << '"';
}

TEST(ValueFieldEdits, ReplaceTokenSplicesAtByteOffsets) {
    // No replacement means removal. The spaces on both sides stay, hence the two in "Load  now".
    EXPECT_EQ(ValueFieldEdits::replaceToken("Load {{cpu}} now", 0, std::nullopt), "Load  now");
    // Of two equal placeholders only the one at the position changes.
    EXPECT_EQ(ValueFieldEdits::replaceToken("{{cpu}}/{{cpu}}", 1, "{{cpu | percent}}"),
              "{{cpu}}/{{cpu | percent}}");
    // "Température ☀️ " is more UTF-8 bytes than UTF-16 units.
    EXPECT_EQ(ValueFieldEdits::replaceToken("Température ☀️ {{t}} °C", 0, "{{t | round}}"),
              "Température ☀️ {{t | round}} °C");
    // Positions count from 0, so 1 is past the single placeholder. The result is then empty, which
    // differs from a removal, where the edited text comes back.
    EXPECT_EQ(ValueFieldEdits::replaceToken("Load {{cpu}}", 1, std::nullopt), std::nullopt);
    EXPECT_EQ(ValueFieldEdits::replaceToken("no placeholder", 0, "x"), std::nullopt);
}

TEST(TokenMenu, RoundingKeepsOtherFormattersInCanonicalSpacing) {
    auto step = [](std::string text, std::optional<int> decimals) {
        return TokenMenu::setRounding(only(text), decimals);
    };
    // The new rounding goes in front of percent, so the number is rounded before it is formatted.
    // The steps that follow reuse the result, as repeated menu choices would.
    std::string text = step("{{cpu|percent}}", 1);
    EXPECT_EQ(text, "{{cpu | round 1 | percent}}");
    // Zero decimals is written as a bare "round", without the number; no value at all takes the
    // rounding out.
    text = step(text, 0);
    EXPECT_EQ(text, "{{cpu | round | percent}}");
    text = step(text, std::nullopt);
    EXPECT_EQ(text, "{{cpu | percent}}");
    EXPECT_EQ(step("{{cpu}}", std::nullopt), "{{cpu}}");
    // Two roundings collapse into one at the place of the first, and "short" keeps its position
    // after it.
    EXPECT_EQ(step("{{cpu | round 2 | short | round}}", 3), "{{cpu | round 3 | short}}");
}

TEST(TokenMenu, ToggleRemovesEveryFormatterOfTheNameAndAppendsWhenOn) {
    EXPECT_EQ(TokenMenu::toggleFormatter(only("{{cpu | percent | percent}}"), "percent", false),
              "{{cpu}}");
    EXPECT_EQ(TokenMenu::toggleFormatter(only("{{cpu | round 1 | upper}}"), "short", true),
              "{{cpu | round 1 | upper | short}}");
    // Switching on a formatter that is already there moves it to the end instead of adding a
    // second one: existing ones are removed before the append.
    EXPECT_EQ(TokenMenu::toggleFormatter(only("{{cpu | percent | round 1}}"), "percent", true),
              "{{cpu | round 1 | percent}}");
}

TEST(TokenMenu, ShowsKeyFormattersAndWhichToggleIsOn) {
    // The uneven spacing is deliberate: the label must come out evenly spaced, however the user
    // typed it.
    const auto placeholder = only("{{cpu|round 1 |  percent}}");
    EXPECT_EQ(TokenMenu::label(placeholder), "cpu | round 1 | percent");
    EXPECT_EQ(TokenMenu::helpText(placeholder), "Change how {{cpu}} is shown");
    // The names lose their arguments, so "round 1" is listed as "round".
    EXPECT_EQ(TokenMenu::formatterNames(placeholder), (std::vector<std::string>{"round", "percent"}));
    std::vector<std::string> labels;
    std::vector<bool> on;
    for (const auto& toggle : TokenMenu::toggles(placeholder)) {
        labels.push_back(toggle.label);
        on.push_back(toggle.isOn);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"short  1234567 → 1.2M", "percent  53.4 → 53%",
                                                "duration  seconds → 2h 14m", "upper  UPPER CASE",
                                                "lower  lower case"}));
    // Only percent is on. Rounding is present in the placeholder too, but it has its own list of
    // choices and no toggle.
    EXPECT_EQ(on, (std::vector<bool>{false, true, false, false, false}));
    std::vector<std::string> rounding;
    for (const auto& choice : TokenMenu::roundings()) rounding.push_back(choice.label);
    EXPECT_EQ(rounding, (std::vector<std::string>{"Not rounded", "0 decimals", "1 decimal",
                                                  "2 decimals", "3 decimals"}));
}

// A channel is scaled to 0–255 and rounded: 0.5 gives 127.5, so 128 or 80 in hex, and 0.25 gives
// 63.75, so 64 or 40. Values outside 0 to 1 are clamped, and NaN counts as 0.
TEST(ColorWellText, HexTextRoundsHalvesUpAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double r, g, b;
        const char* text;
    } cases[] = {
        {1, 1, 1, "#FFFFFF"},     {0.5, 0, 0, "#800000"}, {1.2, -0.1, 0, "#FF0000"},
        {0, 0, 0, "#000000"},     {nan, 0.25, 1, "#0040FF"},
        {10.0 / 255, 171.0 / 255, 205.0 / 255, "#0AABCD"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorWellText::hexText(c.r, c.g, c.b), c.text);
}

TEST(ColorWellText, ShownColourAndWhatAPickWrites) {
    // With no colour set the second argument supplies the name; with one set it is ignored, so
    // both calls resolve "text".
    EXPECT_EQ(ColorWellText::shownColor(std::nullopt, "text"),
              ColorWellText::shownColor(std::string("text"), "accent"));
    EXPECT_EQ(ColorWellText::shownColor(std::string("#0aABcd"), "text"), 0x0AABCDu);
    // Text that is no colour shows as black and does not fall back to the second argument.
    EXPECT_EQ(ColorWellText::shownColor(std::string("not a colour"), "text"), 0u);

    // No result means there is nothing to write. The comparison is exact, so picking "#FF0000"
    // over "#ff0000" does write, although the colour is the same.
    EXPECT_EQ(ColorWellText::pickedText(std::string("#FF0000"), "#FF0000"), std::nullopt);
    EXPECT_EQ(ColorWellText::pickedText(std::string("#ff0000"), "#FF0000"), "#FF0000");
    EXPECT_EQ(ColorWellText::pickedText(std::nullopt, "#FFFFFF"), "#FFFFFF");
    EXPECT_EQ(ColorWellText::pickedText(std::string("#FF0000"), std::nullopt), std::nullopt);
}

// A list of colour steps on a bar sets the first field and leaves the other two empty. Other
// values that are not strings, such as an object or 7, count as no colour, and the default depends
// on the kind: accent for bar and sparkline, text for card and text.
TEST(ColorWellText, ColorLineFollowsAListOnlyAndFallsBackByKind) {
    using Kind = ScreenDocument::Kind;
    auto widget = [](Kind kind, const char* color) {
        auto w = ScreenDocument::Widget::newFields(kind, {1, 1, 1, 1});
        // A null pointer passes an absent value, which is not the same as a JSON null.
        w.fields.setValue("color", color ? JSONValue::parse(color).value() : std::optional<JSONValue>());
        return w;
    };
    using Line = ColorWellText::Line;
    EXPECT_EQ(ColorWellText::colorLine(widget(Kind::bar, R"([{"at": 0, "color": "up"}])")),
              (Line{true, std::nullopt, ""}));
    EXPECT_EQ(ColorWellText::colorLine(widget(Kind::bar, nullptr)), (Line{false, std::nullopt, "accent"}));
    EXPECT_EQ(ColorWellText::colorLine(widget(Kind::sparkline, R"({"a": 1})")),
              (Line{false, std::nullopt, "accent"}));
    EXPECT_EQ(ColorWellText::colorLine(widget(Kind::card, "7")), (Line{false, std::nullopt, "text"}));
    EXPECT_EQ(ColorWellText::colorLine(widget(Kind::text, R"("accent")")),
              (Line{false, std::string("accent"), "text"}));
}

}  // namespace
}  // namespace tarn
