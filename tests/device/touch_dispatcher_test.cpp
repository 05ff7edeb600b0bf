// Touches and page turns through the device manager.
#include "device_test_fixture.h"
#include "pages/now_playing_page.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using S = DeviceScreen;
using P = TouchPhase;

// A key that types one usage together with the command modifier.
MacroButton shortcut(std::string label, uint16_t usage) {
    MacroButton button;
    button.label = std::move(label);
    button.action = MacroAction::keystroke({usage, HIDModifiers::command()});
    return button;
}

// Feeds raw touches to the manager and looks at the keys written to the port, the active screen
// and the current grid. Each key types a usage of its own, so a reported number names both grid
// and key.
class TouchDispatcherTest : public DeviceManagerTest {
protected:
    void SetUp() override {
        // Three grids; key k of grid g types Super and usage 4 + g * 12 + k.
        MacroProfile profile = services.profiles.activeProfile();
        // Grid 0 types 4 to 15, grid 1 types 16 to 27 and grid 2 types 28 to 39, so no usage
        // occurs twice.
        profile.grids.clear();
        for (uint16_t g = 0; g < 3; ++g) {
            MacroGrid grid;
            for (uint16_t k = 0; k < 12; ++k)
                grid.push_back(
                    shortcut(std::to_string(g) + "." + std::to_string(k), 4 + g * 12 + k));
            profile.grids.push_back(grid);
        }
        profile.currentGrid = 0;
        services.profiles.applyEdit(profile, "Edit");
        // Connects only after the profile is in place. The port is borrowed; the test does not own
        // it.
        port = &connect();
    }

    // The payload holds unsigned 16-bit coordinates, so a negative value would wrap to a large
    // one; tests keep their points on the panel.
    void touch(int x, int y, P phase) {
        manager().handleTouch(
            TouchPayload{static_cast<uint16_t>(x), static_cast<uint16_t>(y), phase});
    }
    // One whole press with a single move over the full distance. With dx and dy both 0 it is a
    // tap.
    void drag(int x, int y, int dx, int dy) {
        touch(x, y, P::down);
        touch(x + dx, y + dy, P::move);
        touch(x + dx, y + dy, P::up);
    }
    // The usages of the keys pressed so far.
    std::vector<uint16_t> pressed() const {
        std::vector<uint16_t> out;
        for (const Frame& f : port->writtenOf(MessageType::hidEmit))
            out.push_back(std::get<HidEmitPayload>(f.p).keys.at(0));
        return out;
    }

    FakeFramePort* port = nullptr;
};

// Key 5 of a grid is at column 1, row 1: x 126...235, y 121...197.
constexpr int kKeyX = 150;
// This point lies well inside key 5, which is row 1 times 4 columns plus column 1.
constexpr int kKeyY = 150;

TEST_F(TouchDispatcherTest, ATapFiresTheKeyWhereTheFingerWentDownOnce) {
    touch(kKeyX, kKeyY, P::down);
    EXPECT_TRUE(pressed().empty());
    touch(kKeyX, kKeyY, P::up);
    // The key fires on release; the press alone wrote nothing.
    EXPECT_THAT(pressed(), ElementsAre(4 + 5));

    // A drift of 59 px to the left, released over key 4: still key 5.
    drag(kKeyX, kKeyY, -59, 0);
    // The release at x = 150 - 59 = 91 is over key 4, but 59 px is one short of a swipe, so it
    // remains a tap on the key first touched: usage 4 + 5 = 9 again.
    EXPECT_THAT(pressed(), ElementsAre(9, 9));
    // In a gap between keys nothing fires.
    drag(121, kKeyY, 0, 0);
    // x = 121 is left of key 5, which starts at 126, so the count stays at two.
    EXPECT_EQ(pressed().size(), 2u);
}

