/*
 * Fixes the exact patches that lay the clock over a screensaver photo, and the choice of the
 * corner it goes in. The layout tests compare whole op lists: a create patch builds the page, the
 * photo and the overlay, and an update only moves and relabels nodes that exist. Text widths come
 * from MontserratMetrics, so expected positions follow the font and not fixed numbers. The last
 * test paints blocks into photos and checks how quietestCorner weighs texture against brightness.
 */
#include "info/screensaver_photo_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pages/clock_pages.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/rgb565.h"
#include "photo_pixels.h"
#include "support/page_tree.h"

namespace tarn {
namespace {

using namespace std::chrono;
using Corner = ScreensaverCorner;
using Style = ScreensaverStyle;

// Labels are formatted in this zone and not the machine's, so the expected texts hold wherever the
// tests run.
const DateLocale kLayoutLocale{"en_US", "America/New_York"};
// Tuesday 10 June 2025, 9:41 AM and 10:08 AM in New York.
const WallTime kAtNineFortyOne = WallTime(seconds(1749562860));
// 10:08 has one character more than 9:41, so the label's width and everything aligned to it must
// change.
const WallTime kTenOhEight = kAtNineFortyOne + minutes(27);

// Props are compared as a list, so their order counts: x, y, w, h, then the extras.
// PillWidthFollowsTheMinute also relies on it when it reads the width at index 2.
std::vector<PropEntry> placed(int x, int y, int w, int h, std::vector<PropEntry> more = {}) {
    std::vector<PropEntry> props{intProp("x", x), intProp("y", y), intProp("w", w),
                                 intProp("h", h)};
    props.insert(props.end(), more.begin(), more.end());
    return props;
}

std::vector<PropEntry> font(uint32_t colour, int size) {
    return {colorProp("textColor", colour), intProp("fontSize", size)};
}

// The part shared by the styles other than strip: the background, a full-size container 100 and
// the photo 706 as its child 0. Overlay nodes therefore start at child index 1.
std::vector<PatchOp> pageOps() {
    return {
        PatchOp::setProps(0, {colorProp("bg", 0x0A0B0C)}),
        PatchOp::create(100, "cont", 0, 0),
        PatchOp::setProps(100, placed(0, 0, 480, 320,
                                      {colorProp("bg", 0x0A0B0C), intProp("borderWidth", 0),
                                       intProp("radius", 0)})),
        PatchOp::create(706, "image", 100, 0),
        PatchOp::setProps(706, placed(0, 0, 480, 320, {intProp("assetId", 2)})),
    };
}

std::vector<PatchOp> concat(std::vector<PatchOp> a, const std::vector<PatchOp>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ScreensaverPhotoLayout, LineTopsStackFromTheCornersEdge) {
    struct Case {
        std::vector<int> sizes;
        int gap;
        Corner corner;
        std::vector<int> tops;
    };
    // Bottom stacks end at row 306: the 14 line is 16 high and starts at 290, and the 24 line is
    // 27 high and starts at 290 - 1 - 27 = 262. Top stacks start at row 12, so the second line is
    // at 12 + 27 + 1 = 40. The order of the lines is the same in both cases.
    const Case kCases[] = {
        {{24, 14}, 1, Corner::bottomLeft, {262, 290}},
        {{24, 14}, 1, Corner::topRight, {12, 40}},
        {{18}, 0, Corner::bottomRight, {285}},
        {{18}, 0, Corner::topLeft, {12}},
        {{13, 14}, 2, Corner::bottomLeft, {272, 290}},  // 13 has no metrics: 14's height
        {{}, 1, Corner::bottomLeft, {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ScreensaverPhotoLayout::lineTops(c.sizes, c.gap, c.corner), c.tops)
            << c.sizes.size() << " lines, " << screensaverCornerRawValue(c.corner);
}

// Every style at 9:41 AM, in a bottom and a top corner: the page, then each
// overlay node with its child index.
TEST(ScreensaverPhotoLayout, CreatePatchOfEveryStyle) {
    const int time24 = MontserratMetrics::width("9:41 AM", 24);
    const int time18 = MontserratMetrics::width("9:41 AM", 18);
    const int corner14 = MontserratMetrics::width("TUE, JUN 10", 14);
    const int pill14 = MontserratMetrics::width("TUE JUN 10", 14);
    // The expected ops use the same metrics as the layout, so widths of zero would match without
    // proving anything. These checks make sure the texts have a real width.
    ASSERT_GT(time24, 40);
    ASSERT_GT(corner14, 40);

    // Only the positions vary with the corner; ids, sizes, colours and child order stay the same.
    auto cornerOps = [&](int timeX, int dateX, int timeY, int dateY) {
        return std::vector<PatchOp>{
            PatchOp::create(701, "label", 100, 1),
            PatchOp::setProps(701, placed(timeX, timeY, time24, 27, font(0xF2F4F6, 24))),
            PatchOp::setText(701, "9:41 AM"),
            PatchOp::create(702, "label", 100, 2),
            PatchOp::setProps(702, placed(dateX, dateY, corner14, 16, font(0xC9CED4, 14))),
            PatchOp::setText(702, "TUE, JUN 10"),
        };
    };
    // The labels are children of capsule 707, so their coordinates count from its corner. The time
    // starts at 12 and the date 9 after its end, at time18 + 21. That leaves 35 - 21 = 14 of the
    // capsule's width to the right of the date.
    const auto pillOps = std::vector<PatchOp>{
        PatchOp::create(707, "cont", 100, 1),
        PatchOp::setProps(707,
                          placed(12, 276, time18 + pill14 + 35, 32,
                                 {colorProp("bg", 0x0A0B0C), colorProp("borderColor", 0x2A2E34),
                                  intProp("borderWidth", 1), intProp("radius", 16)})),
        PatchOp::create(701, "label", 707, 0),
        PatchOp::setProps(701, placed(12, 4, time18, 21, font(0xF2F4F6, 18))),
        PatchOp::setText(701, "9:41 AM"),
        PatchOp::create(702, "label", 707, 1),
        PatchOp::setProps(702, placed(time18 + 21, 8, pill14, 16, font(0x9AA3AD, 14))),
        PatchOp::setText(702, "TUE JUN 10"),
    };
    auto minimalOps = [&](int x, int y) {
        return std::vector<PatchOp>{
            PatchOp::create(701, "label", 100, 1),
            PatchOp::setProps(701, placed(x, y, time18, 21, font(0xF2F4F6, 18))),
            PatchOp::setText(701, "9:41 AM"),
        };
    };

    struct Case {
        Style style;
        Corner corner;
        std::vector<PatchOp> overlay;
    };
    // On the left, labels start at x 16. On the right they end at 464, which is 480 - 16, so each
    // line's x is 464 minus its own width and the two lines start at different places.
    const Case kCases[] = {
        {Style::corner, Corner::bottomLeft, cornerOps(16, 16, 262, 290)},
        {Style::corner, Corner::topLeft, cornerOps(16, 16, 12, 40)},
        {Style::quietCorner, Corner::bottomRight,
         cornerOps(464 - time24, 464 - corner14, 262, 290)},
        {Style::quietCorner, Corner::topRight, cornerOps(464 - time24, 464 - corner14, 12, 40)},
        {Style::minimal, Corner::bottomRight, minimalOps(464 - time18, 285)},
        {Style::minimal, Corner::topLeft, minimalOps(16, 12)},
        {Style::pill, Corner::bottomLeft, pillOps},
        {Style::pill, Corner::topRight, pillOps},  // the capsule ignores the corner
        {Style::photoOnly, Corner::bottomLeft, {}},
        {Style::photoOnly, Corner::topRight, {}},
    };
    for (const auto& c : kCases) {
        const ScreensaverPhotoLayout layout{c.style, c.corner};
        const Frame frame = layout.createPatch(33, kAtNineFortyOne, kLayoutLocale);
        EXPECT_EQ(frame.q, 33);
        EXPECT_EQ(opsOf(frame), concat(pageOps(), c.overlay))
            << screensaverStyleRawValue(c.style) << " " << screensaverCornerRawValue(c.corner);
    }
    // Five page ops come first, then three for each label, which gives 11 for corner. The capsule
    // adds a create and a setProps, which gives 13 for pill.
    EXPECT_EQ(
        opsOf(ScreensaverPhotoLayout{Style::corner}.createPatch(1, kAtNineFortyOne, kLayoutLocale))
            .size(),
        11u);
    EXPECT_EQ(
        opsOf(ScreensaverPhotoLayout{Style::pill}.createPatch(1, kAtNineFortyOne, kLayoutLocale))
            .size(),
        13u);
}

TEST(ScreensaverPhotoLayout, UpdatePatchMovesAndRelabelsOnly) {
    const int time24 = MontserratMetrics::width("10:08 AM", 24);
    const int date14 = MontserratMetrics::width("TUE, JUN 10", 14);
    const ScreensaverPhotoLayout moved{Style::quietCorner, Corner::topRight};
    const auto update = moved.updatePatch(9, kTenOhEight, kLayoutLocale);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->q, 9);
    // Colour and font size are left out because the nodes keep them from the create patch. The x
    // must be sent along with the text: a right-aligned label has to start further left when its
    // text gets wider.
    EXPECT_EQ(opsOf(*update), (std::vector<PatchOp>{
                                  PatchOp::setProps(701, placed(464 - time24, 12, time24, 27)),
                                  PatchOp::setText(701, "10:08 AM"),
                                  PatchOp::setProps(702, placed(464 - date14, 40, date14, 16)),
                                  PatchOp::setText(702, "TUE, JUN 10"),
                              }));

    EXPECT_EQ(opsOf(*ScreensaverPhotoLayout{Style::minimal, Corner::bottomRight}.updatePatch(
                        1, kAtNineFortyOne, kLayoutLocale))
                  .size(),
              2u);
    // With no clock there is nothing to update, so the caller gets nullopt and not an empty patch.
    EXPECT_EQ(
        ScreensaverPhotoLayout{Style::photoOnly}.updatePatch(1, kAtNineFortyOne, kLayoutLocale),
        std::nullopt);
}

TEST(ScreensaverPhotoLayout, PillWidthFollowsTheMinute) {
    const ScreensaverPhotoLayout pill{Style::pill, Corner::bottomLeft};
    auto capsuleWidth = [&](WallTime date) {
        const auto update = pill.updatePatch(1, date, kLayoutLocale);
        EXPECT_TRUE(update);
        // The capsule comes first in the update, before its two labels, and the third of its four
        // props is the width.
        const auto& first = std::get<PatchOp::SetProps>(opsOf(*update).at(0).op);
        EXPECT_EQ(first.id, 707u);
        EXPECT_EQ(first.props.size(), 4u);  // colours and radius stay as created
        return first.props.at(2).value;
    };
    const int dw = MontserratMetrics::width("TUE JUN 10", 14);
    EXPECT_EQ(capsuleWidth(kAtNineFortyOne),
              PropValue::int32(MontserratMetrics::width("9:41 AM", 18) + dw + 35));
    EXPECT_EQ(capsuleWidth(kTenOhEight),
              PropValue::int32(MontserratMetrics::width("10:08 AM", 18) + dw + 35));
    // Guards the two checks above: if both times had the same width, a capsule that kept its old
    // size would pass them.
    EXPECT_NE(capsuleWidth(kAtNineFortyOne), capsuleWidth(kTenOhEight));
}

TEST(ScreensaverPhotoLayout, TextsOfNoWidthGetOneExceptInThePill) {
    // Passing the texts directly allows empty ones, which a formatted time does not give.
    auto widths = [](Style style) {
        std::vector<int> out;
        for (const auto& node : ScreensaverPhotoLayout{style}.nodes("", "")) out.push_back(node.w);
        return out;
    };
    // A label placed straight on the page is at least 1 wide. Inside the pill the labels stay at
    // 0, and the capsule keeps its fixed share, 0 + 0 + 35.
    EXPECT_EQ(widths(Style::corner), (std::vector<int>{1, 1}));
    EXPECT_EQ(widths(Style::quietCorner), (std::vector<int>{1, 1}));
    EXPECT_EQ(widths(Style::minimal), (std::vector<int>{1}));
    EXPECT_EQ(widths(Style::pill), (std::vector<int>{35, 0, 0}));
    EXPECT_EQ(widths(Style::photoOnly), (std::vector<int>{}));
}

TEST(ScreensaverPhotoLayout, StripIsThePageBuildersScreensaverPage) {
    // A corner that differs from the default strip position is passed on purpose: the result must
    // still equal the page builder's, which takes no corner.
    const ScreensaverPhotoLayout strip{Style::strip, Corner::topRight};
    EXPECT_EQ(strip.createPatch(4, kAtNineFortyOne, kLayoutLocale),
              ScreenBuilder::screensaverPage(4, kAtNineFortyOne, kLayoutLocale));
    const auto update = strip.updatePatch(5, kAtNineFortyOne, kLayoutLocale);
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, ScreenBuilder::screensaverClockFrame(5, kAtNineFortyOne, kLayoutLocale));
    EXPECT_EQ(opsOf(*update).size(), 2u);
}

// The block must lie inside the photo, since nothing here checks its bounds. The colour function
// gets photo coordinates and not block coordinates, so a pattern by column lines up across blocks.
// It is a plain function pointer, so the lambdas passed in cannot capture.
void fill(std::vector<uint8_t>& pixels, int left, int top, int width, int height,
          uint16_t (*colour)(int column, int row)) {
    for (int row = top; row < top + height; ++row)
        for (int column = left; column < left + width; ++column)
            RGB565::store(colour(column, row), &pixels[2 * (480 * row + column)]);
}

TEST(QuietestCorner, PicksTheLeastTexturedAndDarkestCorner) {
    // On a tie bottomLeft wins, whatever the brightness.
    EXPECT_EQ(quietestCorner(photoOf(0x0000)), Corner::bottomLeft);  // a four-way tie
    EXPECT_EQ(quietestCorner(photoOf(0xFFFF)), Corner::bottomLeft);
    // 1000 bytes are far less than a photo; the answer is then the same default and not a read
    // past the end.
    EXPECT_EQ(quietestCorner(std::vector<uint8_t>(1000)), Corner::bottomLeft);

    // All four corners are flat here, so only brightness can decide, and the black block of 200 by
    // 72 must win.
    auto blackTopRight = photoOf(0xFFFF);
    fill(blackTopRight, 280, 0, 200, 72, [](int, int) -> uint16_t { return 0x0000; });
    EXPECT_EQ(quietestCorner(blackTopRight), Corner::topRight);

    auto blackTopLeft = photoOf(0xFFFF);
    fill(blackTopLeft, 0, 0, 200, 72, [](int, int) -> uint16_t { return 0x0000; });
    EXPECT_EQ(quietestCorner(blackTopLeft), Corner::topLeft);

    // Flat light grey (Y about 0.8, score about 0.2) against columns of black
    // and dark grey (Y 0 and 0.4: score about 0.25): texture outweighs
    // brightness, so the brighter flat corner wins.
    auto pixels = photoOf(0x0000);
    // Stripes go over the whole photo first, so the three corners that are not painted again share
    // the same texture and brightness.
    fill(pixels, 0, 0, 480, 320, [](int column, int) -> uint16_t {
        // 0.4 of each channel: R 12.4 of 31, G 25.2 of 63, B 12.4 of 31.
        return column % 2 ? static_cast<uint16_t>(12 << 11 | 25 << 5 | 12) : 0;
    });
    // Both 25 of 31 and 50 of 63 are about 0.8, an even light grey. Rows 248 to 319 are the last
    // 72, so the block sits in the bottom left corner.
    fill(pixels, 0, 248, 200, 72,
         [](int, int) -> uint16_t { return static_cast<uint16_t>(25 << 11 | 50 << 5 | 25); });
    EXPECT_EQ(quietestCorner(pixels), Corner::bottomLeft);
    // And a darker textured corner does not beat it at the bottom right.
    fill(pixels, 0, 248, 200, 72, [](int column, int) -> uint16_t {
        // Puts the stripes back in the bottom left, so that the next block is again the only flat
        // corner.
        return column % 2 ? static_cast<uint16_t>(12 << 11 | 25 << 5 | 12) : 0;
    });
    // bottomLeft is also the answer to a tie, so the win above could have come from the default.
    // With the flat block on the right, only the score can explain the result.
    fill(pixels, 280, 248, 200, 72,
         [](int, int) -> uint16_t { return static_cast<uint16_t>(25 << 11 | 50 << 5 | 25); });
    EXPECT_EQ(quietestCorner(pixels), Corner::bottomRight);
}

}  // namespace
}  // namespace tarn
