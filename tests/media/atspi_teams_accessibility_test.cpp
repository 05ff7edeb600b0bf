/*
 * Drives the reader of Teams' call controls over a tree of fake accessibility elements in virtual
 * time. readControls() looks for a running Teams process, searches its tree by DOM identifier and
 * keeps the elements it found. press() uses those kept elements, and react() needs the menu button
 * among them, so the tests read before they press. Searches are limited by the clock, which is why
 * many tests step it to just before and just after two seconds. Waiting goes through a replaceable
 * sleep that only adds up the time asked for.
 */
#include "media/atspi_teams_accessibility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/microphone_monitor.h"
#include "support/fake_accessibility.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Control = TeamsCall::Control;
using Labels = TeamsCall::Labels;
using Element = std::shared_ptr<FakeElement>;

class FixedMicrophone : public MicrophoneMonitor {
public:
    bool inUse() override { return used; }
    bool used = false;
};

// A Teams process with one call window; controls are added under the window.
struct TeamsFixture {
    TeamsFixture() {
        auto owned = std::make_unique<FakeAccessibility>();
        // A borrowed pointer: the object belongs to the reader after the move below, so it is
        // valid only as long as teams lives.
        ax = owned.get();
        teams = std::make_unique<AtSpiTeamsAccessibility>(AtSpiTeamsAccessibility::Services{
            .accessibility = std::move(owned),
            .microphone = nullptr,
            .clock = clock,
            .sleep =
                [this](Duration d) {
                    // No time passes here. onSleep lets a test change the tree in the middle of a
                    // wait, as when a menu opens.
                    slept += d;
                    if (onSleep) onSleep();
                },
        });
        launch(42);
    }
    // Breaks the loop from window to control and back before the tree is dropped.
    ~TeamsFixture() { unlink(app); }
    // Controls point at their window, which holds them.
    static void unlink(const Element& e) {
        if (!e) return;
        e->window.reset();
        for (auto& child : e->children) unlink(child);
    }
    // (Re)starts Teams under a process id with an empty call window.
    void launch(int64_t pid) {
        // On the first launch app is still null and unlink() returns at once. On a restart this
        // takes the old tree apart before it is replaced.
        unlink(app);
        // Teams has to stay last in this list: the tests reach it with apps.back() and remove it
        // with apps.pop_back().
        ax->apps = {{.appID = "org.example.other", .name = "Other", .pid = 7},
                    {.appID = "com.microsoft.teams2", .name = "Microsoft Teams", .pid = pid}};
        app = fakeElement("AXApplication");
        window = app->add(fakeElement("AXWindow"));
        window->set("AXTitle", std::string("Standup | Microsoft Teams"));
        // Replaces the whole map, so the old process id no longer leads to any element.
        ax->elements = {{pid, app}};
    }
    static Element control(Control c, const std::string& title) {
        auto e = fakeElement("AXButton");
        // The search recognises a control by this identifier. The title only supplies the label.
        e->set("AXDOMIdentifier", std::string(TeamsCall::rawValue(c)));
        e->set("AXTitle", title);
        return e;
    }
    Element add(Control c, const std::string& title, Element parent = nullptr) {
        auto e = (parent ? parent : window)->add(control(c, title));
        // The window is set to the call window even when the control sits deeper under another
        // parent, because the choice between equal controls depends on it.
        e->window = window;
        return e;
    }

    ManualScheduler clock;
    FakeAccessibility* ax;
    std::unique_ptr<AtSpiTeamsAccessibility> teams;
    Element app, window;
    Duration slept{};
    std::function<void()> onSleep;
};