TEST_F(TouchDispatcherTest, ASixtyPixelSwipeTurnsThePageDuringTheMove) {
    // Sets the field directly, without going through show(), just to choose where the swipe
    // starts.
    manager().navigator().fields().activeScreen = S::stocks();
    touch(300, 150, P::down);
    // One pixel more across than down is enough to make the swipe horizontal.
    touch(240, 209, P::move);  // 60 left, 59 down
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::calculator());
    // The move has already used up this press, so the release does not turn a second page.
    touch(240, 209, P::up);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::calculator());

    drag(300, 150, 60, 0);  // back
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    drag(300, 150, 59, 0);  // not far enough
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    // 200 px still turns a single page, stocks to home; the second drag finds nothing before it.
    drag(100, 150, 200, 0);  // home is first: no page before it
    drag(100, 150, 200, 0);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());
    EXPECT_TRUE(pressed().empty());

    // The device runs horizontal swipes itself while it pages.
    manager().fields().session.paging.isOn = true;
    // This would normally turn to the next page. While the device pages by itself the dispatcher
    // must leave it alone, or one swipe would count twice.
    drag(300, 150, -100, 0);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());
}

TEST_F(TouchDispatcherTest, AVerticalSwipeOnHomeTurnsTheGridEvenWhileTheDevicePages) {
    manager().fields().session.paging.isOn = true;
    // Exactly 60 px up moves to the next grid. The stored index starts at 0 and the log counts
    // from 1, hence 1 and "Grid 2 of 3".
    drag(kKeyX, kKeyY, 0, -60);
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 1u);
    EXPECT_EQ(systemLines().back(), "Grid 2 of 3");
    // 70 px down outweighs 10 px sideways, so this is a vertical swipe, back to the previous grid.
    drag(kKeyX, kKeyY, 10, 70);
    drag(kKeyX, kKeyY, 10, 70);  // no grid before the first
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 0u);
    EXPECT_TRUE(pressed().empty());
}

TEST_F(TouchDispatcherTest, TheFirstTouchOnTheScreensaverOnlyWakesIt) {
    manager().navigator().fields().activeScreen = S::screensaver();
    // Waking happens on the press, and home is up before the finger lifts. The release must be
    // swallowed too, or it would fire the key now under it.
    touch(kKeyX, kKeyY, P::down);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());
    touch(kKeyX, kKeyY, P::up);
    EXPECT_TRUE(pressed().empty());
    // A new press acts normally again.
    drag(kKeyX, kKeyY, 0, 0);
    EXPECT_EQ(pressed().size(), 1u);
}

TEST_F(TouchDispatcherTest, NothingReactsWhileLockedAndThatPressStaysSwallowed) {
    auto& saver = manager().screensaverControl().fields().screensaver;
    saver.startsWhenScreenLocks = true;
    saver.isScreenLocked = true;
    drag(kKeyX, kKeyY, 0, 0);
    // Pressed while locked and released after unlocking: the state at the press decides, so the
    // release does nothing.
    touch(kKeyX, kKeyY, P::down);
    saver.isScreenLocked = false;
    touch(kKeyX, kKeyY, P::up);
    EXPECT_TRUE(pressed().empty());
    // Shows that swallowing ended with that press: the next swipe turns the grid.
    drag(kKeyX, kKeyY, 0, -80);
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 1u);
}

TEST_F(TouchDispatcherTest, APressOnTheToastNeverReachesThePage) {
    auto& fields = manager().fields();
    manager().toasts().fields().toast = NotificationToast::make("Build finished");
    // This flag stands for the toast being on the device's page. Clearing it alone, further down,
    // is enough to let the same press through to the key.
    fields.session.pageRoot.hasToast = true;
    // Time moves on after this reading, so a new interaction has to be strictly later.
    const WallTime before = manager().screensaver().lastInteraction;
    services.scheduler.advance(5s);
    // Key 1 lies under the card; the finger slides off it before the release.
    touch(180, 60, P::down);
    touch(180, 200, P::move);
    touch(180, 200, P::up);
    EXPECT_TRUE(pressed().empty());
    // The press is kept from the page but still counts as activity for the screensaver.
    EXPECT_GT(manager().screensaver().lastInteraction, before);
    // Without the toast on the device the same press is a key's.
    fields.session.pageRoot.hasToast = false;
    drag(180, 60, 0, 0);
    // Key 1 of grid 0 types 4 + 1 = 5.
    EXPECT_THAT(pressed(), ElementsAre(4 + 1));
}

