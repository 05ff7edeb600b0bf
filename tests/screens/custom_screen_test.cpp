/*
 * Fills CustomScreen objects by hand and checks what is derived from them: the keys their
 * templates use, the sources those keys resolve to, sparkline histories, sprite sheets, the delay
 * to the next animation frame and the node count. Small helpers build the widgets and give the
 * remaining fields fixed values, so a table row shows what matters to it. A source's command or
 * address is plain data here and is neither run nor fetched. Name lookup, issue text and identity,
 * and equality of whole screens are checked as well.
 */
#include "screens/custom_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tarn {
namespace {

using ::testing::ElementsAre;
using Screen = CustomScreen;
using Use = CustomScreen::SourceUse;

// Sources made here differ in their key alone, which is what sourceUses matches template keys
// against.
Screen::DataSource shellSource(std::string key) {
    return {std::move(key), Screen::DataSource::Shell{"true"}, 5, std::nullopt};
}

Screen::TextWidget text(std::string content) {
    Screen::TextWidget w;
    w.text = std::move(content);
    w.height = 16;
    return w;
}

Screen::ButtonWidget button(std::string label, MacroAction action,
                            std::optional<DeviceIcon> icon = std::nullopt) {
    Screen::ButtonWidget w;
    w.label = std::move(label);
    w.action = std::move(action);
    w.icon = icon;
    return w;
}

// The number of points matters to the node count, at two nodes a point; the other tests take the
// default.
Screen::SparklineWidget sparkline(std::string value, int points = 10) {
    Screen::SparklineWidget w;
    w.value = std::move(value);
    w.points = points;
    return w;
}

// Makes one frame per duration and keeps the rest of the frame the same, so rows differ in timing
// alone. An empty list gives a box without frames, which still counts as one node.
Screen::BoxWidget animatedBox(std::vector<double> durations) {
    Screen::BoxWidget w;
    for (double d : durations) w.frames.push_back({d, {0, 0, 10, 10}, 0});
    return w;
}

// The count and the timed frames are independent: a sprite may have a count of 4 and no frames at
// all.
Screen::SpriteWidget sprite(std::string sheet, int count, std::vector<double> durations = {}) {
    Screen::SpriteWidget w;
    w.sheet = std::move(sheet);
    w.count = count;
    for (double d : durations) w.frames.push_back({d, 0});
    return w;
}

// The order of allCases is part of what is checked, so a new source has to be added to this list
// in its place. Lookup neither folds case nor trims: "CPU" and "cpu " both find nothing.
TEST(BuiltinSource, NamesInOrderMatchedExactly) {
    std::vector<std::string_view> names;
    for (auto source : allCases<BuiltinSource>()) names.push_back(rawValue(source));
    EXPECT_THAT(names,
                ElementsAre("battery", "cpu", "memory", "disk", "time", "date", "uptime", "host"));
    EXPECT_EQ(fromRawValue<BuiltinSource>("uptime"), BuiltinSource::uptime);
    EXPECT_EQ(fromRawValue<BuiltinSource>("CPU"), std::nullopt);
    EXPECT_EQ(fromRawValue<BuiltinSource>("cpu "), std::nullopt);
    EXPECT_EQ(fromRawValue<Screen::Alignment>("center"), Screen::Alignment::center);
}

// The keys come back sorted rather than in widget order: "term", from the fourth widget's address,
// follows "online", which comes from a condition. Formatting after the bar is dropped, so "b.x |
// round 1" gives "b.x".
TEST(CustomScreen, ReferencedKeysComeFromWidgetsAndConditions) {
    Screen screen;
    auto ruled = text("{{a}} and {{b.x | round 1}}");
    ruled.rule = Screen::ColorRule{"{{c}}", {}, {}};
    Screen::BarWidget bar;
    bar.value = "{{d}}%";
    screen.widgets = {
        ruled,
        bar,
        sparkline("{{e}}"),
        button("{{f}}", MacroAction::openURL("https://x.test/?q={{term}}")),
        button("", MacroAction::typeText("{{typed}}")),  // only an address is a template
        animatedBox({1, 1}),
        sprite("s.png", 2),
    };
    screen.conditions[5] = {"{{online}}", false};
    EXPECT_THAT(screen.referencedKeys(),
                ElementsAre("a", "b.x", "c", "d", "e", "f", "online", "term"));
}

// A key belongs to the longest source name that equals it or is followed in it by a dot. With
// "weather" and "weather.today", the key "weather.today.high" is field "high" of the second, and
// "weather.city" is field "city" of the first. "weatherx" has no dot after the name and matches
// nothing, while "weather." is a use of the field with an empty name.
TEST(CustomScreen, SourceUsesResolveKeysToTheLongestSource) {
    struct Case {
        std::vector<std::string> sources;
        std::string texts;
        // In a Use, the flag says the key was the source's whole name; the names after it are the
        // fields asked for. A source that no key resolves to has no entry, as "cpu" when just
        // "cpu.load" is used.
        std::map<std::string, Use> expected;
    };
    const Case cases[] = {
        {{"weather", "weather.today"},
         "{{weather}} {{weather.city}} {{weather.today.high}}",
         {{"weather", {true, {"city"}}}, {"weather.today", {false, {"high"}}}}},
        {{"cpu"}, "{{cpu}}", {{"cpu", {true, {}}}}},
        {{"cpu", "cpu.load"}, "{{cpu.load}}", {{"cpu.load", {true, {}}}}},
        {{"weather"}, "{{weatherx}}", {}},
        {{"weather"}, "{{weather.}}", {{"weather", {false, {""}}}}},
        {{"cpu"}, "{{gpu}}", {}},
        {{"cpu", "mem"}, "{{cpu.user}} {{cpu.system}}", {{"cpu", {false, {"system", "user"}}}}},
    };
    for (const auto& c : cases) {
        Screen screen;
        for (const auto& name : c.sources) screen.sources.push_back(shellSource(name));
        screen.widgets = {text(c.texts)};
        EXPECT_EQ(screen.sourceUses(), c.expected) << c.texts;
    }
}

// A sparkline without a placeholder has no history, and one with two follows the first, so "b" is
// missing. Keys in other widgets, such as "c" in the text, don't count.
TEST(CustomScreen, SparklineHistoriesUseTheFirstKey) {
    Screen screen;
    screen.widgets = {sparkline("plain"), sparkline("{{a}} {{b}}"), text("{{c}}"),
                      sparkline("{{d | round}}")};
    EXPECT_THAT(screen.sparklineKeys(), ElementsAre("a", "d"));
}

// A sheet used twice is listed twice, because the two uses may ask for different counts: "b.png"
// appears with 3 and with 1.
TEST(CustomScreen, SpriteSheetsInWidgetOrder) {
    Screen screen;
    screen.widgets = {sprite("b.png", 3), text("x"), sprite("a.png", 2), sprite("b.png", 1)};
    std::vector<std::string> sheets;
    std::vector<int> counts;
    for (const auto& s : screen.spriteSheets()) {
        sheets.push_back(s.sheet);
        counts.push_back(s.count);
    }
    EXPECT_THAT(sheets, ElementsAre("b.png", "a.png", "b.png"));
    EXPECT_THAT(counts, ElementsAre(3, 2, 1));
}

TEST(CustomScreen, NextFrameDelayWalksTheFrames) {
    struct Case {
        std::vector<Screen::Widget> widgets;
        double elapsed;
        std::optional<double> expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{animatedBox({0.5, 1.5})}, 2.25, 0.25},
        {{animatedBox({0.5, 1.5})}, 2.6, 1.4},
        {{animatedBox({0.5, 1.5})}, 0.5, 1.5},  // a frame ends exactly: the next shows
        {{animatedBox({0.5, 1.5})}, -3, 0.5},
        {{animatedBox({0.5, 1.5})}, nan, 0.5},
        {{sprite("s.png", 2, {0.25, 0.25})}, 0.1, 0.15},
        {{animatedBox({0.5, 1.5}), sprite("s.png", 2, {0.3, 0.3})}, 2.6, 0.1},  // soonest wins
        {{animatedBox({2}), sprite("s.png", 1, {1})}, 0, std::nullopt},         // one frame
        {{animatedBox({0, 0})}, 1, std::nullopt},                               // no time
        {{text("x")}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        Screen screen;
        screen.widgets = c.widgets;
        const auto delay = screen.nextFrameDelay(c.elapsed);
        // Both must agree on having a value before either is dereferenced below.
        ASSERT_EQ(delay.has_value(), c.expected.has_value()) << c.elapsed;
        if (delay) {
            EXPECT_NEAR(*delay, *c.expected, 1e-9) << c.elapsed;
        }
    }
    // The same time as in the table lies 0.6 into the cycle, past the first frame's 0.5, so the
    // index is 1.
    const auto step = animationStep({0.5, 1.5}, 2.6);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->frame, 1u);
}