TEST(AtSpiTeamsAccessibility, ReadsTheCallControlsAndTheWindowTitle) {
    TeamsFixture f;
    f.add(Control::leave, "Leave");
    auto mic = f.add(Control::microphone, "");
    // The title is empty, so the label falls back to the description. The camera has neither and
    // keeps an empty label.
    mic->set("AXDescription", std::string("Mute (Ctrl+Shift+M)"));
    f.add(Control::camera, "")->set("AXRole", std::string("AXButton"));
    // The timer's first child has an empty value; a grandchild carries the text.
    auto timer = f.add(Control::duration, "Call duration");
    auto first = timer->add(fakeElement("AXGroup"));
    first->set("AXValue", std::string());
    first->add(fakeElement("AXGroup"))
        ->add(fakeElement("AXStaticText"))
        ->set("AXValue", std::string("12:05"));
    timer->add(fakeElement("AXStaticText"))->set("AXValue", std::string("99:99"));

    // This answers from the last search, and none has run yet.
    EXPECT_FALSE(f.teams->hasCallControls());
    const Labels expected{{Control::leave, "Leave"},
                          {Control::microphone, "Mute (Ctrl+Shift+M)"},
                          {Control::camera, ""},
                          {Control::duration, "12:05"},
                          {Control::window, "Standup | Microsoft Teams"}};
    EXPECT_EQ(f.teams->readControls(), expected);
    EXPECT_TRUE(f.teams->hasCallControls());
    EXPECT_EQ(f.app->settings["AXManualAccessibility"], true);
    // From the cache: labels follow the elements.
    mic->set("AXDescription", std::string("Unmute"));
    EXPECT_EQ(f.teams->readControls().at(Control::microphone), "Unmute");

    EXPECT_TRUE(f.teams->press(Control::microphone));
    EXPECT_EQ(mic->presses, 1);
    // No such control was found, so there is nothing kept to press.
    EXPECT_FALSE(f.teams->press(Control::hand));

    // Teams gone: nothing read, but presses still use the cache.
    f.ax->apps.pop_back();
    EXPECT_FALSE(f.teams->teamsIsRunning());
    EXPECT_EQ(f.teams->readControls(), Labels());
    EXPECT_TRUE(f.teams->press(Control::microphone));
    EXPECT_FALSE(f.teams->react(TeamsReaction::like));
}

TEST(AtSpiTeamsAccessibility, KnowsTheLinuxClientByItsDesktopEntry) {
    for (const char* id : {"teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux"}) {
        TeamsFixture f;
        // Replaces the identifier that launch() set on the last app in the list.
        f.ax->apps.back().appID = id;
        f.add(Control::leave, "Leave");
        EXPECT_EQ(f.teams->readControls().count(Control::leave), 1u) << id;
    }
    TeamsFixture f;
    f.ax->apps.back().appID.reset();  // a name alone is no identifier
    EXPECT_FALSE(f.teams->teamsIsRunning());
}

TEST(AtSpiTeamsAccessibility, PicksTheCallWindowsControlThenTheLargestThenTheFirst) {
    TeamsFixture f;
    auto other = f.app->add(fakeElement("AXWindow"));
    other->set("AXTitle", std::string("Chat | Teams"));
    auto big = other->add(TeamsFixture::control(Control::leave, "Big"));
    big->window = other;
    // This control has twice the area, 20000 against 10000, and still loses: the call window
    // counts before size.
    big->set("AXSize", AccessibleSize{200, 100});
    auto inCall = f.add(Control::leave, "In call");
    inCall->set("AXSize", AccessibleSize{100, 100});
    // Equal scores: the first in walk order.
    auto firstMic = f.add(Control::microphone, "First");
    f.add(Control::microphone, "Second");
    const Labels labels = f.teams->readControls();
    EXPECT_EQ(labels.at(Control::leave), "In call");
    EXPECT_EQ(labels.at(Control::microphone), "First");
}

TEST(AtSpiTeamsAccessibility, SearchesEightyLevelsAndThirtyThousandElements) {
    // The application is level 0 and the control lands on the level given by depth. Levels 0 to 79
    // are eighty, so 79 is the last that is searched.
    const std::pair<int, bool> depths[] = {{79, true}, {80, false}};
    for (auto [depth, found] : depths) {
        TeamsFixture f;
        Element parent = f.app;
        for (int level = 1; level < depth; ++level) parent = parent->add(fakeElement("AXGroup"));
        parent->add(TeamsFixture::control(Control::leave, "Leave"));
        EXPECT_EQ(f.teams->readControls().count(Control::leave), found ? 1u : 0u) << depth;
    }
    // The application is the first element visited; its children follow.
    const std::pair<size_t, bool> positions[] = {{30000, true}, {30001, false}};
    for (auto [visited, found] : positions) {
        TeamsFixture f;
        // Drops the empty window from launch(), which would take up a position. The loop then
        // fills positions 2 to visited - 1, and the control becomes element number visited.
        f.app->children.clear();
        for (size_t i = 2; i < visited; ++i)
            f.app->children.push_back(std::make_shared<FakeElement>());
        f.app->add(TeamsFixture::control(Control::leave, "Leave"));
        EXPECT_EQ(f.teams->readControls().count(Control::leave), found ? 1u : 0u) << visited;
    }
}

