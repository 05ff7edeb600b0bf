/*
 * Checks the small functions behind the screensaver settings: which rows and move buttons appear,
 * which stored duration is selected, and the texts for styles, photos and imports. Most tests are
 * tables run through one function. Import names depend on the local time zone, so a fixture sets
 * TZ for that test and puts it back afterwards.
 */
#include "info/screensaver_pane_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <limits>

namespace tarn {
namespace {

TEST(ScreensaverPaneModel, RowsFollowThePhotoCount) {
    struct Case {
        size_t count;
        ScreensaverPhotoRows rows;
    };
    // The clock setting needs at least one photo and the change interval at least two; the empty
    // text stands alone.
    const Case cases[] = {
        {0, {.emptyText = true, .changeEvery = false, .clock = false}},
        {1, {.emptyText = false, .changeEvery = false, .clock = true}},
        {2, {.emptyText = false, .changeEvery = true, .clock = true}},
        {7, {.emptyText = false, .changeEvery = true, .clock = true}},
    };
    for (const Case& c : cases) EXPECT_EQ(screensaverPhotoRows(c.count), c.rows) << c.count;
}

TEST(ScreensaverPaneModel, MovesStopAtEitherEnd) {
    struct Case {
        size_t index, count;
        PhotoMoves moves;
    };
    // The first flag is a move towards the start, the second towards the end. An index equal to
    // the count, as in 3 of 3, allows neither, although there are photos before it.
    const Case cases[] = {
        {0, 1, {false, false}}, {0, 2, {false, true}}, {1, 2, {true, false}},
        {1, 3, {true, true}},   {3, 3, {false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(photoMoves(c.index, c.count), c.moves) << c.index << " of " << c.count;
}

TEST(ScreensaverPaneModel, StoredSecondsSelectTheChoiceWithTheirWholeSeconds) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::optional<size_t> idle, interval;
    };
    // The fraction is dropped before comparing: 300.99 becomes 300 and selects idle choice 1, and
    // 30.5 becomes 30 and selects interval choice 0. A value between the choices, such as 600,
    // selects nothing; it is not moved to the nearest one. 9.3e18 lies just above the largest
    // 64-bit signed integer, about 9.22e18, where converting a double is undefined.
    const Case cases[] = {
        {60, 0, 1},
        {300.99, 1, 2},
        {1800, 3, std::nullopt},
        {30.5, std::nullopt, 0},
        {3600, std::nullopt, 4},
        {600, std::nullopt, std::nullopt},
        {0, std::nullopt, std::nullopt},
        {-60, std::nullopt, std::nullopt},
        // Nothing whole to drop a fraction from: no choice rather than a bad conversion.
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
        {9.3e18, std::nullopt, std::nullopt},
        {-9.3e18, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selectedSecondsChoice(kIdleTimeoutChoices, c.seconds), c.idle) << c.seconds;
        EXPECT_EQ(selectedSecondsChoice(kPhotoIntervalChoices, c.seconds), c.interval) << c.seconds;
    }
}

TEST(ScreensaverPaneModel, EveryStyleHasItsTitleAndDescription) {
    struct Case {
        ScreensaverStyle style;
        std::string_view title, description;
    };
    const Case cases[] = {
        {ScreensaverStyle::corner, "Corner",
         "A small clock and date at the bottom left, over a soft fade."},
        {ScreensaverStyle::quietCorner, "Quiet Corner",
         "Like Corner, in whichever corner of each photo has the least going on."},
        {ScreensaverStyle::pill, "Pill", "Time and date in a small capsule at the bottom left."},
        {ScreensaverStyle::minimal, "Minimal", "Only the time, at the bottom right."},
        {ScreensaverStyle::photoOnly, "Photo Only", "No clock."},
        {ScreensaverStyle::strip, "Strip", "The original bar across the bottom of the photo."},
    };
    // The count ties the table to the list of styles, so a style added without a row here fails
    // the test.
    ASSERT_EQ(std::size(cases), kAllScreensaverStyles.size());
    for (const Case& c : cases) {
        EXPECT_EQ(screensaverStyleTitle(c.style), c.title);
        EXPECT_EQ(screensaverStyleDescription(c.style), c.description);
    }
}

class ScreensaverImportNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv that follows. tzset then makes the C library read the new zone.
        if (const char* zone = ::getenv("TZ")) previous_ = zone;
        ::setenv("TZ", "America/Los_Angeles", 1);
        ::tzset();
    }
    // TZ belongs to the whole process, so leaving it changed would shift local times in tests that
    // run later.
    void TearDown() override {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which TearDown restores by unsetting it; an empty string
    // is a different state.
    std::optional<std::string> previous_;
};

TEST_F(ScreensaverImportNames, CarryTheLocalMinuteAndThePositionFromOne) {
    // 2025-03-07 09:12:30 in Los Angeles.
    const WallTime now{std::chrono::seconds(1'741'367'550)};
    // The name stops at the minute, so the 30 seconds are dropped, and position 0 is written as 1.
    EXPECT_EQ(photoImportName(PhotoImportSource::picked, now, 0), "Photo 2025-03-07 0912-1");
    EXPECT_EQ(photoImportName(PhotoImportSource::picked, now, 1), "Photo 2025-03-07 0912-2");
    EXPECT_EQ(photoImportName(PhotoImportSource::dropped, now, 9), "Dropped 2025-03-07 0912-10");
    // Past noon the hour has two digits and no mark.
    EXPECT_EQ(photoImportName(PhotoImportSource::picked, now + std::chrono::hours(13), 0),
              "Photo 2025-03-07 2212-1");
}

TEST(ScreensaverPaneModel, RemoveTitleAndHelpCarryTheWholeNameInStraightQuotes) {
    // Quotes inside the name are kept as they are, without escaping.
    EXPECT_EQ(removePhotoTitle("a \"b\".png"), "Remove \"a \"b\".png\" from the screensaver?");
    EXPECT_EQ(cropPhotoHelp("Beach.jpg"), "Crop, zoom, or rotate Beach.jpg");
    EXPECT_EQ(removePhotoHelp("Beach.jpg"), "Remove Beach.jpg");
}

TEST(ScreensaverPaneModel, RowsOfPhotosWithOneNameReadWhichOfThemTheyAre) {
    const std::string same = "Photo 2026-12-18 0005-1";
    const std::vector<ScreensaverState::Photo> photos{
        {"1", same}, {"2", "Beach.jpg"}, {"3", same}, {"4", same}};
    // The count covers the whole list, not just neighbours: the name in rows 0, 2 and 3 becomes 1,
    // 2 and 3 of 3, while a name that occurs once gets no suffix.
    EXPECT_EQ(photoRowNames(photos),
              (std::vector<std::string>{same + ", 1 of 3", "Beach.jpg", same + ", 2 of 3",
                                        same + ", 3 of 3"}));
    EXPECT_TRUE(photoRowNames({}).empty());
}

}  // namespace
}  // namespace tarn
