// The Show Screen action's picker over a real device manager, offscreen.
#include "views/screen_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/pane_fixture.h"

namespace tarn {
namespace {

// Checks which rows the screen picker offers, which one it selects, and what it stores when a row
// is chosen. Each picker is bound to the fixture's name: it reads the name through the getter, and
// its choices come back through the setter, which also logs them in stored. Tests set the name
// before making a picker, then change the approval of a custom screen and read the same box again.
class ScreenPickerTest : public ::testing::Test {
protected:
    std::unique_ptr<ScreenPicker> picker() {
        return std::make_unique<ScreenPicker>(
            ScreenPicker::Sources{fixture.manager().fields(), fixture.manager().navigator(),
                                  fixture.manager().customScreens()},
            Binding<std::string>{[this] { return name; },
                                 [this](std::string value) {
                                     // Logged before the move, which would leave the value
                                     // unspecified.
                                     stored.push_back(value);
                                     name = std::move(value);
                                 }});
    }
    static QStringList titles(const QComboBox& box) {
        QStringList out;
        for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
        return out;
    }
    static QStringList identifiers(const QComboBox& box) {
        QStringList out;
        for (int i = 0; i < box.count(); ++i) out << box.itemData(i).toString();
        return out;
    }
    // A screen that runs a command, so it waits for approval.
    const CustomScreen& addWeatherScreen() {
        CustomScreenStore& store = fixture.services.customScreens;
        std::filesystem::create_directories(store.folder());
        std::ofstream(store.folder() / "weather.json")
            << R"({"title": "Weather Now", "sources": {"t": {"shell": "echo 21", "every": 60}},
                  "widgets": [{"type": "text", "x": 10, "y": 40, "text": "{{t}} C"}]})";
        store.reload();
        // Moves the fake clock on, so work scheduled by the reload is done before a test looks.
        fixture.services.scheduler.advance(std::chrono::milliseconds(10));
        // front() below needs a screen to be there.
        EXPECT_EQ(store.screens().size(), 1u);
        return store.screens().front();
    }

    PaneFixture fixture;
    std::string name;
    std::vector<std::string> stored;
    const QStringList builtIn = {"Home", "Stocks", "Calculator", "Now Playing", "Screensaver"};
};

TEST_F(ScreenPickerTest, ShowsTheStoredNameAmongTheOfferedPages) {
    struct Case {
        std::string name;
        QStringList head;
        int selected;
    };
    // Selected counts from the top: "stocks" is 2, after "Choose Screen" and "Home". "HOME"
    // selects nothing and gets no missing row.
    const Case cases[] = {
        {"", {"Choose Screen"}, 0},
        {"weather", {"Choose Screen", "weather (missing)"}, 1},
        {"call", {"Choose Screen", "call (missing)"}, 1},
        {"HOME", {"Choose Screen"}, -1},
        {"stocks", {"Choose Screen"}, 2},
    };
    for (const Case& c : cases) {
        name = c.name;
        auto box = picker();
        EXPECT_EQ(titles(*box), c.head + builtIn) << c.name;
        EXPECT_EQ(box->currentIndex(), c.selected) << c.name;
    }
}

TEST_F(ScreenPickerTest, AChoiceStoresItsIdentifier) {
    name = "gone";
    auto box = picker();
    EXPECT_EQ(identifiers(*box), (QStringList{"", "gone", "home", "stocks", "calculator",
                                              "nowPlaying", "screensaver"}));
    // Emits the signal as a user's choice would. With the missing row at 1, the built-in pages
    // start at 2, so 5 is "nowPlaying".
    box->activated(5);
    box->activated(0);
    EXPECT_EQ(stored, (std::vector<std::string>{"nowPlaying", ""}));
    // The missing row goes once the name no longer needs it.
    EXPECT_EQ(titles(*box), QStringList{"Choose Screen"} + builtIn);
    EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(ScreenPickerTest, FollowsTheApprovalOfCustomScreensInPlace) {
    name = "weather";
    auto box = picker();
    // A copy, so it does not depend on the store's list later.
    const CustomScreen weather = addWeatherScreen();
    const QStringList missing = {"Choose Screen", "weather (missing)"};
    EXPECT_EQ(titles(*box), missing + builtIn);

    fixture.services.trust.approve(weather);
    EXPECT_EQ(titles(*box), QStringList{"Choose Screen"} + builtIn + QStringList{"Weather Now"});
    // "Choose Screen" is 0 and the five built-in pages are 1 to 5, so the custom screen comes at
    // 6.
    EXPECT_EQ(box->currentIndex(), 6);
    EXPECT_EQ(box->itemData(6).toString(), "weather");

    fixture.services.trust.revoke("weather");
    EXPECT_EQ(titles(*box), missing + builtIn);
    EXPECT_EQ(box->currentIndex(), 1);
    // Rebuilding the rows must not count as a choice and write the name back.
    EXPECT_TRUE(stored.empty());
}

}  // namespace
}  // namespace tarn