TEST(AtSpiTeamsAccessibility, SearchesAtMostEveryTwoSecondsUntilTheCallIsFound) {
    TeamsFixture f;
    auto mic = f.add(Control::microphone, "Mute");
    // This read searches and finds no leave button. The call is not known yet, so the next search
    // has to wait for its two seconds.
    EXPECT_EQ(f.teams->readControls(), (Labels{{Control::microphone, "Mute"}}));
    f.add(Control::leave, "Leave");
    f.clock.advance(1999ms);
    EXPECT_EQ(f.teams->readControls(), (Labels{{Control::microphone, "Mute"}}));  // cache only
    f.clock.advance(1ms);
    EXPECT_EQ(f.teams->readControls().count(Control::leave), 1u);

    // With the call known, an element that stops answering is searched for at once.
    f.window->children.erase(std::ranges::find(f.window->children, mic));
    // Taking the button out of the tree is not enough, since the reader still holds it. With its
    // values gone it no longer answers, which is what starts the search.
    mic->values.clear();
    f.add(Control::microphone, "Unmute");
    // Only 100 ms after the last search, so the two-second limit does not apply to this case.
    f.clock.advance(100ms);
    EXPECT_EQ(f.teams->readControls().at(Control::microphone), "Unmute");
}

TEST(AtSpiTeamsAccessibility, AReactionsButtonThatShowsUpLaterIsSearchedForEveryTwoSeconds) {
    TeamsFixture f;
    // Every search of the tree sets this on the application first.
    auto searched = [&] { return f.app->settings.erase("AXManualAccessibility") > 0; };
    f.add(Control::leave, "Leave");
    f.teams->readControls();
    ASSERT_TRUE(searched());
    // The leave button is known by now; the missing reactions button alone makes a search due
    // every two seconds.
    f.clock.advance(2s);
    f.teams->readControls();
    EXPECT_TRUE(searched());  // still without the button

    auto menu = f.add(Control::react, "React");
    f.clock.advance(1999ms);
    EXPECT_FALSE(f.teams->readControls().contains(Control::react));
    EXPECT_FALSE(searched());
    // react() does not search for the menu button itself. It is in the tree already but not among
    // the kept elements.
    EXPECT_FALSE(f.teams->react(TeamsReaction::like));
    f.clock.advance(1ms);
    EXPECT_EQ(f.teams->readControls().at(Control::react), "React");
    EXPECT_TRUE(searched());
    // The reaction appears only during a wait, after the menu button has been pressed.
    f.onSleep = [&] {
        f.window->add(fakeElement("AXButton"))->set("AXDOMIdentifier", std::string("like-button"));
    };
    EXPECT_TRUE(f.teams->react(TeamsReaction::like));
    EXPECT_EQ(menu->presses, 1);

    // Found: the cache answers from then on.
    f.clock.advance(10s);
    EXPECT_EQ(f.teams->readControls().at(Control::react), "React");
    EXPECT_FALSE(searched());
}

TEST(AtSpiTeamsAccessibility, ARestartedTeamsIsSearchedAfresh) {
    TeamsFixture f;
    auto oldLeave = f.add(Control::leave, "Leave");
    f.teams->readControls();
    // A new process id with a new tree, while the time of the last search carries over from the
    // old process.
    f.launch(43);
    f.clock.advance(1s);
    // One second after the first search. The kept elements belong to process 42 and are not used
    // for 43, and the next search is due only at two seconds.
    EXPECT_EQ(f.teams->readControls(), Labels());  // old cache ignored, search throttled
    f.add(Control::leave, "Leave call");
    f.clock.advance(1s);
    EXPECT_EQ(f.teams->readControls().at(Control::leave), "Leave call");
    EXPECT_TRUE(f.teams->press(Control::leave));
    EXPECT_EQ(oldLeave->presses, 0);
}

TEST(AtSpiTeamsAccessibility, ReactsOnceTheMenuShowsTheReaction) {
    {
        TeamsFixture f;
        f.add(Control::leave, "Leave");
        f.teams->readControls();
        EXPECT_FALSE(f.teams->react(TeamsReaction::love));  // no menu button cached
        // Without a menu button it gives up before the first wait.
        EXPECT_EQ(f.slept, Duration::zero());
    }
    TeamsFixture f;
    f.add(Control::leave, "Leave");
    auto menu = f.add(Control::react, "React");
    f.teams->readControls();
    Element heart;
    int sleeps = 0;
    f.onSleep = [&] {
        // The reaction shows up on the third wait, so react() has to look again after each one.
        if (++sleeps == 3) {
            heart = f.window->add(fakeElement("AXButton"));
            heart->set("AXDOMIdentifier", std::string("heart-button"));
        }
    };
    EXPECT_TRUE(f.teams->react(TeamsReaction::love));
    EXPECT_EQ(menu->presses, 1);
    EXPECT_EQ(heart->presses, 1);
    // Three waits of 80 ms each.
    EXPECT_EQ(f.slept, 240ms);

    f.slept = {};
    // The counter is already past 3, so nothing is added this time and react() runs out of tries:
    // 800 ms are ten waits of 80 ms.
    EXPECT_FALSE(f.teams->react(TeamsReaction::surprised));
    EXPECT_EQ(f.slept, 800ms);
}

}  // namespace
}  // namespace tarn
