// Key presses through the device manager: HID reports written at once,
// typed text paced 40 ms a character, page jumps, Teams keys, latching keys
// and the calculator's keys.
#include "device_test_fixture.h"
#include "pages/calculator_state.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Sets only the label and the action; a test that needs a latching key sets isToggle on the
// result.
MacroButton key(std::string label, MacroAction action) {
    MacroButton button;
    button.label = std::move(label);
    button.action = std::move(action);
    return button;
}

// Throws if the frame holds another payload, so a wrong message type fails the test here.
HidEmitPayload hid(const Frame& frame) {
    return std::get<HidEmitPayload>(frame.p);
}

// Adds a record of write times to the manager fixture. Entry i of writtenAt belongs to frame i of
// port.written, so a test that reads reports must not clear the port's frames in between.
class KeyPressesTest : public DeviceManagerTest {
protected:
    // One grid holding these keys first.
    void useKeys(std::vector<MacroButton> keys) {
        MacroProfile profile = services.profiles.activeProfile();
        // Fills the grid up with default keys, which have no action; a list longer than a grid
        // would be cut.
        keys.resize(MacroProfile::kKeysPerGrid);
        profile.grids = {keys};
        profile.currentGrid = 0;
        services.profiles.applyEdit(profile, "Edit");
    }

    // Notes the virtual time (ms since start) of each frame written since the last call.
    void record(FakeFramePort& port, MonoTime start) {
        // All frames not yet noted get the present time, so this has to run before the clock moves
        // on.
        while (writtenAt.size() < port.written.size())
            writtenAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    services.scheduler.now() - start)
                                    .count());
    }
    // Moves time on in 1 ms steps, noting when each frame goes out.
    void runFor(FakeFramePort& port, Duration total, MonoTime start) {
        // Small steps keep the times exact to the millisecond. One advance of 300 ms would stamp a
        // frame due at 40 ms with 300.
        for (Duration t{}; t < total; t += 1ms) {
            services.scheduler.advance(1ms);
            record(port, start);
        }
    }
    // Each written HID report with the time it went out.
    std::vector<std::pair<long, HidEmitPayload>> reports(FakeFramePort& port) {
        // Pairs by index over all frames, HID or not. The checked access throws if a frame was
        // written but never recorded.
        std::vector<std::pair<long, HidEmitPayload>> out;
        for (size_t i = 0; i < port.written.size(); ++i)
            if (auto* p = port.written[i].get<HidEmitPayload>())
                out.emplace_back(writtenAt.at(i), *p);
        return out;
    }

    std::vector<long> writtenAt;
};

TEST_F(KeyPressesTest, ShortcutsAndMediaKeysAreOneReportWrittenAtOnce) {
    struct Case {
        MacroAction action;
        HidEmitPayload report;
    };
    // The middle number holds the modifier bits of a keyboard report: control is 1 and shift 2, so
    // both together give 3, and command is 8. Consumer reports for media keys carry 0 there.
    const Case cases[] = {
        {MacroAction::keystroke({0x06, HIDModifiers::command()}), {HidReport::keyboard, 8, {0x06}}},
        {MacroAction::keystroke({0x28, HIDModifiers::control() | HIDModifiers::shift()}),
         {HidReport::keyboard, 3, {0x28}}},
        {MacroAction::media(MediaKey::playPause), {HidReport::consumer, 0, {0xCD}}},
        {MacroAction::media(MediaKey::brightnessDown), {HidReport::consumer, 0, {0x70}}},
        {MacroAction::media(MediaKey::eject), {HidReport::consumer, 0, {0xB8}}},
    };
    FakeFramePort& port = connect();
    // A long page update waiting for acknowledgements does not hold them up.
    manager().enqueue({patchFrame(manager().takeSequence()), patchFrame(manager().takeSequence()),
                       patchFrame(manager().takeSequence()), patchFrame(manager().takeSequence())});
    // Three of the four patches went out and wait for acknowledgement; the fourth stays queued.
    // This shows that the queue is really held up before the keys are fired.
    ASSERT_EQ(manager().link().queue().frames.size(), 1u);
    for (const Case& c : cases) {
        // Forgets earlier frames, so that the count below covers this one action.
        port.written.clear();
        manager().fireKey(c.action, "K");
        ASSERT_EQ(port.written.size(), 1u) << c.action.summary();
        EXPECT_EQ(hid(port.written[0]), c.report) << c.action.summary();
        // The waiting patch has not moved: the report went past the queue instead of through it.
        EXPECT_EQ(manager().link().queue().frames.size(), 1u);
    }
    EXPECT_THAT(trafficLines(), ::testing::Contains(::testing::HasSubstr("HID_EMIT")));
    // The first case is usage 0x06, the letter C, with the command modifier, which the log writes
    // as Super.
    EXPECT_EQ(systemLines().front(), "Fired K: Super+C");
}

