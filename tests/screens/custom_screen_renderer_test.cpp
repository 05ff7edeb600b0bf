/*
 * Checks how a custom screen becomes patch operations for the device, and how later changes are
 * found. R::layout returns the operations for the widgets and fills a Layout with what can change
 * afterwards: labels, animated or value-driven boxes, sprites, presences and touch targets.
 * R::diff compares two such layouts and yields only the updates, R::pageOps puts the page and its
 * chrome around the widgets, and R::buttonAt finds the button under a touch. The helpers turn
 * operations into short text lines, so a test pins down node ids, property order and operation
 * order together.
 */
#include "screens/custom_screen_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "pages/device_icon.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

namespace R = CustomScreenRenderer;
using S = CustomScreen;
using Lines = std::vector<std::string>;
using ::testing::ElementsAre;

// Gives one property as key=value in a form that depends on its kind, so a value sent with the
// wrong kind shows up as a difference: a string is quoted, a colour is in hex, an integer is bare.
std::string propText(const PropEntry& entry) {
    std::string value;
    switch (entry.value.kind()) {
        case PropValueKind::int32:
            value = std::to_string(std::get<int32_t>(entry.value.value));
            break;
        case PropValueKind::str:
            value = '"' + std::get<std::string>(entry.value.value) + '"';
            break;
        case PropValueKind::boolean:
            value = std::get<bool>(entry.value.value) ? "true" : "false";
            break;
        case PropValueKind::color: {
            // Room for '#', six hex digits and the terminating zero; snprintf would cut off a
            // longer value.
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%06X", std::get<uint32_t>(entry.value.value));
            value = hex;
            break;
        }
    }
    return entry.key + "=" + value;
}

// "create 1000 label in 100 at 3", "set 1000 x=1 bg=#0A0B0C", "text 1000 Hi".
std::string line(const PatchOp& op) {
    return std::visit(
        [](const auto& o) -> std::string {
            using T = std::decay_t<decltype(o)>;
            // Read before the kind is known, so every alternative of the operation must have an id
            // member.
            const std::string id = std::to_string(o.id);
            if constexpr (std::is_same_v<T, PatchOp::Create>) {
                return "create " + id + " " + o.kind + " in " + std::to_string(o.parentId) +
                       " at " + std::to_string(o.index);
            } else if constexpr (std::is_same_v<T, PatchOp::SetProps>) {
                std::string out = "set " + id;
                for (const auto& entry : o.props) out += " " + propText(entry);
                return out;
            } else if constexpr (std::is_same_v<T, PatchOp::SetText>) {
                return "text " + id + " " + o.text;
            } else {
                // An operation of another kind still yields a line, so a comparison with an exact
                // list fails instead of passing over it.
                return "other " + id;
            }
        },
        op.op);
}

Lines lines(const std::vector<PatchOp>& ops) {
    Lines out;
    for (const auto& op : ops) out.push_back(line(op));
    return out;
}

// Conditions are keyed by the position of their widget in the list, so inserting a widget in a
// test means renumbering the keys after it.
CustomScreen screenOf(std::vector<S::Widget> widgets,
                      std::map<size_t, S::Condition> conditions = {}) {
    CustomScreen screen;
    screen.id = "test";
    screen.background = Palette::bg;
    screen.widgets = std::move(widgets);
    screen.conditions = std::move(conditions);
    return screen;
}

// The two results of one layout call: the operations as text, and the layout that a later diff
// starts from.
struct Rendered {
    Lines ops;
    R::Layout layout;
};

// The default firstIndex of 3 is why expected lines place the first widget "at 3" under node 100.
// Elapsed is in seconds and selects animation frames.
Rendered render(const CustomScreen& screen, const Template::Values& values = {}, double elapsed = 0,
                uint16_t firstIndex = 3) {
    Rendered out;
    out.ops = lines(R::layout(screen, values, firstIndex, out.layout, elapsed));
    return out;
}

// Takes a DeviceIcon by value so that a bare enumerator such as DeviceIcon::play converts at the
// call, and returns a string ready to be joined into an expected line.
std::string glyph(DeviceIcon icon) {
    return icon.glyph();
}

// A left-aligned text with a width keeps its whole box, x=10 and w=200, however short the text is.
// The placeholder is already filled in both the operation and the layout.
TEST(CustomScreenRenderer, TextWidgetNodes) {
    const auto r = render(screenOf({S::TextWidget{.x = 10,
                                                  .y = 20,
                                                  .width = 200,
                                                  .height = 16,
                                                  .text = "CPU {{cpu}}",
                                                  .color = Palette::text}}),
                          {{"cpu", "42"}});
    EXPECT_THAT(r.ops, ElementsAre("create 1000 label in 100 at 3",
                                   "set 1000 x=10 y=20 w=200 h=16 textColor=#F2F4F6 fontSize=14",
                                   "text 1000 CPU 42"));
    // A layout label holds id, text, x, width and colour. Its y, height and font size are left out
    // because they do not follow the values.
    EXPECT_EQ(r.layout, (R::Layout{.labels = {{1000, "CPU 42", 10, 200, Palette::text}}}));
}