TEST_F(TouchDispatcherTest, NowPlayingTransportAndMute) {
    manager().navigator().fields().activeScreen = S::nowPlaying();
    manager().nowPlayingUpdates().fields().volumeRowIsSlider = true;
    manager().systemVolume().refresh();
    drag(340, 200, 0, 0);  // play or pause
    const auto reports = port->writtenOf(MessageType::hidEmit);
    ASSERT_EQ(reports.size(), 1u);
    // Transport goes out as a consumer report with no modifiers, not as a keyboard keystroke.
    EXPECT_EQ(std::get<HidEmitPayload>(reports[0].p),
              (HidEmitPayload{HidReport::consumer, 0, {0xCD}}));

    // The glyph of the volume row toggles the output's mute.
    drag(230, 260, 0, 0);
    EXPECT_TRUE(services.volumeBackend->current.muted);
    EXPECT_EQ(systemLines().back(), "Volume muted");
    drag(230, 260, 0, 0);
    EXPECT_EQ(systemLines().back(), "Volume unmuted");
}

TEST_F(TouchDispatcherTest, ACancelEndsAVolumeDragWithoutAFinalChange) {
    manager().navigator().fields().activeScreen = S::nowPlaying();
    manager().nowPlayingUpdates().fields().volumeRowIsSlider = true;
    manager().systemVolume().refresh();
    touch(340, 260, P::down);  // half way along the track
    // The press already starts the drag and sets the volume, 0.5 at the middle of the track.
    EXPECT_TRUE(manager().nowPlayingUpdates().drag().volumeDragging);
    EXPECT_EQ(services.volumeBackend->current.volume, 0.5f);
    touch(400, 260, P::move);
    touch(400, 260, P::cancel);
    EXPECT_FALSE(manager().nowPlayingUpdates().drag().volumeDragging);
    // 400 lies further along the track, so a final change would have raised the volume. It keeps
    // the value set by the press.
    EXPECT_EQ(services.volumeBackend->current.volume, 0.5f);
    // The next touch is a touch of its own.
    drag(340, 200, 0, 0);
    EXPECT_EQ(port->writtenOf(MessageType::hidEmit).size(), 1u);
}

TEST_F(TouchDispatcherTest, ACalculatorTapPressesItsKey) {
    manager().navigator().fields().activeScreen = S::calculator();
    // Clears the calculator first, so the display shows the digit alone.
    drag(20, 120, 0, 0);   // "AC"
    drag(110, 120, 0, 0);  // "7"
    EXPECT_EQ(manager().keyPresses().calculator().display, "7");
}

TEST_F(TouchDispatcherTest, ATapOnACustomScreenFiresTheButtonUnderIt) {
    manager().navigator().fields().activeScreen = S::custom("desk");
    CustomScreenRenderer::Layout layout;
    // The area starts at (10, 40): the tap at (200, 60) is to the right of it, the one at (20, 50)
    // inside.
    layout.buttons.push_back({{10, 40, 100, 50}, MacroAction::keystroke({0x2C, {}}), "Space"});
    manager().customUpdates().fields().layout = layout;
    drag(200, 60, 0, 0);
    drag(20, 50, 0, 0);
    EXPECT_THAT(pressed(), ElementsAre(0x2C));
    EXPECT_THAT(systemLines(), ::testing::Contains("Fired Space: Space"));
}

