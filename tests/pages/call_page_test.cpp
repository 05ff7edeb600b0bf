/*
 * Checks the call page from its first full build through its later partial updates, the hold bars,
 * the hit test and the header texts. Small helpers produce the expected property lists, which are
 * compared with the page's operations entry by entry, order included. Other tests replay the
 * operations into a node tree and read the final nodes instead. The node ids link the two halves:
 * the page creates them once, and the control updates and hold frames address the same ids
 * afterwards. Hit areas are checked as screen points against the same geometry that the node table
 * spells out.
 */
#include "pages/call_page.h"

#include <gtest/gtest.h>

#include "emulator/node_tree.h"
#include "held_points.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "support/page_tree.h"

namespace tarn {
namespace {

using namespace ScreenBuilder;
using namespace std::chrono;
using Kind = CallControl::Kind;

// The active index counts from zero, so 3 is the fourth dot, node 1563.
const PageIndicator kFourthOfFive{.count = 5, .active = 3};
const PageIndicator kChrome{.count = 5, .active = 3, .drawnByDevice = true};

// Microphone, camera and hand are left unset, which the page draws as muted, off and lowered.
// Tests that need other states set them on the returned copy.
TeamsCallState inCall() {
    TeamsCallState state;
    state.inCall = true;
    state.presence = "Available";
    state.title = "Standup";
    return state;
}

int width(const std::string& text, int size) {
    return MontserratMetrics::width(text, size);
}

// Builds the page with a fixed timer and clock text. The page must come as exactly one list; if it
// came as none, the expectation fails and the empty result keeps front() from being called on an
// empty vector.
std::vector<PatchOp> pageOps(const TeamsCallState& state, const PageIndicator& indicator,
                             bool reactions, bool open = false, double leave = 0) {
    auto lists = callPage(state, "05:00", "9:41 AM", indicator, leave, reactions, open);
    EXPECT_EQ(lists.size(), 1u);
    return lists.empty() ? std::vector<PatchOp>{} : lists.front();
}

// Puts the position and size ahead of the other properties. The lists are compared as vectors, so
// this order has to match the order in which the page emits them.
std::vector<PropEntry> box(int x, int y, int w, int h, std::vector<PropEntry> more) {
    std::vector<PropEntry> props{intProp("x", x), intProp("y", y), intProp("w", w),
                                 intProp("h", h)};
    props.insert(props.end(), more.begin(), more.end());
    return props;
}

// A label centred in `room`, as the page places it.
std::vector<PropEntry> centredLabel(const std::string& text, int size, int room, int y,
                                    uint32_t color) {
    // A label wider than its room starts at 0 and keeps its full width, as a centred position
    // would be negative. The font size comes last in the result, which lets the update tests
    // remove it with pop_back().
    const int w = width(text, size);
    const int h = MontserratMetrics::font(size).data.lineHeight;
    return box(w > room ? 0 : (room - w) / 2, y, w, h,
               {colorProp("textColor", color), intProp("fontSize", size)});
}

TEST(CallPage, BuildsTheNodesOfTheTable) {
    const auto ops = pageOps(inCall(), kFourthOfFive, true);
    // The presence label ends at x 464 and is as wide as its text. The title starts at 16 and gets
    // 436 - p, so it ends at 452 - p, always twelve pixels before the presence.
    const int p = width("Available", 14);
    const std::vector<PropEntry> plain{colorProp("bg", 0x15171A),
                                       colorProp("borderColor", 0x2A2E34),
                                       intProp("borderWidth", 1), intProp("radius", 8)};
    struct Row {
        uint32_t id;
        std::vector<PropEntry> props;
    };
    // Positions inside a button count from within its one-pixel border, which leaves 214 of 216,
    // 102 of 104 and 62 of 64 pixels to centre in. The microphone parts are centred the same way:
    // (214 - 36) / 2 = 89, (214 - 4) / 2 = 105 and (214 - 32) / 2 = 91. The tray 1700 covers the
    // whole right column, from the camera button's top at 68 to the leave button's bottom at 280,
    // and starts hidden.
    const Row kRows[] = {
        {1501,
         box(16, 36, 436 - p, 24, {colorProp("textColor", 0xF2F4F6), intProp("fontSize", 18)})},
        {1502,
         box(464 - p, 40, p, 18, {colorProp("textColor", 0x9AA3AD), intProp("fontSize", 14)})},
        {1510, box(16, 68, 216, 212,
                   {colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34),
                    intProp("borderWidth", 1), intProp("radius", 12)})},
        {1511, box(89, 36, 36, 60,
                   {intProp("borderWidth", 0), intProp("radius", 18), colorProp("bg", 0x6B747E)})},
        {1512, box(105, 96, 4, 14,
                   {intProp("borderWidth", 0), intProp("radius", 0), colorProp("bg", 0x6B747E)})},
        {1513, box(91, 110, 32, 4,
                   {intProp("borderWidth", 0), intProp("radius", 2), colorProp("bg", 0x6B747E)})},
        {1514, centredLabel("MUTED", 24, 214, 128, 0x9AA3AD)},
        {1515, centredLabel("Hold to talk", 14, 214, 170, 0x6B747E)},
        {1600, box(77, 30, 7, 7,
                   {colorProp("bg", 0xE5484D), intProp("borderWidth", 0), intProp("radius", 3),
                    boolProp("hidden", false)})},
        {1520, box(248, 68, 216, 64, plain)},
        {1522, box(0, 0, 1, 62,
                   {colorProp("bg", 0x22C55E), intProp("borderWidth", 0), intProp("radius", 7),
                    boolProp("hidden", true)})},
        {1521, centredLabel("\uF008  Hold for camera", 18, 214, 20, 0xF2F4F6)},
        {1530, box(248, 142, 104, 64, plain)},
        {1531, centredLabel("Hand", 18, 102, 20, 0xF2F4F6)},
        {1535, box(360, 142, 104, 64, plain)},
        {1536, centredLabel("React", 18, 102, 20, 0xF2F4F6)},
        {1540, box(248, 216, 216, 64,
                   {colorProp("bg", 0x2A0B0B), colorProp("borderColor", 0xEF4444),
                    intProp("borderWidth", 1), intProp("radius", 8)})},
        {1541, box(0, 0, 1, 62,
                   {colorProp("bg", 0xEF4444), intProp("borderWidth", 0), intProp("radius", 7),
                    boolProp("hidden", true)})},
        {1542, centredLabel("Hold to leave", 18, 214, 20, 0xEF4444)},
        {1700, box(248, 68, 216, 212,
                   {colorProp("bg", 0x0A0B0C), colorProp("borderColor", 0x2A2E34),
                    intProp("borderWidth", 1), intProp("radius", 8), boolProp("hidden", true)})},
        {1701, box(5, 11, 64, 64, plain)},
        {1703, box(145, 11, 64, 64, plain)},
        {1704, box(5, 85, 64, 64, plain)},
        {1706, box(145, 85, 64, 64, plain)},
        {1711, box(17, 17, 28, 28, {intProp("assetId", 96)})},
        {1715, box(17, 17, 28, 28, {intProp("assetId", 100)})},
        {1716, centredLabel("\uF00D", 24, 62, 17, 0x9AA3AD)},
        {1720, centredLabel("Tap to react", 14, 214, 176, 0x6B747E)},
    };
    for (const auto& row : kRows) EXPECT_EQ(propsOf(ops, row.id), row.props) << row.id;
    // Centring by hand for one label of each size.
    EXPECT_EQ(centredLabel("MUTED", 24, 214, 128, 0).front(), intProp("x", (214 - 92) / 2));
    // The table above gets its expected labels from the same helper, so a mistake in the helper
    // could hide there; these fixed numbers pin it down. Entry 3 is the height, here the line
    // height of size 18.
    EXPECT_EQ(centredLabel("Hand", 18, 102, 20, 0)[3], intProp("h", 21));

