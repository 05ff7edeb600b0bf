/*
 * Checks how screenPickerRows() turns a stored screen name and the offered pages into picker rows
 * and a selected index. The rows start with "Choose Screen", followed by a "(missing)" row if the
 * name fits no page, and then the offered pages in order.
 */
#include "macros/screen_picker_rows.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// Stands in for the lookup of custom page titles, which the caller supplies.
std::string titleOf(const DeviceScreen& screen) {
    return screen.isCustom() ? "Desk Stats" : screen.title();
}

struct RowsCase {
    std::string name;
    std::vector<std::string> titles;
    int selected;
};

TEST(ScreenPickerRows, FollowTheNameAndTheOfferedPages) {
    const std::vector<DeviceScreen> choices = {
        DeviceScreen::home(),       DeviceScreen::stocks(),      DeviceScreen::calculator(),
        DeviceScreen::nowPlaying(), DeviceScreen::screensaver(), DeviceScreen::custom("desk")};
    const std::vector<std::string> offered = {"Home",        "Stocks",      "Calculator",
                                              "Now Playing", "Screensaver", "Desk Stats"};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), offered.begin(), offered.end());
        return head;
    };
    // Row 0 is "Choose Screen", so nowPlaying, the fourth page, is row 4 and desk is row 6. A
    // missing name gets row 1. A name that differs from a page key just in letter case, such as
    // "Desk", adds no row and selects none, which is -1.
    const RowsCase cases[] = {
        {"", with({"Choose Screen"}), 0},
        {"weather", with({"Choose Screen", "weather (missing)"}), 1},
        // The call page is never offered.
        {"call", with({"Choose Screen", "call (missing)"}), 1},
        {"HOME", with({"Choose Screen"}), -1},
        {"Desk", with({"Choose Screen"}), -1},
        {"nowPlaying", with({"Choose Screen"}), 4},
        {"desk", with({"Choose Screen"}), 6},
    };
    for (const RowsCase& c : cases) {
        ScreenPickerRows rows = screenPickerRows(c.name, choices, titleOf);
        std::vector<std::string> titles;
        for (const ScreenPickerRow& row : rows.rows) titles.push_back(row.title);
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(rows.selected, c.selected) << c.name;
    }
}

TEST(ScreenPickerRows, RowsStoreTheNameOrThePageKey) {
    ScreenPickerRows rows = screenPickerRows(
        "gone", {DeviceScreen::nowPlaying(), DeviceScreen::custom("desk")}, titleOf);
    // The missing row stores the original name without the suffix, so choosing it keeps the value.
    const std::vector<ScreenPickerRow> expected = {{"Choose Screen", ""},
                                                   {"gone (missing)", "gone"},
                                                   {"Now Playing", "nowPlaying"},
                                                   {"Desk Stats", "desk"}};
    EXPECT_EQ(rows.rows, expected);
}

}  // namespace
}  // namespace tarn