TEST_F(TouchDispatcherTest, DuringACallAPressOnATeamsKeyIsHeldNotTapped) {
    MacroProfile profile = services.profiles.activeProfile();
    // Key 5 of grid 0 is the one under kKeyX and kKeyY.
    profile.grids[0][5].action = MacroAction::teams(TeamsControl::mute);
    services.profiles.applyEdit(profile, "Edit");
    // Valid because the fixture gives the manager a fake call; the cast is not checked.
    auto& teams = static_cast<FakeTeamsCall&>(manager().teamsCall());
    teams.state.inCall = true;
    teams.state.micMuted = true;
    touch(kKeyX, kKeyY, P::down);
    // The hold remembers the key by its index in the grid.
    EXPECT_EQ(manager().calls().hold().homeKey, 5);
    touch(kKeyX, kKeyY, P::up);
    // The muted microphone is unmuted as the press goes down, not toggled by a tap.
    EXPECT_THAT(teams.presses, ElementsAre("unmute"));
    EXPECT_TRUE(pressed().empty());
}

TEST_F(TouchDispatcherTest, APressOnTheSeekBarStartsAScrub) {
    manager().navigator().fields().activeScreen = S::nowPlaying();
    NowPlayingState& playing = manager().nowPlayingUpdates().fields().nowPlaying;
    playing.source = NowPlayingState::Source::spotify();
    playing.duration = 200;
    // Taken before the press, to show that it writes exactly one frame.
    const size_t written = port->written.size();
    touch(348, 130, P::down);
    ASSERT_TRUE(manager().nowPlayingUpdates().drag().scrubFraction);
    EXPECT_DOUBLE_EQ(*manager().nowPlayingUpdates().drag().scrubFraction, 0.5);
    ASSERT_EQ(port->written.size(), written + 1);
    // The expected frame borrows the sequence number of the written one, so the comparison rests
    // on its content.
    EXPECT_EQ(port->written.back(),
              ScreenBuilder::scrubFrame(playing, port->written.back().sequence(), 0.5));
    touch(348, 130, P::up);
    // The scrub ends with the release.
    EXPECT_FALSE(manager().nowPlayingUpdates().drag().scrubFraction);
    EXPECT_TRUE(pressed().empty());
}

// Plays page turns reported by the device into a second dispatcher. It shares the manager's state,
// but its refreshes go to a recorder, so tests can see which slots would be sent again.
class PageTurnTest : public TouchDispatcherTest {
protected:
    void SetUp() override {
        TouchDispatcherTest::SetUp();
        // The device shows home and holds stocks after it and grid 1 above, all in generation 4.
        // Nothing is held before home or below the grid.
        auto& paging = manager().fields().session.paging;
        paging.isOn = true;
        paging.holdsGrids = true;
        paging.generation = 4;
        paging.next = S::stocks();
        paging.up = 1;
        dispatcher = std::make_unique<TouchDispatcher>(
            manager().fields(), services.scheduler, manager().link(), services.profiles,
            manager().pages(), manager().navigator(), recorder, manager().keyGrid(),
            manager().toasts(), manager().nowPlayingUpdates(), manager().calls(),
            manager().screensaverControl());
    }
    void turn(PageSlot slot, uint16_t gen) { dispatcher->handlePageTurn({slot, gen}); }

    std::vector<std::pair<std::vector<PageSlot>, std::vector<PageSlot>>> refreshes;
    // Notes the page slots and grid slots of each refresh as a pair and sends nothing.
    struct RecordingRefresh final : ScreenRefresh {
        explicit RecordingRefresh(PageTurnTest& test) : test(test) {}
        void refreshScreen(const std::vector<PageSlot>& pages,
                           const std::vector<PageSlot>& grids) override {
            test.refreshes.emplace_back(pages, grids);
        }
        void redraw(const DeviceScreen&, const std::function<void()>&) override {}
        PageTurnTest& test;
    } recorder{*this};
    // Declared after the recorder it refers to, so it is destroyed first.
    std::unique_ptr<TouchDispatcher> dispatcher;
};