TEST(CustomScreen, CountsDeviceNodes) {
    Screen screen;
    screen.widgets = {
        text("t"),                                                  // 1
        animatedBox({}),                                            // 1
        sprite("s.png", 4),                                         // 1
        Screen::BarWidget{},                                        // 2
        button("", MacroAction()),                                  // 1
        button("Go", MacroAction(), DeviceIcon(DeviceIcon::play)),  // 3
        button("", MacroAction(), DeviceIcon(DeviceIcon::play)),    // 2
        sparkline("{{a}}", 24),                                     // 48
    };
    // The sum of the counts beside the widgets: 1 + 1 + 1 + 2 + 1 + 3 + 2 + 48. A label adds one
    // node to a button and so does an icon.
    EXPECT_EQ(screen.nodeCount(), 59);
}

TEST(ScreenIssue, TextAndIdentity) {
    const ScreenIssue error{"a.json", "widgets[3].color", "must be text in quotes",
                            ScreenIssue::Severity::error};
    ScreenIssue warning = error;
    warning.severity = ScreenIssue::Severity::warning;
    EXPECT_EQ(error.text(), "widgets[3].color: must be text in quotes");
    EXPECT_EQ(error.id(), "a.json|widgets[3].color|must be text in quotes");
    // Severity is left out of the id but not out of equality, so an error and a warning about the
    // same thing share an id and still differ.
    EXPECT_EQ(error.id(), warning.id());
    EXPECT_NE(error, warning);
    // An issue about the whole file has an empty path, and its text then drops the path and the
    // colon.
    const ScreenIssue whole{"a.json", "", "is not valid JSON", ScreenIssue::Severity::error};
    EXPECT_EQ(whole.text(), "is not valid JSON");
}

TEST(CustomScreen, ComparesMemberByMember) {
    Screen a;
    a.id = "s";
    a.sources = {{"w", Screen::DataSource::Url{"https://x.test", "a.b", {{"K", "V"}}}, 60, 1}};
    a.widgets = {text("{{w}}"), button("b", MacroAction::openURL("https://y.test"))};
    a.conditions[0] = {"{{w}}", true};
    a.grid = ScreenGrid{{1, 1}, {1}, {}, {8, 36, 464, 250}};
    Screen b = a;
    EXPECT_EQ(a, b);
    // The change sits deep inside, in a header map held by one alternative of the source's kind,
    // so equality has to reach through the variant.
    std::get<Screen::DataSource::Url>(b.sources[0].kind).headers["K"] = "W";
    EXPECT_NE(a, b);
    // Starting again from an equal copy makes the condition's flag the single difference.
    b = a;
    b.conditions[0].hidesWhenTrue = false;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarn
