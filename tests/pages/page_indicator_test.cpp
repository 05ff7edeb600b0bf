/*
 * Checks the row of page dots as exact boxes: where each dot sits, which one is wide for the
 * active page, and when no row is drawn. Expected values are worked out around x 240, with
 * neighbouring centres 24 px apart. A window of twelve dots therefore has its centres from 108 to
 * 372.
 */
#include "pages/page_indicator.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using Dot = PageIndicator::Dot;

TEST(PageIndicator, ShowsAWindowOfAtMostTwelveDots) {
    struct Case {
        const char* name;
        PageIndicator indicator;
        std::vector<Dot> dots;
    };
    const Dot on1{230, 304, 20, 8, true};
    // With three pages the centres are 216, 240 and 264. An 8 px dot starts 4 before its centre
    // and the 20 px active one starts 10 before, so moving the active page shifts left edges but
    // no centre.
    const Case kCases[] = {
        {"one page", {1, 0, false}, {on1}},
        {"second of three",
         {3, 1, false},
         {{212, 304, 8, 8, false}, {230, 304, 20, 8, true}, {260, 304, 8, 8, false}}},
        {"first of three",
         {3, 0, false},
         {{206, 304, 20, 8, true}, {236, 304, 8, 8, false}, {260, 304, 8, 8, false}}},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.indicator.dots(), c.dots) << c.name;
}

TEST(PageIndicator, MarksPagesBeyondTheWindowWithSmallDots) {
    struct Case {
        int count, active;
        int firstPage;  // page of the first dot
        Dot first, last;
    };
    const Case kCases[] = {
        // Nothing follows page 19: the last dot is an ordinary one.
        {20, 15, 8, {106, 306, 4, 4, false}, {368, 304, 8, 8, false}},
        {20, 10, 4, {106, 306, 4, 4, false}, {370, 306, 4, 4, false}},
        {20, 0, 0, {98, 304, 20, 8, true}, {370, 306, 4, 4, false}},
        // The active page keeps its size at the window's end.
        {20, 19, 8, {106, 306, 4, 4, false}, {362, 304, 20, 8, true}},
        {12, 11, 0, {104, 304, 8, 8, false}, {362, 304, 20, 8, true}},
    };
    for (const auto& c : kCases) {
        auto dots = PageIndicator{c.count, c.active, false}.dots();
        // Stops the test on a wrong count, since front(), back() and dots[k] below rely on twelve
        // dots being there.
        ASSERT_EQ(dots.size(), 12u) << c.count << "/" << c.active;
        EXPECT_EQ(dots.front(), c.first) << c.count << "/" << c.active;
        EXPECT_EQ(dots.back(), c.last) << c.count << "/" << c.active;
        int activeAt = -1;
        for (int k = 0; k < 12; ++k)
            if (dots[k].isActive) activeAt = k;
        EXPECT_EQ(c.firstPage + activeAt, c.active);
        for (size_t k = 1; k < dots.size(); ++k)  // centres 24 px apart
            EXPECT_EQ(dots[k].x + dots[k].width / 2 - dots[k - 1].x - dots[k - 1].width / 2, 24);
    }
}

TEST(PageIndicator, ShowsNoDotsWithoutAPageOnShowOrWhenTheDeviceDrawsThem) {
    // The last two put the active page just outside 0 to count - 1.
    const PageIndicator kCases[] = {
        {3, 1, true}, {0, 0, false}, {3, std::nullopt, false}, {3, 3, false}, {3, -1, false},
    };
    for (const auto& indicator : kCases) EXPECT_TRUE(indicator.dots().empty());
}

}  // namespace
}  // namespace tarn