    const NodeTree tree = pageTree(ops);
    // Child order is part of the layout: the tray comes after the buttons it covers, and a hold
    // bar such as 1522 comes before the label of its button.
    EXPECT_EQ(tree.find(100)->children,
              (std::vector<uint32_t>{1503, 1504, 1501, 1502, 1510, 1520, 1530, 1535, 1540, 1700,
                                     1560, 1561, 1562, 1563, 1564}));
    // Three drawing parts and two labels, then the 35 dots of the slash.
    EXPECT_EQ(tree.find(1510)->children.size(), 5u + 35u);
    EXPECT_EQ(tree.find(1520)->children, (std::vector<uint32_t>{1522, 1521}));
    EXPECT_EQ(tree.find(1700)->children,
              (std::vector<uint32_t>{1701, 1702, 1703, 1704, 1705, 1706, 1720}));
    EXPECT_EQ(tree.find(1705)->children, (std::vector<uint32_t>{1715}));
    EXPECT_EQ(tree.find(1503)->text, "9:41 AM");
    EXPECT_EQ(tree.find(1501)->text, "Standup  05:00");
    EXPECT_EQ(tree.find(1502)->text, "Available");
    EXPECT_EQ(tree.find(1514)->text, "MUTED");
    EXPECT_EQ(tree.find(1515)->text, "Hold to talk");
    EXPECT_EQ(tree.find(1521)->text, "\uF008  Hold for camera");
    EXPECT_EQ(tree.find(1531)->text, "Hand");
    EXPECT_EQ(tree.find(1536)->text, "React");
    EXPECT_EQ(tree.find(1542)->text, "Hold to leave");
    EXPECT_EQ(tree.find(1716)->text, "\uF00D");
    EXPECT_EQ(tree.find(1720)->text, "Tap to react");
    EXPECT_EQ(tree.find(1563)->props.at("bg"), PropValue::color(0xFFB020));
}

TEST(CallPage, DrawsTheSlashAcrossAMutedMicrophone) {
    const NodeTree tree = pageTree(pageOps(inCall(), kFourthOfFive, true));
    // The slash runs from (77, 30) to (131, 112) in 34 equal steps, each coordinate rounded to the
    // nearest pixel. Dot 1 lies at 77 + 54 / 34 = 78.6 and 30 + 82 / 34 = 32.4, which gives (79,
    // 32).
    const std::pair<int, std::pair<int, int>> kDots[] = {
        {0, {77, 30}}, {1, {79, 32}},    {2, {80, 35}},
        {3, {82, 37}}, {33, {129, 110}}, {34, {131, 112}},
    };
    for (auto [k, at] : kDots) {
        const auto* dot = tree.find(1600 + k);
        EXPECT_EQ(dot->props.at("x"), PropValue::int32(at.first)) << k;
        EXPECT_EQ(dot->props.at("y"), PropValue::int32(at.second)) << k;
    }
    EXPECT_EQ(tree.find(1634)->parent, 1510u);
    // Dot ids run from 1600 to 1634; one more would mean the step count had changed, and the
    // updates, which hide the dots one by one, would have to change with it.
    EXPECT_FALSE(tree.contains(1635));
}

TEST(CallPage, ShowsTheMicrophoneCameraAndHandStates) {
    struct Case {
        std::optional<bool> micMuted, cameraOn, handRaised;
        const char *micText, *cameraText, *handText;
        uint32_t micFill, drawing, micTextColor, hintColor;
        bool slashHidden;
        uint32_t cameraBorder;
        int cameraBorderWidth;
        uint32_t handBorder;
    };
    // The first two cases expect the same picture, so an unknown state can't be told from a muted,
    // off or lowered one. The third flips all three at once.
    const Case kCases[] = {
        // Absent states look muted, off and lowered.
        {std::nullopt, std::nullopt, std::nullopt, "MUTED", "\uF008  Hold for camera", "Hand",
         0x15171A, 0x6B747E, 0x9AA3AD, 0x6B747E, false, 0x2A2E34, 1, 0x2A2E34},
        {true, false, false, "MUTED", "\uF008  Hold for camera", "Hand", 0x15171A, 0x6B747E,
         0x9AA3AD, 0x6B747E, false, 0x2A2E34, 1, 0x2A2E34},
        {false, true, true, "LIVE", "\uF008  Camera on", "Hand up", 0xE5484D, 0xFFFFFF, 0xFFFFFF,
         0xFFD9DA, true, 0x22C55E, 2, 0xFFB020},
    };
    for (const auto& c : kCases) {
        TeamsCallState state = inCall();
        state.micMuted = c.micMuted;
        state.cameraOn = c.cameraOn;
        state.handRaised = c.handRaised;
        const NodeTree tree = pageTree(pageOps(state, kFourthOfFive, true));
        EXPECT_EQ(tree.find(1514)->text, c.micText);
        EXPECT_EQ(tree.find(1521)->text, c.cameraText);
        EXPECT_EQ(tree.find(1531)->text, c.handText);
        EXPECT_EQ(tree.find(1510)->props.at("bg"), PropValue::color(c.micFill));
        // The border isn't in the table because it follows from the fill: the grey panel has the
        // normal border, the red live panel a border of its own colour.
        EXPECT_EQ(tree.find(1510)->props.at("borderColor"),
                  PropValue::color(c.micFill == 0x15171A ? 0x2A2E34 : 0xE5484D));
        for (uint32_t id : {1511u, 1512u, 1513u})
            EXPECT_EQ(tree.find(id)->props.at("bg"), PropValue::color(c.drawing)) << id;
        EXPECT_EQ(tree.find(1514)->props.at("textColor"), PropValue::color(c.micTextColor));
        EXPECT_EQ(tree.find(1515)->props.at("textColor"), PropValue::color(c.hintColor));
        // One dot from the middle stands for the whole slash here; the update test looks at the
        // first and the last.
        EXPECT_EQ(tree.find(1617)->props.at("hidden"), PropValue::boolean(c.slashHidden));
        EXPECT_EQ(tree.find(1520)->props.at("borderColor"), PropValue::color(c.cameraBorder));
        EXPECT_EQ(tree.find(1520)->props.at("borderWidth"), PropValue::int32(c.cameraBorderWidth));
        EXPECT_EQ(tree.find(1530)->props.at("borderColor"), PropValue::color(c.handBorder));
        // Comparing the optional with true makes an absent state count as off, matching the page.
        EXPECT_EQ(tree.find(1521)->props.at("textColor"),
                  PropValue::color(c.cameraOn == true ? 0x22C55E : 0xF2F4F6));
        EXPECT_EQ(tree.find(1531)->props.at("textColor"),
                  PropValue::color(c.handRaised == true ? 0xFFB020 : 0xF2F4F6));
    }
}

TEST(CallPage, WithoutReactionsHasNoTrayAndAWideHandButton) {
    TeamsCallState state = inCall();
    const auto ops = pageOps(state, kFourthOfFive, false);
    const NodeTree tree = pageTree(ops);
    // Samples of the React button, the tray, its buttons, their icons and the hint: without
    // reactions none of these nodes may exist, not even hidden.
    for (uint32_t id : {1535u, 1536u, 1700u, 1701u, 1706u, 1711u, 1716u, 1720u})
        EXPECT_FALSE(tree.contains(id)) << id;
    EXPECT_EQ(tree.find(100)->children,
              (std::vector<uint32_t>{1503, 1504, 1501, 1502, 1510, 1520, 1530, 1540, 1560, 1561,
                                     1562, 1563, 1564}));
    // The hand button takes over React's place: 104 + 8 + 104 = 216 pixels, the width of the
    // camera and leave buttons. The wider room also brings longer texts, "Raise hand" and "Hand
    // raised" in place of "Hand" and "Hand up".
    EXPECT_EQ(tree.find(1530)->props.at("w"), PropValue::int32(216));
    EXPECT_EQ(propsOf(ops, 1531), centredLabel("Raise hand", 18, 214, 20, 0xF2F4F6));
    state.handRaised = true;
    EXPECT_EQ(pageTree(pageOps(state, kFourthOfFive, false)).find(1531)->text, "Hand raised");
}

TEST(CallPage, UnderTheChromeStartsAtIndexZeroWithoutDots) {
    const NodeTree tree = pageTree(pageOps(inCall(), kChrome, true, true));
    // The clock nodes 1503 and 1504 and the five dots are gone, so the title becomes the first
    // child. This build also asks for an open tray, which shows the tray node from the start.
    EXPECT_EQ(tree.find(100)->children,
              (std::vector<uint32_t>{1501, 1502, 1510, 1520, 1530, 1535, 1540, 1700}));
    EXPECT_EQ(tree.find(1700)->props.at("hidden"), PropValue::boolean(false));
}

TEST(CallPage, LeaveHoldOfThePageShowsTheBar) {
    const NodeTree tree = pageTree(pageOps(inCall(), kFourthOfFive, true, false, 0.5));
    // Half of the 214 pixels inside the button. The page takes the hold progress as an argument,
    // so a page rebuilt during a hold shows the bar where it stood.
    EXPECT_EQ(tree.find(1541)->props.at("w"), PropValue::int32(107));
    EXPECT_EQ(tree.find(1541)->props.at("hidden"), PropValue::boolean(false));
    EXPECT_EQ(tree.find(1542)->props.at("textColor"), PropValue::color(0xFFFFFF));
}

TEST(CallControls, UpdatesEveryControlInFiftyTwoOperations) {
    TeamsCallState state = inCall();
    state.micMuted = false;
    state.cameraOn = true;
    state.handRaised = true;
    state.presence = "Busy";
    const Frame frame = callControls(state, 77, true);
    EXPECT_EQ(frame.q, 77);
    const auto& ops = opsOf(frame);
    // The count is made up of four operations for the panel and drawing, two for the state label,
    // one for the hint, 35 for the slash, four for the camera, three for the hand and three for
    // the header. The count stays the same in every state, since parts that don't show are hidden
    // and not left out.
    ASSERT_EQ(ops.size(), 52u);
    const int p = width("Busy", 14);
    EXPECT_EQ(ops[0], PatchOp::setProps(
                          1510, {colorProp("bg", 0xE5484D), colorProp("borderColor", 0xE5484D),
                                 intProp("borderWidth", 1), intProp("radius", 12)}));
    // The drawing parts get only a colour; their place never changes. The labels below need a new
    // x and width as well, because their texts differ in length.
    EXPECT_EQ(ops[1], PatchOp::setProps(1511, {colorProp("bg", 0xFFFFFF)}));
    EXPECT_EQ(ops[3], PatchOp::setProps(1513, {colorProp("bg", 0xFFFFFF)}));
    auto live = centredLabel("LIVE", 24, 214, 128, 0xFFFFFF);
    live.pop_back();  // no font size in the update
    EXPECT_EQ(ops[4], PatchOp::setProps(1514, live));
    EXPECT_EQ(ops[5], PatchOp::setText(1514, "LIVE"));
    EXPECT_EQ(ops[6], PatchOp::setProps(1515, {colorProp("textColor", 0xFFD9DA)}));
    EXPECT_EQ(ops[7], PatchOp::setProps(1600, {boolProp("hidden", true)}));
    EXPECT_EQ(ops[41], PatchOp::setProps(1634, {boolProp("hidden", true)}));
    EXPECT_EQ(ops[42], PatchOp::setProps(
                           1520, {colorProp("bg", 0x15171A), colorProp("borderColor", 0x22C55E),
                                  intProp("borderWidth", 2), intProp("radius", 8)}));
    // Every control update also empties and hides the camera's hold bar, so a hold still in
    // progress needs its progress frame sent after the update.
    EXPECT_EQ(ops[43], PatchOp::setProps(1522, {intProp("w", 1), boolProp("hidden", true)}));
    auto camera = centredLabel("\uF008  Camera on", 18, 214, 20, 0x22C55E);
    camera.pop_back();
    EXPECT_EQ(ops[44], PatchOp::setProps(1521, camera));
    EXPECT_EQ(ops[45], PatchOp::setText(1521, "\uF008  Camera on"));
    EXPECT_EQ(ops[46], PatchOp::setProps(
                           1530, {colorProp("bg", 0x15171A), colorProp("borderColor", 0xFFB020),
                                  intProp("borderWidth", 2), intProp("radius", 8)}));
    auto hand = centredLabel("Hand up", 18, 102, 20, 0xFFB020);
    hand.pop_back();
    EXPECT_EQ(ops[47], PatchOp::setProps(1531, hand));
    EXPECT_EQ(ops[48], PatchOp::setText(1531, "Hand up"));
    // The presence label is moved left as its text grows and the title's width gives way by the
    // same amount. The title's text isn't part of this update; it goes out separately as text for
    // node 1501.
    EXPECT_EQ(ops[49], PatchOp::setProps(1502, box(464 - p, 40, p, 18, {})));
    EXPECT_EQ(ops[50], PatchOp::setProps(1501, {intProp("w", 436 - p)}));
    EXPECT_EQ(ops[51], PatchOp::setText(1502, "Busy"));

    // Without presence the label keeps a width of 1; without reactions the
    // hand label centres in the wide button.
    state.presence.reset();
    // The reactions flag must be the one the page was built with, as it decides whether the hand
    // label is centred in 102 or 214 pixels and which wording it gets.
    const Frame bareFrame = callControls(state, 78, false);
    const auto& bare = opsOf(bareFrame);
    EXPECT_EQ(bare[49], PatchOp::setProps(1502, box(463, 40, 1, 18, {})));
    // The title gets the full 436 pixels here, not 435: the one-pixel presence label isn't
    // subtracted when there is no presence.
    EXPECT_EQ(bare[50], PatchOp::setProps(1501, {intProp("w", 436)}));
    EXPECT_EQ(bare[48], PatchOp::setText(1531, "Hand raised"));
    auto raised = centredLabel("Hand raised", 18, 214, 20, 0xFFB020);
    raised.pop_back();
    EXPECT_EQ(bare[47], PatchOp::setProps(1531, raised));
}

TEST(HoldProgress, FillsTheHeldButton) {
    struct Case {
        HeldControl control;
        double progress;
        uint32_t bar, label;
        int width;
        bool hidden;
        uint32_t color;
    };
    // Progress is held between 0 and 1 and scaled to the 214 pixels inside the button, so 1.3
    // fills it and no more. A started hold shows at least one pixel: 0.001 gives 0.2, which is
    // raised to 1. At zero or below the bar is hidden, still with width 1, and the label returns
    // to its resting colour, red for leave and near-white for the camera.
    const Case kCases[] = {
        {HeldControl::leave, 0.5, 1541, 1542, 107, false, 0xFFFFFF},
        {HeldControl::leave, 1.3, 1541, 1542, 214, false, 0xFFFFFF},
        {HeldControl::leave, 0.001, 1541, 1542, 1, false, 0xFFFFFF},
        {HeldControl::leave, 0, 1541, 1542, 1, true, 0xEF4444},
        {HeldControl::cameraOn, 0.25, 1522, 1521, 54, false, 0xFFFFFF},  // 53.5 rounds up
        {HeldControl::cameraOn, -1, 1522, 1521, 1, true, 0xF2F4F6},
    };
    for (const auto& c : kCases) {
        const Frame frame = holdProgressFrame(c.control, 3, c.progress);
        EXPECT_EQ(frame.q, 3);
        EXPECT_EQ(
            opsOf(frame),
            (std::vector<PatchOp>{
                PatchOp::setProps(c.bar, {intProp("w", c.width), boolProp("hidden", c.hidden)}),
                PatchOp::setProps(c.label, {colorProp("textColor", c.color)}),
            }))
            << c.progress;
    }
}

TEST(CallHitTest, FindsTheControlUnderTheTouch) {
    const auto mic = CallControl::of(Kind::mic);
    const auto camera = CallControl::of(Kind::camera);
    const auto hand = CallControl::of(Kind::hand);
    const auto leave = CallControl::of(Kind::leave);
    const auto react = CallControl::of(Kind::react);
    const auto close = CallControl::of(Kind::closeReactions);
    const auto reaction = [](TeamsReaction r) { return CallControl::reaction(r); };
    struct Case {
        uint16_t x, y;
        bool reactions, open;
        std::optional<CallControl> control;
    };
    // A control owns its first pixel but not the one after its last: the microphone covers x 16 to
    // 231 and y 68 to 279. Tray buttons sit inside the tray's border, so the first starts at 248 +
    // 1 + 5 = 254 and 68 + 1 + 11 = 80 and ends at 317, 143. With the tray open its gaps give no
    // control, even at (300, 250), where the leave button lies underneath. Without reactions,
    // (356, 150) belongs to the wide hand button, not to a gap.
    const Case kCases[] = {
        {16, 68, true, false, mic},
        {231, 279, true, true, mic},  // also with the tray open
        {232, 100, true, false, std::nullopt},
        {100, 280, true, false, std::nullopt},
        {100, 300, true, false, std::nullopt},
        {240, 100, true, false, std::nullopt},
        {300, 100, true, false, camera},
        {300, 100, true, true, reaction(TeamsReaction::like)},
        {248, 68, true, false, camera},
        {463, 131, true, false, camera},
        {300, 132, true, false, std::nullopt},
        {300, 142, true, false, hand},
        {351, 205, true, false, hand},
        {356, 150, true, false, std::nullopt},
        {356, 150, false, false, hand},
        {360, 150, true, false, react},
        {463, 150, false, false, hand},
        {300, 206, true, false, std::nullopt},
        {300, 216, true, false, leave},
        {463, 279, true, false, leave},
        {464, 250, true, false, std::nullopt},
        {300, 280, true, false, std::nullopt},
        // The tray: two rows of three.
        {254, 80, true, true, reaction(TeamsReaction::like)},
        {387, 143, true, true, reaction(TeamsReaction::love)},
        {394, 100, true, true, reaction(TeamsReaction::applause)},
        {300, 154, true, true, reaction(TeamsReaction::laugh)},
        {350, 217, true, true, reaction(TeamsReaction::surprised)},
        {457, 200, true, true, close},
        {320, 100, true, true, std::nullopt},
        {300, 150, true, true, std::nullopt},
        {300, 250, true, true, std::nullopt},
        {458, 100, true, true, std::nullopt},
        // No tray without reactions, whatever the open flag says.
        {300, 250, false, true, leave},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(callControlAt(c.x, c.y, c.reactions, c.open), c.control)
            << c.x << "," << c.y << (c.reactions ? " reactions" : "") << (c.open ? " open" : "");
    // Equality includes which reaction is meant, not only that the control is a reaction; without
    // that the tray cases above would pass for the wrong button.
    EXPECT_NE(reaction(TeamsReaction::like), reaction(TeamsReaction::love));
    EXPECT_NE(reaction(TeamsReaction::like), mic);
}

TEST(CallTimer, CountsMinutesThenHours) {
    const WallTime now = WallTime(seconds(1'700'000'000));
    struct Case {
        std::optional<milliseconds> elapsed;
        const char* text;
    };
    // Partial seconds are cut off, so 3599999 ms is still 59:59. Hours appear from 3600 s on and
    // keep counting past a day: 90061 s is 25:01:01. A missing start and a start in the future
    // both read 00:00.
    const Case kCases[] = {
        {std::nullopt, "00:00"},      {milliseconds(0), "00:00"},
        {milliseconds(999), "00:00"}, {seconds(61), "01:01"},
        {seconds(3599), "59:59"},     {seconds(3600), "1:00:00"},
        {seconds(36000), "10:00:00"}, {seconds(90061), "25:01:01"},
        {seconds(-30), "00:00"},      {milliseconds(3599999), "59:59"},
    };
    for (const auto& c : kCases) {
        std::optional<WallTime> start;
        // Subtracting a negative time puts the start after now, which is how the -30 s case gets a
        // call that begins in the future.
        if (c.elapsed) start = now - *c.elapsed;
        EXPECT_EQ(callTimerText(start, now), c.text) << c.text;
    }
}

TEST(CallTitleLine, JoinsTheTitleAndShortensItToTheRoom) {
    TeamsCallState state = inCall();
    EXPECT_EQ(callTitleLine(state, "05:00"), "Standup  05:00");
    state.title.reset();
    // Without a title the word "Teams" takes its place, and the timer still follows after two
    // spaces.
    EXPECT_EQ(callTitleLine(state, "1:02:03"), "Teams  1:02:03");

    const std::string longTitle = "Quarterly planning review with the whole product team";
    state.title = longTitle;
    const std::string line = callTitleLine(state, "05:00");
    ASSERT_TRUE(line.ends_with("...  05:00")) << line;
    // Removes the ten characters of dots, spaces and timer, leaving the part of the title that was
    // kept. It has to be an unchanged beginning of the long title.
    const std::string kept = line.substr(0, line.size() - std::string("...  05:00").size());
    EXPECT_EQ(longTitle.rfind(kept, 0), 0u);
    // The dots are charged to the title's share, while the timer and the presence are taken off
    // first, so the timer is never the part that gets cut.
    const int room = 436 - width("Available", 14) - width("  05:00", 18);
    EXPECT_LE(width(kept + "...", 18), room);
    // One more character would no longer fit, so the title is cut as late as possible and not
    // merely short enough.
    EXPECT_GT(width(longTitle.substr(0, kept.size() + 1) + "...", 18), room);

    // A wider presence leaves less room, but never more than half the header;
    // the title never drops below one character.
    state.presence = std::string(60, 'W');
    const std::string squeezed = callTitleLine(state, "05:00");
    EXPECT_TRUE(squeezed.starts_with("Quarterly")) << squeezed;
    // A presence of 60 letters is itself shortened to 218 pixels, half of 436, before the title's
    // room is worked out.
    EXPECT_LE(width(squeezed, 18), 436 - width(textFit(*state.presence, 14, 218), 14));
    state.presence.reset();
    state.title = std::string(80, 'W');
    const std::string wide = callTitleLine(state, "05:00");
    // The last seven characters are the two spaces and the timer, "  05:00"; the rest is the
    // shortened title with its dots. Without a presence the title may use everything but the
    // timer's width.
    EXPECT_LE(width(wide.substr(0, wide.size() - 7), 18), 436 - width("  05:00", 18));
}

// During a call every control holds its press: none may start a page swipe.
TEST(CallPage, HoldsPressesOnlyInsideItsSwipeGuard) {
    struct Case {
        bool reactions;
        bool trayOpen;
    };
    // An open tray without reactions is left out, since the hit test ignores the open flag then
    // and the case would equal the first.
    const Case kCases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : kCases) {
        // Asks the real hit test, so the guard is compared with the areas that take presses and
        // not with a second copy of their coordinates.
        const auto holds = [&c](uint16_t x, uint16_t y) {
            return callControlAt(x, y, c.reactions, c.trayOpen).has_value();
        };
        EXPECT_EQ(heldOutside(callSwipeGuard, holds), "")
            << "reactions " << c.reactions << ", tray open " << c.trayOpen;
    }
}

TEST(CallPage, PageAndEveryUpdateAreValidOnTheDevice) {
    for (bool reactions : {true, false}) {
        // Both kinds of chrome are combined with and without reactions, as each changes which
        // nodes exist and at which child index they are inserted.
        for (const auto& indicator : {kFourthOfFive, kChrome}) {
            NodeTree tree;
            std::vector<Frame> frames;
            for (const auto& list :
                 callPage(inCall(), "05:00", "9:41 AM", indicator, 0, reactions, false))
                for (auto& batch : patchBatches(list)) frames.push_back({1, PatchPayload{batch}});
            // The page's one list is split into batches for sending, so this also covers nodes
            // created in one frame and used in a later one.
            EXPECT_GT(frames.size(), 1u);  // the page is more than one batch
            for (const auto& frame : pageReplacementFrames(frames, 0, true))
                applyToTree(tree, frame);
            // The updates run on the tree the page has just built, because they change existing
            // nodes and create none. Both calls must get the same reactions flag, or the hand
            // label would be placed for the wrong button width.
            applyToTree(tree, callControls(inCall(), 2, reactions));
            applyToTree(tree, holdProgressFrame(HeldControl::leave, 3, 0.4));
            applyToTree(tree, holdProgressFrame(HeldControl::cameraOn, 4, 0.4));
            applyToTree(
                tree,
                Frame{5, PatchPayload{{PatchOp::setText(1501, callTitleLine(inCall(), "05:01"))}}});
        }
    }
}

}  // namespace
}  // namespace tarn