TEST_F(KeyPressesTest, TypesOneCharacterEvery40Milliseconds) {
    FakeFramePort& port = connect();
    const MonoTime start = services.scheduler.now();
    // An emoji has no key: its place is a pause without a report.
    manager().fireKey(MacroAction::typeText("Hi😀!"), "Greet");
    // The first character goes out inside fireKey. Noting it before time moves gives it 0 rather
    // than 1.
    record(port, start);
    // Four characters take 4 times 40 = 160 ms, so 300 ms also covers the last pause.
    runFor(port, 300ms, start);
    const auto typed = reports(port);
    ASSERT_EQ(typed.size(), 3u);
    // H, i, the emoji and the exclamation mark have the slots 0, 40, 80 and 120 ms; the one at 80
    // sends nothing. H and the exclamation mark need shift, hence modifier 2.
    EXPECT_EQ(typed[0].first, 0);
    EXPECT_EQ(typed[0].second, (HidEmitPayload{HidReport::keyboard, 2, {0x0B}}));
    EXPECT_EQ(typed[1].first, 40);
    EXPECT_EQ(typed[1].second, (HidEmitPayload{HidReport::keyboard, 0, {0x0C}}));
    EXPECT_EQ(typed[2].first, 120);
    EXPECT_EQ(typed[2].second, (HidEmitPayload{HidReport::keyboard, 2, {0x1E}}));
    EXPECT_FALSE(manager().keyPresses().isTyping());
}

TEST_F(KeyPressesTest, ASecondTextWaitsForTheFirst) {
    FakeFramePort& port = connect();
    const MonoTime start = services.scheduler.now();
    manager().fireKey(MacroAction::typeText("ab"), "One");
    record(port, start);
    // No character is due between 0 and 40 ms, so this single step cannot give a frame a wrong
    // time.
    services.scheduler.advance(10ms);
    manager().fireKey(MacroAction::typeText("cd"), "Two");
    runFor(port, 300ms, start);
    std::vector<std::pair<long, uint16_t>> typed;
    // Keeps the first key code of each report; a to d are the codes 4 to 7.
    for (const auto& [at, report] : reports(port)) typed.emplace_back(at, report.keys[0]);
    // a b c d, the second text after the first text's last pause.
    EXPECT_THAT(typed, ElementsAre(std::pair(0L, uint16_t{4}), std::pair(40L, uint16_t{5}),
                                   std::pair(80L, uint16_t{6}), std::pair(120L, uint16_t{7})));
}

TEST_F(KeyPressesTest, TypingEndsWithTheManager) {
    FakeFramePort& port = connect();
    manager().fireKey(MacroAction::typeText("abc"), "T");
    // The first letter is written at once, which leaves two still to be typed when the manager
    // goes.
    EXPECT_EQ(port.writtenOf(MessageType::hidEmit).size(), 1u);
    // The port belongs to the manager, so the reference to it must not be used after this.
    manager_.reset();
    // Nothing is left to type into the port the manager took with it.
    EXPECT_EQ(services.scheduler.pendingCount(), 0u);
}

