/*
 * Checks the clock texts, the idle and screensaver pages, and the frames that refresh a clock
 * already on screen, using one fixed instant so that the expected texts are constants. The page
 * tests look at a frame twice: first at chosen ops by index, then at the node tree that results
 * when an emulator tree takes the ops in order. The last test applies refresh ops to pages built
 * for an earlier time, because setting a text by id works only while page and refresh agree on the
 * node ids.
 */
#include "pages/clock_pages.h"

#include <gtest/gtest.h>

#include "emulator/node_tree.h"
#include "pages/page_vocabulary.h"
#include "pages/stocks_page.h"
#include "support/page_tree.h"

namespace tarn {
namespace {

using namespace std::chrono;

const DateLocale kNewYork{"en_US", "America/New_York"};
// Tuesday 2 January 2024, 20:04:30 UTC: 3:04 PM in New York.
const WallTime kDate = WallTime(seconds(1704225870));

// Replays the ops in order on an empty tree and returns the result. A refusal fails the test but
// does not stop the loop, so later ops still run and the caller gets whatever tree came out.
NodeTree applied(const Frame& frame) {
    NodeTree tree;
    for (const auto& op : opsOf(frame)) {
        auto refusal = tree.apply(op);
        EXPECT_EQ(refusal, std::nullopt);
    }
    return tree;
}

TEST(ClockTexts, FollowTheLocaleAndZone) {
    struct Case {
        DateLocale where;
        const char* time;
        const char* date;
    };
    const Case kCases[] = {
        {kNewYork, "3:04 PM", "TUESDAY, JAN 2"},
        {{"en_US", "Asia/Tokyo"}, "5:04 AM", "WEDNESDAY, JAN 3"},
        {{"de_DE", "Europe/Berlin"}, "9:04 PM", "DIENSTAG, JAN. 2"},
        {{"tr_TR", "Europe/Istanbul"}, "11:04 OS", "SALI, OCA 2"},  // Turkish capitals, folded
    };
    // The instant falls on two calendar days: 20:04 UTC is already 5:04 AM on Wednesday in Tokyo,
    // nine hours ahead. The date text therefore has to follow the zone just as the time text does.
    for (const auto& c : kCases) {
        EXPECT_EQ(ScreenBuilder::timeText(kDate, c.where), c.time) << c.where.locale;
        EXPECT_EQ(ScreenBuilder::dateText(kDate, c.where), c.date) << c.where.locale;
    }
    EXPECT_EQ(ScreenBuilder::idleNoteText(1), "IDLE 1M");
    EXPECT_EQ(ScreenBuilder::idleNoteText(10), "IDLE 10M");
}

TEST(IdlePage, BuildsTheWholePageInOneFrame) {
    const Frame frame = ScreenBuilder::idlePage(12, kDate, 5, kNewYork);
    EXPECT_EQ(frame.q, 12);
    const auto& ops = opsOf(frame);
    // Asserted, because the lines below index into ops. Three opening ops, then create, props and
    // text for each of four labels, make 3 + 4 * 3 = 15. The third label, 704, thus has its props
    // at 3 + 2 * 3 + 1 = 10.
    ASSERT_EQ(ops.size(), 15u);
    EXPECT_EQ(ops[0], PatchOp::setProps(0, {colorProp("bg", 0x0A0B0C)}));
    EXPECT_EQ(ops[3], PatchOp::create(701, "label", 100, 0));
    EXPECT_EQ(ops[4],
              PatchOp::setProps(
                  701, {intProp("x", 160), intProp("y", 88), intProp("w", 200), intProp("h", 48),
                        colorProp("textColor", 0xF2F4F6), intProp("fontSize", 34)}));
    EXPECT_EQ(ops[10],
              PatchOp::setProps(
                  704, {intProp("x", 12), intProp("y", 294), intProp("w", 180), intProp("h", 18),
                        colorProp("textColor", 0x6B747E), intProp("fontSize", 14)}));

    NodeTree tree = applied(frame);
    EXPECT_EQ(tree.find(100)->children, (std::vector<uint32_t>{701, 702, 704, 705}));
    EXPECT_EQ(tree.find(701)->text, "3:04 PM");
    EXPECT_EQ(tree.find(702)->text, "TUESDAY, JAN 2");
    EXPECT_EQ(tree.find(702)->props.at("fontSize"), PropValue::int32(18));
    EXPECT_EQ(tree.find(704)->text, "IDLE 5M");
    EXPECT_EQ(tree.find(705)->text, "TAP TO WAKE");
    EXPECT_EQ(tree.find(705)->props.at("textColor"), PropValue::color(0xFFB020));
}

TEST(ScreensaverPage, PutsTheClockBandOverThePhoto) {
    const Frame frame = ScreenBuilder::screensaverPage(3, kDate, kNewYork);
    const auto& ops = opsOf(frame);
    // Three opening ops, two each for the image and the band, which carry no text, and three for
    // each of the three labels: 3 + 4 + 9 = 16.
    ASSERT_EQ(ops.size(), 16u);
    EXPECT_EQ(ops[4], PatchOp::setProps(706, {intProp("x", 0), intProp("y", 0), intProp("w", 480),
                                              intProp("h", 320), intProp("assetId", 2)}));
    // The band must end at the photo's bottom edge, 238 + 82 = 320, so its y and h change
    // together.
    EXPECT_EQ(ops[6], PatchOp::setProps(707, {intProp("x", 0), intProp("y", 238), intProp("w", 480),
                                              intProp("h", 82), colorProp("bg", 0x0A0B0C),
                                              colorProp("borderColor", 0x2A2E34),
                                              intProp("borderWidth", 1), intProp("radius", 0)}));

    NodeTree tree = applied(frame);
    EXPECT_EQ(tree.find(100)->children, (std::vector<uint32_t>{706, 707}));
    EXPECT_EQ(tree.find(707)->children, (std::vector<uint32_t>{701, 702, 708}));
    EXPECT_EQ(tree.find(706)->kind, "image");
    EXPECT_FALSE(tree.find(706)->props.contains("hidden"));
    EXPECT_EQ(tree.find(701)->props.at("fontSize"), PropValue::int32(34));
    EXPECT_EQ(tree.find(702)->text, "TUESDAY, JAN 2");
    EXPECT_EQ(tree.find(708)->text, "TAP TO WAKE");
}

// Every text of the page, in tree order.
void collectTexts(const NodeTree& tree, uint32_t id, std::vector<std::string>& texts) {
    // An id that is not in the tree adds nothing. A node's own text goes in before its children's,
    // so two lists match only if the order matches too.
    const NodeTree::Node* node = tree.find(id);
    if (!node) return;
    if (!node->text.empty()) texts.push_back(node->text);
    for (uint32_t child : node->children) collectTexts(tree, child, texts);
}

std::vector<std::string> textsOf(const NodeTree& tree) {
    std::vector<std::string> texts;
    collectTexts(tree, NodeTree::kRoot, texts);
    return texts;
}

TEST(ClockFrame, TargetsTheShownPagesClock) {
    // A page drawn a minute ago reads, after the new minute's frame on its
    // exported clock node, as the page drawn now.
    const PageIndicator dots{4, 1, false};
    // The two pages differ only in the time string, so the lists agree if the frame changed that
    // one text and left the others alone. Props are not compared.
    NodeTree minuteAgo = pageTree(ScreenBuilder::stocksPage({}, "3:03 PM", dots));
    applyToTree(minuteAgo, ScreenBuilder::clockFrame(NodeId::stocksClock, 9, kDate, kNewYork));
    const NodeTree now = pageTree(ScreenBuilder::stocksPage({}, "3:04 PM", dots));
    EXPECT_EQ(textsOf(minuteAgo), textsOf(now));

    // The screensaver's clock is its overlay's.
    const Frame overlay{9, PatchPayload{{PatchOp::setText(701, "3:04 PM"),
                                         PatchOp::setText(702, "TUESDAY, JAN 2")}}};
    EXPECT_EQ(ScreenBuilder::screensaverClockFrame(9, kDate, kNewYork), overlay);

    // The overlay's clock frame applies to the page it belongs to.
    NodeTree tree = applied(ScreenBuilder::screensaverPage(3, kDate - hours(30), kNewYork));
    // The page was built for thirty hours earlier, 9:04 AM on Monday 1 January in New York, so
    // both labels start with other texts and the date below can only come from the op on 702.
    for (const auto& op : opsOf(overlay)) EXPECT_EQ(tree.apply(op), std::nullopt);
    EXPECT_EQ(tree.find(702)->text, "TUESDAY, JAN 2");
}

}  // namespace
}  // namespace tarn