TEST(CustomScreenRenderer, TextPlacementByWidthAndAlignment) {
    // "12:45 PM" measures 60 px at size 14.
    ASSERT_EQ(MontserratMetrics::width("12:45 PM", 14), 60);
    struct Case {
        const char* name;
        int x;
        // Without a width the text has the room up to the right edge at 480: from x=400 that is
        // 80, and right-aligned from 300 it is 300 + 180 - 60 = 420.
        std::optional<int> width;
        S::Alignment alignment;
        std::string text;
        // Centred: 10 + (200 - 60) / 2 = 80; right: 10 + 200 - 60 = 150. An odd pixel of room is
        // dropped, and text wider than its width starts at x and is held to that width.
        int labelX;
        int labelW;
    };
    const Case kCases[] = {
        {"no width at 400", 400, std::nullopt, S::Alignment::left, "12:45 PM", 400, 80},
        {"no width at 479", 479, std::nullopt, S::Alignment::left, "12:45 PM", 479, 1},
        {"centred", 10, 200, S::Alignment::center, "12:45 PM", 80, 60},
        {"right", 10, 200, S::Alignment::right, "12:45 PM", 150, 60},
        {"centred, odd room", 10, 61, S::Alignment::center, "12:45 PM", 10, 60},
        {"wider than its width", 10, 40, S::Alignment::right, "12:45 PM", 10, 40},
        {"right without a width", 300, std::nullopt, S::Alignment::right, "12:45 PM", 420, 60},
    };
    for (const auto& c : kCases) {
        const auto r = render(screenOf({S::TextWidget{.x = c.x,
                                                      .y = 0,
                                                      .width = c.width,
                                                      .height = 16,
                                                      .text = c.text,
                                                      .alignment = c.alignment}}));
        ASSERT_EQ(r.layout.labels.size(), 1u) << c.name;
        EXPECT_EQ(r.layout.labels[0].x, c.labelX) << c.name;
        EXPECT_EQ(r.layout.labels[0].width, c.labelW) << c.name;
    }
}

TEST(CustomScreenRenderer, EmptyTextShowsDashesAndHeightIsAtLeastOne) {
    // A label is never sent with a height of 0. With no width given it reaches from x=0 to the
    // right edge, hence w=480.
    const auto r = render(screenOf({S::TextWidget{.x = 0, .y = 0, .height = 0, .text = ""}}));
    EXPECT_THAT(r.ops, ElementsAre("create 1000 label in 100 at 3",
                                   "set 1000 x=0 y=0 w=480 h=1 textColor=#000000 fontSize=14",
                                   "text 1000 --"));
}