TEST_F(KeyPressesTest, ShowScreenFindsThePageByNameIgnoringCase) {
    connect();
    // The upper-case name still finds the page, and the jump happens within fireKey.
    manager().fireKey(MacroAction::showScreen("NOWPLAYING"), "Music");
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::nowPlaying());

    // The call page is not among the pages a key may show.
    manager().fireKey(MacroAction::showScreen("call"), "Call");
    // A refused name leaves the page that was showing.
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::nowPlaying());
    EXPECT_EQ(systemLines().back(), "Call failed: there is no page named \"call\"");
}

TEST_F(KeyPressesTest, TeamsKeysPressTheCallControls) {
    connect();
    // The cast is unchecked and relies on the fixture giving the manager a FakeTeamsCall.
    auto& teams = static_cast<FakeTeamsCall&>(manager().teamsCall());
    manager().fireKey(MacroAction::teams(TeamsControl::mute), "Mic");
    EXPECT_EQ(systemLines().back(), "Mic failed: there is no Teams call");

    teams.state.inCall = true;
    // With the mute state unknown the key presses "microphone"; once the state is known to be
    // muted, it presses "unmute".
    manager().fireKey(MacroAction::teams(TeamsControl::mute), "Mic");  // mute state unknown
    teams.state.micMuted = true;
    manager().fireKey(MacroAction::teams(TeamsControl::mute), "Mic");
    manager().fireKey(MacroAction::teams(TeamsControl::camera), "Cam");
    EXPECT_EQ(systemLines().back(), "Cam failed: the camera turns on only with a hold on Tarn");
    // A key may turn the camera off but not on, so the same key is accepted once the camera is on.
    teams.state.cameraOn = true;
    manager().fireKey(MacroAction::teams(TeamsControl::camera), "Cam");
    manager().fireKey(MacroAction::teams(TeamsControl::hand), "Hand");
    EXPECT_TRUE(teams.handLatched);
    manager().fireKey(MacroAction::teams(TeamsControl::leave), "Bye");
    EXPECT_EQ(systemLines().back(), "Bye failed: leaving takes a hold on Tarn");
    // Holds the accepted presses in order. The mute without a call, the first camera key and the
    // leave key were refused and left no entry.
    EXPECT_THAT(teams.presses, ElementsAre("microphone", "unmute", "camera", "hand"));
}

TEST_F(KeyPressesTest, ActionsOnTheComputerReportTheirFailures) {
    connect();
    manager().fireKey(MacroAction::openApp({"org.example.Missing", "Missing"}), "App");
    EXPECT_EQ(systemLines().back(), "App failed: Missing is not installed");

    manager().fireKey(MacroAction::runShortcut("Backup"), "Backup");
    // Stops the test if nothing was started, since the next line reads the first run.
    ASSERT_EQ(services.processes.runs.size(), 1u);
    EXPECT_THAT(services.processes.runs[0].request.arguments, ElementsAre("run", "Backup"));
    services.processes.finishLast(FakeProcessRunner::exited(1, "", "no such shortcut"));
    // The runner's answer comes through the scheduler, so the failure line appears only after
    // pending work has run.
    services.scheduler.runPending();
    EXPECT_THAT(systemLines().back(), ::testing::StartsWith("Backup failed: "));

    // The runner's answer after the manager is gone reaches no one.
    manager().fireKey(MacroAction::runShortcut("Late"), "Late");
    // Destroys the manager while its process is still running. Nothing is asserted afterwards: the
    // point is that the late answer does not touch the destroyed manager.
    manager_.reset();
    services.processes.finishLast(FakeProcessRunner::exited(1));
    services.scheduler.runPending();
}