TEST_F(PageTurnTest, AdoptsThePageTheDeviceMovedToAndRefillsOnlyTheFreedSlot) {
    auto& fields = manager().fields();
    fields.session.pageRoot.hasToast = true;
    // Frames of the old generation still queued behind three in flight.
    for (int i = 0; i < 3; ++i) manager().enqueue({patchFrame(manager().takeSequence())});
    const uint16_t kept = manager().takeSequence();
    // Three kinds of frame that the turn must tell apart: a chrome patch, a guard tied to the old
    // generation, and a frame that has nothing to do with pages.
    manager().enqueue({Frame{kept, PagePatchPayload{PageSlot::chrome, 4, {}}},
                       Frame{manager().takeSequence(), PageGuardPayload{PageSlot::current, 4}},
                       Frame{manager().takeSequence(), TouchPayload{}}});
    const size_t written = port->written.size();

    // Sliding to the next page makes stocks current and home previous, and raises the generation
    // from 4 to 5.
    turn(PageSlot::next, 5);
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    EXPECT_EQ(manager().navigator().fields().lastInteractiveScreen, S::stocks());
    EXPECT_EQ(fields.session.paging.previous, S::home());
    EXPECT_EQ(systemLines().back(), "Swiped to Stocks");
    ASSERT_EQ(refreshes.size(), 1u);
    // The previous slot already holds home, so next is the only page slot to fill. Both grid slots
    // are filled again as well.
    EXPECT_THAT(refreshes[0].first, ElementsAre(PageSlot::next));
    EXPECT_THAT(refreshes[0].second, ElementsAre(PageSlot::up, PageSlot::down));
    // The chrome patch and other kinds stay; the guard of generation 4 went,
    // and the toast leaves the page that slid away.
    const auto& queued = manager().link().queue().frames;
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].sequence(), kept);
    EXPECT_EQ(queued[1].messageType(), MessageType::touch);
    // The removal is addressed to the previous slot, where the page with the toast now sits, and
    // carries the new generation.
    EXPECT_EQ(queued[2].p,
              Frame::Payload(PagePatchPayload{PageSlot::previous, 5, {PatchOp::remove(9000)}}));
    // The turn only rearranged the queue; nothing more was written to the port.
    EXPECT_EQ(port->written.size(), written);
}

TEST_F(PageTurnTest, AdoptsTheGridTheDeviceMovedTo) {
    // A grid turn comes with the generation already known, 4, and is still adopted.
    turn(PageSlot::up, 4);
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 1u);
    EXPECT_EQ(systemLines().back(), "Grid 2 of 3");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_TRUE(refreshes[0].first.empty());
    // Only the slot above is empty now. The grid just left, 0, becomes the one below.
    EXPECT_THAT(refreshes[0].second, ElementsAre(PageSlot::up));
    EXPECT_EQ(manager().fields().session.paging.down, 0);
}

TEST_F(PageTurnTest, AnUnknownTurnSendsEverythingAgainAndAKnownOneNothing) {
    // The current slot in the known generation brings no news, and a turn to the chrome slot is
    // ignored whatever its generation.
    turn(PageSlot::current, 4);
    turn(PageSlot::chrome, 9);
    EXPECT_TRUE(refreshes.empty());

    // Generation 7 does not match the known 4, so the contents of the device's slots can no longer
    // be relied on and all four are sent again.
    turn(PageSlot::current, 7);
    EXPECT_EQ(systemLines().back(), "Device paging: generation 7; sending the pages again");
    turn(PageSlot::previous, 8);  // nothing held there
    EXPECT_EQ(systemLines().back(), "Device paging: generation 8; sending the pages again");
    ASSERT_EQ(refreshes.size(), 2u);
    for (const auto& [pages, grids] : refreshes) {
        EXPECT_THAT(pages, ElementsAre(PageSlot::previous, PageSlot::next));
        EXPECT_THAT(grids, ElementsAre(PageSlot::up, PageSlot::down));
    }
    // An unknown turn never changes the host's own screen.
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());

    manager().fields().session.paging.isOn = false;
    // With paging off even an unknown generation is ignored, so the count stays at two.
    turn(PageSlot::current, 9);
    EXPECT_EQ(refreshes.size(), 2u);
}

}  // namespace
}  // namespace tarn