TEST(CustomScreenRenderer, ColourRulePicksByMatchThenStops) {
    // Matches are tried before stops, ignoring case and surrounding blanks. Otherwise the first
    // number in the value picks the last stop at or below it: 95 gives the 90 stop, and exactly 50
    // gives the 50 stop.
    const S::ColorRule rule{.stops = {{0, Palette::up}, {50, Palette::accent}, {90, Palette::down}},
                            .matches = {{"ok", Palette::up}}};
    struct Case {
        std::string value;
        // Empty when no stop applies: "n/a" has no number and -5 lies below the first stop. A bar
        // differs here, as it takes its first stop's colour in that case.
        std::optional<S::Color> picked;
    };
    const Case kCases[] = {
        {"OK", Palette::up},  {" ok\t", Palette::up},  {"95 %", Palette::down},
        {"12", Palette::up},  {"50", Palette::accent}, {"n/a", std::nullopt},
        {"-5", std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(R::pickColor(c.value, {}, rule), c.picked) << c.value;
        // A text widget without a pick keeps its own colour.
        const auto r = render(screenOf(
            {S::TextWidget{.x = 0, .y = 0, .text = c.value, .color = 0x123456, .rule = rule}}));
        EXPECT_EQ(r.layout.labels.at(0).color, c.picked.value_or(0x123456)) << c.value;
    }
    // With "by", the rule reads its own template instead of the text.
    S::ColorRule byLoad = rule;
    byLoad.by = "{{load}}";
    // "OK" alone would match and give the up colour; the load of 91 passes the 90 stop and gives
    // down, which shows that the text is ignored.
    EXPECT_EQ(R::pickColor("OK", {{"load", "91"}}, byLoad), Palette::down);
}

TEST(CustomScreenRenderer, BoxWidgetNodesWithAndWithoutAnimation) {
    const S::BoxWidget still{.rect = {4, 8, 100, 50},
                             .background = Palette::surface,
                             .border = Palette::border,
                             .borderWidth = 2,
                             .radius = 6};
    const auto r = render(screenOf({still}));
    EXPECT_THAT(r.ops, ElementsAre("create 1000 cont in 100 at 3",
                                   "set 1000 x=4 y=8 w=100 h=50 bg=#15171A borderColor=#2A2E34 "
                                   "borderWidth=2 radius=6"));
    // A box without frames cannot change after it is drawn, so it has no entry for a diff to
    // compare.
    EXPECT_TRUE(r.layout.boxes.empty());

    S::BoxWidget animated = still;
    // A frame is its duration in seconds, its rectangle and its colour. These two make a cycle of
    // 1.5 s: the first holds from 0 to 1 and the second from 1 to 1.5.
    animated.frames = {{1, {4, 8, 100, 50}, Palette::up}, {0.5, {10, 12, 20, 30}, Palette::down}};
    struct Case {
        double elapsed;
        S::Rect rect;
        S::Color bg;
    };
    // At 1.2 the second frame shows, and at exactly 1.5 the cycle starts again. A negative or NaN
    // time must still end on a real frame, the first one.
    const Case kCases[] = {
        {0, {4, 8, 100, 50}, Palette::up},
        {1.2, {10, 12, 20, 30}, Palette::down},
        {1.5, {4, 8, 100, 50}, Palette::up},
        {-3, {4, 8, 100, 50}, Palette::up},
        {std::nan(""), {4, 8, 100, 50}, Palette::up},
    };
    for (const auto& c : kCases) {
        const auto a = render(screenOf({animated}), {}, c.elapsed);
        EXPECT_EQ(a.layout.boxes, (std::vector<R::Box>{{1000, c.rect, c.bg}})) << c.elapsed;
        // Operation 0 creates the node and operation 1 sets it. The page is thus drawn with the
        // current frame from the start, not with the widget's own rectangle and corrected later.
        EXPECT_THAT(a.ops.at(1), ::testing::StartsWith("set 1000 x=" + std::to_string(c.rect.x) +
                                                       " y=" + std::to_string(c.rect.y) +
                                                       " w=" + std::to_string(c.rect.w)))
            << c.elapsed;
    }
}

// The track is the widget's node and the fill is its child, id + 1. The inset applies on both
// sides: the inner size is 196 x 8, half of 196 is 98, and the radius shrinks from 5 to 3.
TEST(CustomScreenRenderer, BarWidgetNodes) {
    const S::BarWidget bar{.rect = {10, 20, 200, 12},
                           .value = "{{cpu}}",
                           .track = Palette::surface,
                           .border = Palette::border,
                           .borderWidth = 1,
                           .radius = 5,
                           .inset = 2};
    const auto r = render(screenOf({bar}), {{"cpu", "50"}});
    EXPECT_THAT(r.ops, ElementsAre("create 1000 cont in 100 at 3",
                                   "set 1000 x=10 y=20 w=200 h=12 bg=#15171A borderColor=#2A2E34 "
                                   "borderWidth=1 radius=5",
                                   "create 1001 cont in 1000 at 0",
                                   "set 1001 x=2 y=2 w=98 h=8 bg=#FFB020 borderColor=#FFB020 "
                                   "borderWidth=0 radius=3"));
    // Only the fill is listed, since the track does not follow the value. Its rectangle is
    // relative to the track, so x and y equal the inset.
    EXPECT_EQ(r.layout.boxes, (std::vector<R::Box>{{1001, {2, 2, 98, 8}, Palette::accent}}));
}

TEST(CustomScreenRenderer, BarFillAndColour) {
    const std::vector<S::ColorStop> stops = {
        {0, Palette::up}, {50, Palette::accent}, {90, Palette::down}};
    struct Case {
        const char* name;
        std::string value;
        // The value is divided by this to get the percentage, and the stops are compared with that
        // percentage: "40 of 50" with a max of 50 is 80 %, so the 50 stop applies even though the
        // raw number is 40.
        double max;
        std::vector<S::ColorStop> stops;
        int radius;
        // The inner width is 196, so 80 % is 156.8 and becomes 157, and 24.5 of 196 gives 24.5,
        // which becomes 25. The result stays between 1 and 196: zero, a missing number, a negative
        // value and a max of 0 give 1, and 150 gives 196.
        int fillWidth;
        // Without stops the fill is in the accent colour. With stops, a percentage below the first
        // one still takes that first colour, so the fill is never left without one.
        S::Color color;
        // The radius of the fill is the track's less the inset, and not below 0: 4 - 2 = 2, but 1
        // - 2 gives 0.
        std::string radiusProp;
    };
    const Case kCases[] = {
        {"half", "50", 100, {}, 4, 98, Palette::accent, "radius=2"},
        {"empty", "0", 100, stops, 1, 1, Palette::up, "radius=0"},
        {"no number", "--", 100, stops, 2, 1, Palette::up, "radius=0"},
        {"over the top", "150", 100, stops, 2, 196, Palette::down, "radius=0"},
        {"at a stop", "40 of 50", 50, stops, 2, 157, Palette::accent, "radius=0"},
        {"below the first stop",
         "-20",
         100,
         {{10, Palette::up}, {60, Palette::down}},
         2,
         1,
         Palette::up,
         "radius=0"},
        {"rounding half away", "24.5", 196, {}, 2, 25, Palette::accent, "radius=0"},
        {"no max", "50", 0, {}, 2, 1, Palette::accent, "radius=0"},
    };
    for (const auto& c : kCases) {
        const S::BarWidget bar{.rect = {0, 0, 200, 12},
                               .value = "{{v}}",
                               .max = c.max,
                               .stops = c.stops,
                               .radius = c.radius,
                               .inset = 2};
        const Template::Values values{{"v", c.value}};
        EXPECT_EQ(R::barFill(bar, values), (S::Rect{2, 2, c.fillWidth, 8})) << c.name;
        EXPECT_EQ(R::barColor(bar, values).color, c.color) << c.name;
        const auto r = render(screenOf({bar}), values);
        // Operations 0 and 1 belong to the track, 2 creates the fill and 3 sets its properties,
        // with the radius last.
        EXPECT_THAT(r.ops.at(3), ::testing::EndsWith(c.radiusProp)) << c.name;
    }
    // The percentage is reported along with the colour: 50 of 200 is 25.
    EXPECT_EQ(R::barColor({.value = "{{v}}", .max = 200}, {{"v", "50"}}).percent, 25);
}

TEST(CustomScreenRenderer, ButtonWidgetNodes) {
    const S::ButtonWidget button{.rect = {20, 30, 120, 80},
                                 .label = "Go",
                                 .icon = DeviceIcon::play,
                                 .action = MacroAction::typeText("go"),
                                 .fontSize = 18,
                                 .color = Palette::text,
                                 .background = Palette::surfaceAlt,
                                 .border = Palette::border,
                                 .borderWidth = 2,
                                 .radius = 8};
    // Widths come from the same metrics as the renderer's, so the centring is tested without
    // fixing the size of a glyph in numbers. The icon is measured at 24, which does not follow the
    // button's own font size of 18.
    const int iconW = MontserratMetrics::width(glyph(DeviceIcon::play), 24);
    const int labelW = MontserratMetrics::width("Go", 18);
    const auto r = render(screenOf({button}));
    // Inner 116 x 76; top (76 - 27 - 4 - 21) / 2 = 12.
    EXPECT_THAT(
        r.ops,
        ElementsAre("create 1000 btn in 100 at 3",
                    "set 1000 x=20 y=30 w=120 h=80 bg=#1E2126 borderColor=#2A2E34 borderWidth=2 "
                    "radius=8",
                    "create 1001 label in 1000 at 0",
                    "set 1001 x=" + std::to_string((116 - iconW) / 2) +
                        " y=12 w=" + std::to_string(iconW) + " h=27 textColor=#F2F4F6 fontSize=24",
                    "text 1001 " + glyph(DeviceIcon::play), "create 1002 label in 1000 at 1",
                    "set 1002 x=" + std::to_string((116 - labelW) / 2) +
                        " y=43 w=" + std::to_string(labelW) + " h=21 textColor=#F2F4F6 fontSize=18",
                    "text 1002 Go"));
    // Only the label is listed, as the icon does not follow the values. Its colour is stored as 0
    // although the node is drawn in the text colour; it is equal in both layouts, so a diff sends
    // no colour for it.
    EXPECT_EQ(r.layout.labels,
              (std::vector<R::Label>{{1002, "Go", (116 - labelW) / 2, labelW, 0}}));
    // The touch target keeps the full rectangle in screen coordinates, border included, while the
    // labels are placed relative to the inner area.
    EXPECT_EQ(r.layout.buttons,
              (std::vector<R::Button>{{{20, 30, 120, 80}, MacroAction::typeText("go"), "Go"}}));
}

TEST(CustomScreenRenderer, ButtonTitlesAndLabelPlaces) {
    // The icon has id + 1 and the label id + 2, whether or not the other one exists; only the
    // child index closes up. A label alone is therefore node 1002 at index 0.
    struct Case {
        const char* name;
        std::string label;
        std::optional<DeviceIcon> icon;
        // The title falls back in steps: the rendered label, or "--" when a label was given but
        // renders to nothing, then the icon's display name, then "Button".
        std::string title;
        Lines creates;
        // An icon alone sits at (40 - 27) / 2 = 6, rounded down. When both do not fit, the icon
        // starts at 0 and the label follows at 27 + 4 = 31. A value of -1 means that there is no
        // label to check.
        int labelY;  // of the last label
    };
    const std::string playName(DeviceIcon(DeviceIcon::play).displayName());
    const Case kCases[] = {
        // Inner 100 x 40: a label alone sits at (40 - 16) / 2.
        {"label only", "{{name}}", std::nullopt, "Ann", {"create 1002 label in 1000 at 0"}, 12},
        {"label renders empty",
         "{{blank}}",
         std::nullopt,
         "--",
         {"create 1002 label in 1000 at 0"},
         12},
        {"icon only", "", DeviceIcon::play, playName, {"create 1001 label in 1000 at 0"}, 6},
        // 40 - 27 - 4 - 16 = -7: no room, so both start at the top.
        {"both, too tall",
         "Go",
         DeviceIcon::play,
         "Go",
         {"create 1001 label in 1000 at 0", "create 1002 label in 1000 at 1"},
         31},
        {"neither", "", std::nullopt, "Button", {}, -1},
    };
    for (const auto& c : kCases) {
        const auto r = render(
            screenOf({S::ButtonWidget{.rect = {0, 0, 100, 40}, .label = c.label, .icon = c.icon}}),
            {{"name", "Ann"}, {"blank", ""}});
        Lines creates;
        std::string lastY;
        for (const auto& l : r.ops) {
            // The prefix selects the children 1001 and 1002, and the second test drops the button
            // node 1000 itself.
            if (l.starts_with("create 100") && !l.starts_with("create 1000")) creates.push_back(l);
            // Overwritten on each match, so after the loop it holds the child placed last: the
            // label if there is one, else the icon.
            if (l.starts_with("set 100") && !l.starts_with("set 1000 ")) lastY = l;
        }
        EXPECT_EQ(creates, c.creates) << c.name;
        EXPECT_EQ(r.layout.buttons.at(0).title, c.title) << c.name;
        if (c.labelY >= 0) {
            EXPECT_THAT(lastY, ::testing::HasSubstr(" y=" + std::to_string(c.labelY) + " "))
                << c.name;
        }
    }
}

// A missing value counts as false, as does "off", while "yes" and "1" count as true. The flag
// turns the outcome round: with hidesWhenTrue a missing value leaves the widget visible.
TEST(CustomScreenRenderer, ConditionsHideWidgetsAndTheirTouchTargets) {
    struct Case {
        const char* name;
        bool hidesWhenTrue;
        Template::Values values;
        bool hidden;
    };
    const Case kCases[] = {
        {"visible, value missing", false, {}, true},
        {"visible, value true", false, {{"on", "yes"}}, false},
        {"visible, value off", false, {{"on", "off"}}, true},
        {"hidden, value missing", true, {}, false},
        {"hidden, value true", true, {{"on", "1"}}, true},
    };
    for (const auto& c : kCases) {
        const auto screen = screenOf({S::ButtonWidget{.rect = {0, 0, 100, 40}, .label = "Go"}},
                                     {{0, {"{{on}}", c.hidesWhenTrue}}});
        const auto r = render(screen, c.values);
        EXPECT_EQ(r.layout.presences, (std::vector<R::Presence>{{1000, c.hidden}})) << c.name;
        // A hidden button must leave the list of touch targets, or a touch on the empty place
        // would still run its action.
        EXPECT_EQ(r.layout.buttons.empty(), c.hidden) << c.name;
        // The label stays in the layout so that its text follows the values.
        EXPECT_EQ(r.layout.labels.size(), 1u) << c.name;
        // Hidden after its labels, as the widget's last operation.
        EXPECT_EQ(r.ops.back() == "set 1000 hidden=true", c.hidden) << c.name;
    }
    // Without a condition there is no presence entry, so a diff cannot send a hidden property for
    // such a widget.
    const auto plain = render(screenOf({S::TextWidget{.text = "x"}}));
    EXPECT_TRUE(plain.layout.presences.empty());
}

// The sheets share one run of asset ids from 32, in widget order, and each takes as many as its
// count: a.png has 32 to 34, b.png 35 to 38, c.png 39 and 40, d.png 41. Changing the count of one
// sheet moves the ids of those after it.
TEST(CustomScreenRenderer, SpriteAssetsFollowTheSheetsBefore) {
    // A frame is its duration and its position in the sheet, so a sprite can show the pictures in
    // another order than the sheet holds them.
    const S::SpriteWidget first{
        .x = 0, .y = 0, .sheet = "a.png", .count = 3, .frames = {{0.5, 0}, {0.5, 1}, {0.5, 2}}};
    const S::SpriteWidget second{
        .x = 120, .y = 0, .sheet = "b.png", .count = 4, .frames = {{1, 3}, {1, 1}}};
    const S::SpriteWidget still{.x = 240, .y = 0, .sheet = "c.png", .count = 2, .frames = {{1, 1}}};
    const S::SpriteWidget bare{.x = 360, .y = 0, .sheet = "d.png", .count = 1};
    // The text widget in between uses up node ids but no asset ids: the second sprite is node
    // 1006, yet its sheet follows directly on the first one.
    const auto screen = screenOf({first, S::TextWidget{}, second, still, bare});

    const auto start = render(screen);
    EXPECT_THAT(start.ops, ::testing::Contains("create 1000 image in 100 at 3"));
    EXPECT_THAT(start.ops, ::testing::Contains("set 1000 x=0 y=0 w=120 h=112 assetId=32"));
    // The second sprite starts with picture 3 of its sheet: 35 + 3 = 38.
    EXPECT_THAT(start.ops, ::testing::Contains("set 1006 x=120 y=0 w=120 h=112 assetId=38"));
    EXPECT_THAT(start.ops, ::testing::Contains("set 1009 x=240 y=0 w=120 h=112 assetId=40"));
    EXPECT_THAT(start.ops, ::testing::Contains("set 1012 x=360 y=0 w=120 h=112 assetId=41"));
    // Only the animated ones are in the layout.
    EXPECT_EQ(start.layout.sprites, (std::vector<R::Sprite>{{1000, 32}, {1006, 38}}));

    // After 1.2 s the first sprite is in its third frame, 32 + 2 = 34, and the second, with frames
    // of one second, in its second frame, 35 + 1 = 36.
    const auto later = render(screen, {}, 1.2);
    EXPECT_EQ(later.layout.sprites, (std::vector<R::Sprite>{{1000, 34}, {1006, 36}}));
}

// A line is drawn as flat bars 2 px thick, one per point, with upright connectors between them.
// The ids of these bars start at 20000 + 64 for each widget position, apart from the ordinary
// widget ids.
TEST(CustomScreenRenderer, SparklineNodes) {
    const S::SparklineWidget spark{.rect = {10, 20, 60, 22},
                                   .value = "{{v}}",
                                   .points = 3,
                                   .color = Palette::accent,
                                   .background = Palette::surface};
    // Index 1: bars from 20064. Scale 1..3 over H = 20.
    const auto r = render(screenOf({S::TextWidget{}, spark}), {{"v", "1 2 3"}});
    // Three points share 60 px, 20 each. Over a height of 22 - 2 = 20 the readings 1, 2 and 3 lie
    // at y 20, 10 and 0. The connector from 20 to 10 starts at y=10 with h=12, so that it covers
    // the thickness of both bars, and ends at x=20 where the next bar begins.
    const Lines expected = {
        "create 1003 cont in 100 at 4",
        "set 1003 x=10 y=20 w=60 h=22 bg=#15171A borderWidth=0 radius=0",
        "create 20064 cont in 1003 at 0",
        "set 20064 x=0 y=20 w=20 h=2 bg=#FFB020 borderWidth=0 radius=0",
        "create 20065 cont in 1003 at 1",
        "set 20065 x=18 y=10 w=2 h=12 bg=#FFB020 borderWidth=0 radius=0",
        "create 20066 cont in 1003 at 2",
        "set 20066 x=20 y=10 w=20 h=2 bg=#FFB020 borderWidth=0 radius=0",
        "create 20067 cont in 1003 at 3",
        "set 20067 x=38 y=0 w=2 h=12 bg=#FFB020 borderWidth=0 radius=0",
        "create 20068 cont in 1003 at 4",
        "set 20068 x=40 y=0 w=20 h=2 bg=#FFB020 borderWidth=0 radius=0",
    };
    // The first three operations belong to the plain text widget at position 0.
    EXPECT_EQ(Lines(r.ops.begin() + 3, r.ops.end()), expected);
    ASSERT_EQ(r.layout.boxes.size(), 5u);
    EXPECT_EQ(r.layout.boxes[1], (R::Box{20065, {18, 10, 2, 12}, Palette::accent}));
}

// Picks the y of the flat bars. They are at even positions in the list, with the connectors
// between them at odd ones.
std::vector<int> levels(const std::vector<S::Rect>& bars) {
    std::vector<int> out;
    for (size_t j = 0; j < bars.size(); j += 2) out.push_back(bars[j].y);
    return out;
}

// Covers where the readings come from, how they are spread over the points and how they are scaled
// to a height of 40, where y=40 is the bottom and y=0 the top.
TEST(CustomScreenRenderer, SparklineSeriesAndScale) {
    S::SparklineWidget spark{.rect = {0, 0, 120, 42}, .value = "{{v}}", .points = 6};
    // H = 40.
    struct Case {
        const char* name;
        Template::Values values;
        // Without fixed limits the scale runs over the readings drawn. Where it has no extent, as
        // with equal readings or a min above the max, the line lies flat at half height, 20.
        std::optional<double> min;
        std::optional<double> max;
        // Three readings over six points fill two points each. From the history of 1 to 20 the
        // last six are drawn, and 15 at the very bottom shows that the older readings do not widen
        // the scale. Limits of 0 and 100 hold -10 at 40 and 150 at 0.
        std::vector<int> levels;
    };
    std::string twenty;
    for (int k = 1; k <= 20; ++k) twenty += std::to_string(k) + " ";
    const Case kCases[] = {
        {"three readings over six points", {{"v", "1, 2, 3"}}, {}, {}, {40, 40, 20, 20, 0, 0}},
        {"all equal: flat at half height", {{"v", "5 5 5"}}, {}, {}, {20, 20, 20, 20, 20, 20}},
        {"no numbers", {{"v", "n/a"}}, {}, {}, {20, 20, 20, 20, 20, 20}},
        {"history's last six",
         {{"v", "7"}, {Template::historyKey("v"), twenty}},
         {},
         {},
         {40, 32, 24, 16, 8, 0}},
        {"one number without history", {{"v", "7"}}, {}, {}, {20, 20, 20, 20, 20, 20}},
        {"fixed scale clamps", {{"v", "-10 50 150"}}, 0, 100, {40, 40, 20, 20, 0, 0}},
        {"inverted scale", {{"v", "1 2"}}, 10, 0, {20, 20, 20, 20, 20, 20}},
    };
    for (const auto& c : kCases) {
        // The widget is shared by the cases, so both limits are written anew for each one; leaving
        // one out would carry a scale over to the next case.
        spark.min = c.min;
        spark.max = c.max;
        const auto bars = R::sparklineBars(c.values, spark);
        // Six flat bars and five connectors. The count stays the same when the line is flat, so
        // the nodes of a page can be updated in place.
        ASSERT_EQ(bars.size(), 11u) << c.name;
        EXPECT_EQ(levels(bars), c.levels) << c.name;
    }
    // With no points the result must be empty, not a count of 2 * 0 - 1.
    spark.points = 0;
    EXPECT_TRUE(R::sparklineBars({{"v", "1 2"}}, spark).empty());
    // Two readings of its own win over the history.
    EXPECT_EQ(R::sparklineSeries(spark, {{"v", "3 4"}, {Template::historyKey("v"), "1 2 3"}}),
              (std::vector<double>{3, 4}));
}

// Widget ids go up by 3 from 1000, leaving two for children, and the place under node 100 starts
// at the given first index, here 7. A widget keeps its ids whatever kinds stand around it; only
// its position counts.
TEST(CustomScreenRenderer, WidgetIdsAndPlaces) {
    const auto screen = screenOf({S::TextWidget{}, S::BarWidget{.rect = {0, 0, 10, 10}},
                                  S::ButtonWidget{.rect = {0, 0, 10, 10}, .label = "A"},
                                  S::BoxWidget{.rect = {0, 0, 10, 10}}});
    Lines creates;
    // Looping over the member of the temporary keeps the whole Rendered alive until the loop ends.
    for (const auto& l : render(screen, {}, 0, 7).ops)
        if (l.starts_with("create")) creates.push_back(l);
    EXPECT_THAT(creates,
                ElementsAre("create 1000 label in 100 at 7", "create 1003 cont in 100 at 8",
                            "create 1004 cont in 1003 at 0", "create 1006 btn in 100 at 9",
                            "create 1008 label in 1006 at 0", "create 1009 cont in 100 at 10"));
}

// Diffs rely on this: if equal values could give different layouts, updates would be sent with
// nothing changed.
TEST(CustomScreenRenderer, RendersTheSameEveryTime) {
    const auto screen = screenOf({S::TextWidget{.text = "{{a}}"}, S::BarWidget{.value = "{{a}}"}});
    EXPECT_EQ(render(screen, {{"a", "3"}}).ops, render(screen, {{"a", "3"}}).ops);
    EXPECT_EQ(render(screen, {{"a", "3"}}).layout, render(screen, {{"a", "3"}}).layout);
}

// Values are trimmed and inserted before the address is checked, so a value that brings in another
// scheme, or a slash too few before the host, is refused, as is one with a missing value. An
// address without placeholders passes unchanged, even with ftp, and other kinds of action keep
// their braces.
TEST(ButtonActions, OpenURLPlaceholdersResolveToWebAddressesOnly) {
    struct Case {
        const char* name;
        MacroAction action;
        MacroAction resolved;
    };
    const Template::Values values{
        {"q", " tarn "}, {"path", "a/b"}, {"scheme", "ftp"}, {"host", "example.com"}};
    const Case kCases[] = {
        {"filled", MacroAction::openURL("https://example.com/?q={{q}}"),
         MacroAction::openURL("https://example.com/?q=tarn")},
        {"capital scheme", MacroAction::openURL("HTTPS://{{host}}/{{path}}"),
         MacroAction::openURL("HTTPS://example.com/a/b")},
        {"other scheme", MacroAction::openURL("{{scheme}}://example.com/"),
         MacroAction::openURL("")},
        {"no host", MacroAction::openURL("https:/{{path}}"), MacroAction::openURL("")},
        {"missing value", MacroAction::openURL("https://example.com/{{nothing}}"),
         MacroAction::openURL("")},
        {"no placeholders, any scheme", MacroAction::openURL("ftp://example.com/"),
         MacroAction::openURL("ftp://example.com/")},
        {"other kinds unchanged", MacroAction::typeText("{{q}}"), MacroAction::typeText("{{q}}")},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(resolvingPlaceholders(c.action, values), c.resolved) << c.name;

    const auto r = render(
        screenOf({S::ButtonWidget{.rect = {0, 0, 10, 10},
                                  .action = MacroAction::openURL("https://{{host}}/{{q}}")}}),
        values);
    // The placeholders are resolved while the layout is made, so a touch finds the finished
    // address in its button.
    EXPECT_EQ(r.layout.buttons.at(0).action, MacroAction::openURL("https://example.com/tarn"));
}

// When the app draws the chrome, the clock and the USB icon take places 0 and 1 under node 100 and
// the five dots places 2 to 6, as nodes 910 to 914. The first widget therefore comes at 7.
TEST(CustomScreenRenderer, PageOpsWithTheAppDrawnChromeAndDots) {
    const auto screen = screenOf({S::TextWidget{.x = 0, .y = 40, .text = "Hi"}});
    const PageIndicator indicator{.count = 5, .active = 2, .drawnByDevice = false};
    ASSERT_EQ(indicator.dots().size(), 5u);
    const auto ops = lines(R::pageOps(screen, {}, indicator, "9:41 AM"));
    // The icon is set against a right margin of 12 px: its x is 480 - 12 less its width.
    const int u = MontserratMetrics::width(glyph(DeviceIcon::usb), 14);
    const Lines head = {
        "set 0 bg=#0A0B0C",
        "create 100 cont in 0 at 0",
        "set 100 x=0 y=0 w=480 h=320 bg=#0A0B0C borderWidth=0 radius=0",
        "create 901 label in 100 at 0",
        "set 901 x=12 y=5 w=100 h=18 textColor=#F2F4F6 fontSize=14",
        "text 901 9:41 AM",
        "create 902 label in 100 at 1",
        "set 902 x=" + std::to_string(468 - u) + " y=5 w=" + std::to_string(u) +
            " h=18 textColor=#FFB020 fontSize=14",
        "text 902 " + glyph(DeviceIcon::usb),
        "create 910 cont in 100 at 2",
    };
    // Must stop the test when there are too few operations, since the next line steps head.size()
    // places into the list.
    ASSERT_GT(ops.size(), head.size());
    EXPECT_EQ(Lines(ops.begin(), ops.begin() + static_cast<long>(head.size())), head);
    EXPECT_THAT(ops, ::testing::Contains("create 914 cont in 100 at 6"));
    EXPECT_THAT(ops, ::testing::Contains("create 1000 label in 100 at 7"));
    EXPECT_EQ(ops.back(), "text 1000 Hi");
}

// When the device draws the chrome, neither the clock, the icon nor the dots are sent, and the
// first widget moves up to place 0. The screen's background goes to both the root and the page
// container.
TEST(CustomScreenRenderer, PageOpsWithTheDeviceDrawnChrome) {
    auto screen = screenOf({S::TextWidget{.x = 0, .y = 40, .text = "Hi"}});
    screen.background = 0x102030;
    const PageIndicator indicator{.count = 5, .active = 2, .drawnByDevice = true};
    EXPECT_THAT(
        lines(R::pageOps(screen, {}, indicator, "9:41 AM")),
        ElementsAre("set 0 bg=#102030", "create 100 cont in 0 at 0",
                    "set 100 x=0 y=0 w=480 h=320 bg=#102030 borderWidth=0 radius=0",
                    "create 1000 label in 100 at 0",
                    "set 1000 x=0 y=40 w=480 h=1 textColor=#000000 fontSize=14", "text 1000 Hi"));
}

// A diff sends changes for nodes that both layouts hold, matched by id. It neither creates nor
// deletes, so both layouts must come from the same screen.
TEST(CustomScreenDiff, SendsOnlyWhatChanged) {
    const R::Layout base{
        .labels = {{1000, "42", 10, 40, Palette::text}, {1005, "Go", 4, 20, 0}},
        .boxes = {{1004, {2, 2, 50, 8}, Palette::up}, {20000, {0, 10, 10, 2}, Palette::accent}},
        .sprites = {{1006, 32}},
        .presences = {{1003, false}},
        .buttons = {{{0, 0, 10, 10}, MacroAction::typeText("a"), "Go"}},
    };
    struct Case {
        const char* name;
        std::function<void(R::Layout&)> change;
        Lines ops;
    };
    // A box sends just the sides that changed, together with its colour in one operation. A label
    // sends x and w as a pair even if one of them is the same, after its colour and before its
    // text, each as its own operation.
    const Case kCases[] = {
        {"nothing", [](R::Layout&) {}, {}},
        {"label text", [](R::Layout& l) { l.labels[0].text = "43"; }, {"text 1000 43"}},
        {"label moves", [](R::Layout& l) { l.labels[0].x = 12; }, {"set 1000 x=12 w=40"}},
        {"label colour, place and text",
         [](R::Layout& l) {
             l.labels[0] = {1000, "97", 8, 44, Palette::down};
         },
         {"set 1000 textColor=#E5484D", "set 1000 x=8 w=44", "text 1000 97"}},
        {"box colour",
         [](R::Layout& l) { l.boxes[0].background = Palette::down; },
         {"set 1004 bg=#E5484D"}},
        {"fill width", [](R::Layout& l) { l.boxes[0].rect.w = 70; }, {"set 1004 w=70"}},
        {"dot moves", [](R::Layout& l) { l.boxes[1].rect.y = 4; }, {"set 20000 y=4"}},
        {"connector stretches",
         [](R::Layout& l) {
             l.boxes[1].rect.y = 3;
             l.boxes[1].rect.h = 9;
         },
         {"set 20000 y=3 h=9"}},
        {"whole box",
         [](R::Layout& l) {
             l.boxes[1] = {20000, {1, 2, 3, 4}, 0};
         },
         {"set 20000 x=1 y=2 w=3 h=4 bg=#000000"}},
        {"sprite frame", [](R::Layout& l) { l.sprites[0].assetID = 33; }, {"set 1006 assetId=33"}},
        {"hidden", [](R::Layout& l) { l.presences[0].isHidden = true; }, {"set 1003 hidden=true"}},
        {"buttons are not nodes", [](R::Layout& l) { l.buttons.clear(); }, {}},
        {"elements on one side only",
         [](R::Layout& l) {
             // Moves label 1005 to the front of the list. Comparing by position would take it for
             // a changed label 1000; comparing by id finds nothing to send.
             l.labels.erase(l.labels.begin());
             l.boxes.push_back({2000, {0, 0, 1, 1}, 0});
         },
         {}},
        {"order: boxes, sprites, presences, labels",
         [](R::Layout& l) {
             l.labels[1].text = "Stop";
             l.presences[0].isHidden = true;
             l.sprites[0].assetID = 34;
             l.boxes[1].rect.x = 5;
         },
         {"set 20000 x=5", "set 1006 assetId=34", "set 1003 hidden=true", "text 1005 Stop"}},
    };
    for (const auto& c : kCases) {
        // Starts again from the base, so that no change leaks into the next case.
        R::Layout next = base;
        c.change(next);
        EXPECT_EQ(lines(R::diff(base, next)), c.ops) << c.name;
    }
}

// Runs layouts of real widgets through the diff, so ids, placement and order have to agree. The
// bar is 104 wide with an inset of 2, which leaves 100 px: the fill width equals the percentage.
TEST(CustomScreenDiff, FollowsTheRenderedValuesAndTime) {
    const auto screen = screenOf(
        {S::TextWidget{
             .x = 0, .y = 0, .width = 100, .text = "{{cpu}}%", .alignment = S::Alignment::right},
         S::BarWidget{.rect = {0, 20, 104, 10}, .value = "{{cpu}}", .inset = 2},
         S::TextWidget{.x = 0, .y = 40, .text = "{{name}}"},
         S::ButtonWidget{.rect = {0, 60, 100, 40}, .label = "{{name}}"},
         S::BoxWidget{
             .rect = {0, 100, 10, 10},
             .frames = {{1, {0, 100, 10, 10}, Palette::up}, {1, {0, 100, 10, 10}, Palette::down}}}},
        {{3, {"{{online}}", false}}});
    const Template::Values before{{"cpu", "10"}, {"name", "Ann"}, {"online", "yes"}};
    // The layout before is rendered at time 0, so passing an elapsed time with unchanged values
    // isolates the animation.
    auto diffOf = [&](const Template::Values& after, double elapsed = 0) {
        return lines(R::diff(render(screen, before).layout, render(screen, after, elapsed).layout));
    };
    const int w11 = MontserratMetrics::width("11%", 14);
    const int w10 = MontserratMetrics::width("10%", 14);
    // The box of the fill comes before the label, although the text widget stands first on the
    // screen.
    Lines cpu = {"set 1004 w=11"};
    // The x and width of the right-aligned label change only if the two texts differ in width,
    // which depends on the font, so the expectation is built from the metrics.
    if (w11 != w10)
        cpu.push_back("set 1000 x=" + std::to_string(100 - w11) + " w=" + std::to_string(w11));
    cpu.push_back("text 1000 11%");
    auto withCpu = before;
    withCpu["cpu"] = "11";
    EXPECT_EQ(diffOf(withCpu), cpu);

    auto offline = before;
    offline["online"] = "no";
    offline["name"] = "Bo";
    // Label 1006 sends only its text: it has no width and is left-aligned, so it reaches to the
    // screen edge whatever it says. The button's label is centred and may have to move as well.
    Lines hiding = {"set 1009 hidden=true", "text 1006 Bo"};
    const int wAnn = MontserratMetrics::width("Ann", 14);
    const int wBo = MontserratMetrics::width("Bo", 14);
    if (wAnn != wBo)
        hiding.push_back("set 1011 x=" + std::to_string((100 - wBo) / 2) +
                         " w=" + std::to_string(wBo));
    hiding.push_back("text 1011 Bo");  // a hidden button's label still follows its value
    EXPECT_EQ(diffOf(offline), hiding);

    // At 1.5 s of a 2 s cycle the second frame shows. Both frames have the same rectangle, so only
    // the colour is sent.
    EXPECT_EQ(diffOf(before, 1.5), (Lines{"set 1012 bg=#E5484D"}));
    EXPECT_TRUE(diffOf(before).empty());
}

// The left and top edges belong to a button, the right and bottom ones do not: x from 10 with a
// width of 100 is hit up to 109 and missed at 110. Where two overlap, as at (90, 50), the later
// one in the list wins.
TEST(CustomScreenButtonAt, HalfOpenRectanglesLastFirst) {
    const std::vector<R::Button> buttons = {
        {{10, 10, 100, 50}, MacroAction::typeText("under"), "under"},
        {{80, 40, 100, 50}, MacroAction::typeText("over"), "over"},
    };
    struct Case {
        uint16_t x;
        uint16_t y;
        std::optional<std::string> title;
    };
    const Case kCases[] = {
        {10, 10, "under"},      {109, 39, "under"},      {110, 20, std::nullopt},
        {20, 60, std::nullopt}, {9, 10, std::nullopt},   {90, 50, "over"},
        {179, 89, "over"},      {180, 89, std::nullopt}, {0, 0, std::nullopt},
    };
    for (const auto& c : kCases) {
        const auto hit = R::buttonAt(c.x, c.y, buttons);
        // Reduces a hit to its title, so that a miss and the wrong button both show up in one
        // comparison.
        EXPECT_EQ(hit ? std::optional(hit->title) : std::nullopt, c.title) << c.x << "," << c.y;
    }
    EXPECT_EQ(R::buttonAt(10, 10, {}), std::nullopt);
}

}  // namespace
}  // namespace tarn