TEST_F(KeyPressesTest, TappingALatchingKeyLightsItAndTappingAgainPutsItOut) {
    MacroButton latch = key("Rec", MacroAction::media(MediaKey::mute));
    latch.isToggle = true;
    useKeys({latch, key("Hand", MacroAction::teams(TeamsControl::hand))});
    FakeFramePort& port = connect();
    manager().fields().session.paging.isOn = false;

    // Builds the frame that would light key 0, with each patch's own number, and compares it with
    // what was written. False thus means only that the patch is not the lighting one; the stored
    // isActive is checked separately.
    auto highlights = [&] {
        std::vector<bool> lit;
        for (const Frame& f : port.writtenOf(MessageType::patch)) {
            const auto expected = ScreenBuilder::keyHighlightFrame(0, KeyGridPages::homeKey(latch),
                                                                   true, f.sequence());
            lit.push_back(f == expected);
        }
        return lit;
    };
    manager().fireMacroButton(0);
    // Acknowledges the first highlight, so that it is no longer outstanding when the second tap
    // comes.
    manager().link().handleAck(port.written.back().sequence());
    manager().fireMacroButton(0);
    EXPECT_THAT(highlights(), ElementsAre(true, false));
    // Two taps bring the stored key back to where it began.
    EXPECT_FALSE(services.profiles.activeProfile().grids[0][0].isActive);

    // A Teams key never latches here, and indexes off the grid do nothing.
    const size_t written = port.written.size();
    manager().fireMacroButton(1);
    // A grid has twelve keys, 0 to 11, so 12 and -1 are the nearest indexes outside it.
    manager().fireMacroButton(12);
    manager().fireMacroButton(-1);
    manager().fireMacroButton(5);  // unassigned
    EXPECT_EQ(port.written.size(), written);
}

TEST_F(KeyPressesTest, CalculatorKeysUpdateBothLines) {
    FakeFramePort& port = connect();
    manager().navigator().fields().activeScreen = DeviceScreen::calculator();
    // Expects the last frame to hold exactly two texts, the expression first and the display
    // second. It returns copies, so they stay valid when more frames are written.
    auto lastTexts = [&] {
        const auto& ops = std::get<PatchPayload>(port.written.back().p).ops;
        EXPECT_EQ(ops.size(), 2u);
        return std::pair(std::get<PatchOp::SetText>(ops[0].op),
                         std::get<PatchOp::SetText>(ops[1].op));
    };
    // Tells whether the tap wrote a frame, and acknowledges that frame so that the next one is not
    // held back.
    auto press = [&](uint16_t x, uint16_t y) {
        const size_t before = port.written.size();
        manager().calculatorTap(x, y);
        if (port.written.size() > before)
            manager().link().handleAck(port.written.back().sequence());
        return port.written.size() > before;
    };
    // Between the first two columns: nothing. At the very corner of "AC": pressed.
    EXPECT_FALSE(press(96, 150));
    // The corner itself belongs to the key: its edges count as inside.
    EXPECT_TRUE(press(9, 112));
    EXPECT_EQ(systemLines().back(), "Calculator key: AC");

    // Each key is acknowledged before the next. Otherwise updates would wait in the queue once too
    // many are outstanding, and the last written frame would be an old one.
    for (const char* k : {"9", "9", "9", "9", "9", "9", "x", "9", "9", "9", "9", "9", "9", "="})
        manager().pressCalculatorKey(k), manager().link().handleAck(port.written.back().sequence());
    const auto [expression, display] = lastTexts();
    EXPECT_EQ(expression.id, 401u);
    EXPECT_EQ(display.id, 402u);
    EXPECT_EQ(manager().keyPresses().calculator().display.substr(0, 12), display.text);
    // 999999 times 999999 is 999998000001, twelve digits without separators. The sent text is the
    // first twelve characters of the calculator's display, so a longer one is cut.
    EXPECT_EQ(display.text.size(), 12u);

    // Off the calculator page a key does nothing.
    manager().navigator().fields().activeScreen = DeviceScreen::home();
    const size_t written = port.written.size();
    manager().pressCalculatorKey("7");
    // No new frame: the key is ignored on another page, although the calculator was used before.
    EXPECT_EQ(port.written.size(), written);
}

}  // namespace
}  // namespace tarn
