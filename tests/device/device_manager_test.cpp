/*
 * Checks the device manager's own state against fake services: what it reads from the settings
 * when it is built, what its setters store and send, and what it logs. Tests fill the fakes first
 * and then build the manager, since stored values are read at construction; those that look at
 * frames open a fake port with connect() and compare what was written to it. The set calls clamp,
 * store and send, while the assign calls change just the field. The later tests cover lifetime:
 * callbacks and timers must stop with the manager, and automatic start must bring the services up
 * in a fixed order.
 */
#include "device/device_manager.h"

#include <gtest/gtest.h>

#include "device/display_settings.h"
#include "device_test_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Levels in the order they were written to the port, so tests can compare the whole history or
// just the last one.
std::vector<int> backlightLevels(const FakeFramePort& port) {
    std::vector<int> out;
    for (const Frame& f : port.writtenOf(MessageType::backlight))
        out.push_back(f.get<BacklightPayload>()->level);
    return out;
}

TEST_F(DeviceManagerTest, StartsWithDefaultsWhenNothingIsStored) {
    const DeviceState& s = manager().fields();
    EXPECT_EQ(s.state, ConnectionState{});
    EXPECT_EQ(s.nextSequence, 1);
    EXPECT_EQ(manager().backlightLevel(), 100);
    EXPECT_FALSE(manager().isDisplayFlipped());
    ScreensaverState expected;
    // The last interaction starts at the time of construction. Virtual time has not moved since,
    // so the two clocks agree exactly.
    expected.lastInteraction = services.scheduler.wallNow();
    EXPECT_EQ(manager().screensaver(), expected);
    EXPECT_THAT(services.starts, IsEmpty());  // a test run starts no service
}

TEST_F(DeviceManagerTest, ReadsTheStoredDisplaySettings) {
    struct Case {
        StoredValue backlight;
        int level;
        std::optional<int> storedLevel;  // none: no backlight frame after a handshake
    };
    // Levels outside 10 to 100 are moved to the nearer end, so 3 gives 10 and 150 gives 100. A
    // whole number stored as 55.0 is accepted. The text "50" and the fraction 50.5 count as
    // nothing stored: the level falls back to 100 and no backlight frame is due.
    const Case cases[] = {
        {40, 40, 40},
        {3, 10, 10},
        {150, 100, 100},
        {55.0, 55, 55},
        {"50", 100, std::nullopt},
        {50.5, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        // New services and a new manager for each row, because the settings are read when the
        // manager is built.
        FakeDeviceServices fakes;
        fakes.settings.set(kDisplayBacklightKey, c.backlight);
        DeviceManager manager(fakes.make(), false);
        EXPECT_EQ(manager.backlightLevel(), c.level) << c.level;
        EXPECT_EQ(storedBacklightLevel(fakes.settings), c.storedLevel) << c.level;
    }
    // A real boolean is needed: the text "yes" is ignored and the display stays unflipped.
    for (auto [stored, flipped] : {std::pair<StoredValue, bool>{true, true}, {"yes", false}}) {
        FakeDeviceServices fakes;
        fakes.settings.set(kDisplayFlippedKey, stored);
        EXPECT_EQ(DeviceManager(fakes.make(), false).isDisplayFlipped(), flipped);
    }
}

TEST_F(DeviceManagerTest, ReadsTheScreensaverSettingsKeepingDefaultsForBadValues) {
    // `expect` edits a default state into the one the row should give, so each row names just what
    // differs and an empty function means that all defaults are kept.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, StoredValue>> stored;
        void (*expect)(ScreensaverState&);
    };
    // Bad values are dropped one by one without an error. Zero and negative times, an unknown
    // style, a number where a switch belongs and a number written as text each leave the default
    // in place.
    const Case cases[] = {
        {"valid",
         {{"screensaver.enabled", false},
          {"screensaver.onLock", false},
          {"screensaver.timeout", 90.5},
          {"screensaver.photoInterval", 15},
          {"screensaver.style", "strip"}},
         [](ScreensaverState& s) {
             s.isEnabled = false;
             s.startsWhenScreenLocks = false;
             s.timeout = 90.5;
             s.photoInterval = 15;
             s.style = ScreensaverStyle::strip;
         }},
        {"not positive or no style",
         {{"screensaver.timeout", 0},
          {"screensaver.photoInterval", -5},
          {"screensaver.style", "sideways"}},
         [](ScreensaverState&) {}},
        {"wrong types",
         {{"screensaver.enabled", "no"},
          {"screensaver.onLock", 0},
          {"screensaver.timeout", "600"},
          {"screensaver.style", 2}},
         [](ScreensaverState&) {}},
    };
    for (const auto& c : cases) {
        FakeDeviceServices fakes;
        for (const auto& [key, value] : c.stored) fakes.settings.set(key, value);
        DeviceManager manager(fakes.make(), false);
        ScreensaverState expected;
        expected.lastInteraction = fakes.scheduler.wallNow();
        c.expect(expected);
        EXPECT_EQ(manager.screensaver(), expected) << c.name;
    }
}

TEST_F(DeviceManagerTest, ScreensaverPhotosFollowTheLibrary) {
    // Filled before the first call to manager(). The screensaver takes over the identifier and the
    // title of each photo and leaves the other fields behind.
    services.photoService.photos = {{"A1", {1, 2}, "Beach", {}}, {"B2", {}, "Hills", {}}};
    EXPECT_EQ(manager().screensaver().photos,
              (std::vector<ScreensaverState::Photo>{{"A1", "Beach"}, {"B2", "Hills"}}));
    EXPECT_EQ(manager().photoLibrary().size(), 2u);
}

TEST_F(DeviceManagerTest, BacklightIsClampedStoredAndAlwaysSent) {
    FakeFramePort& port = connect();
    // Values on both sides of the limits, a negative one, and 11 and 99, which lie just inside and
    // must pass unchanged.
    const std::pair<int, int> levels[] = {{5, 10}, {250, 100}, {-3, 10}, {11, 11}, {99, 99}};
    for (auto [asked, level] : levels) {
        manager().setBacklightLevel(asked);
        EXPECT_EQ(manager().backlightLevel(), level) << asked;
        EXPECT_EQ(services.settings.integer(kDisplayBacklightKey).value, level) << asked;
        EXPECT_EQ(backlightLevels(port).back(), level) << asked;
    }

    // The same level again is stored and sent again.
    services.settings.remove(kDisplayBacklightKey);
    // With the key removed, a setter that skipped an unchanged level would leave it absent. It has
    // to be written again, and a sixth frame sent.
    manager().setBacklightLevel(99);
    EXPECT_EQ(services.settings.integer(kDisplayBacklightKey).value, 99);
    EXPECT_THAT(backlightLevels(port), ElementsAre(10, 100, 10, 11, 99, 99));
    // The repeated level goes out under a new sequence number, as a frame of its own rather than
    // the earlier one sent twice.
    EXPECT_NE(port.written.back().sequence(), port.written[port.written.size() - 2].sequence());
}

TEST_F(DeviceManagerTest, FlippingStoresAndSendsOnlyChanges) {
    manager().setDisplayFlipped(false);  // the current value: nothing at all
    EXPECT_TRUE(services.settings.boolean(kDisplayFlippedKey).isAbsent());

    manager().setDisplayFlipped(true);  // disconnected: only stored
    EXPECT_EQ(services.settings.boolean(kDisplayFlippedKey).value, true);
    manager().setBacklightLevel(30);
    EXPECT_EQ(services.settings.integer(kDisplayBacklightKey).value, 30);

    FakeFramePort& port = connect();
    // The flipped value was stored while disconnected and is already current, so setting it again
    // on an open link writes nothing.
    manager().setDisplayFlipped(true);
    EXPECT_THAT(port.written, IsEmpty());
    // A fixed number makes the whole expected frame known, and shows that the frame takes its
    // number from this counter.
    manager().fields().nextSequence = 12;
    manager().setDisplayFlipped(false);
    EXPECT_EQ(port.written, (std::vector<Frame>{Frame{12, OrientationPayload{false}}}));
    EXPECT_EQ(services.settings.boolean(kDisplayFlippedKey).value, false);
    EXPECT_EQ(trafficLines().back(), describeFrame(port.written.back()));
}

TEST_F(DeviceManagerTest, BindingWritesChangeOnlyTheField) {
    int changes = 0;
    Connection c = manager().display().onChange.connect([&] { ++changes; });
    FakeFramePort& port = connect();
    // Assigning skips the clamp, so 250 stays as it is. The second, equal assignment is no change:
    // the count of 2 comes from the first one and the flip.
    manager().assignBacklightLevel(250);
    manager().assignBacklightLevel(250);
    manager().assignDisplayFlipped(true);
    EXPECT_EQ(manager().backlightLevel(), 250);
    EXPECT_TRUE(manager().isDisplayFlipped());
    EXPECT_EQ(changes, 2);
    EXPECT_THAT(port.written, IsEmpty());
    EXPECT_TRUE(services.settings.integer(kDisplayBacklightKey).isAbsent());
}

TEST_F(DeviceManagerTest, SystemLinesAreAlsoEventsAndClearingEmptiesBoth) {
    manager().log(LogEntry::Direction::received, "from the device");
    manager().log(LogEntry::Direction::sent, "to the device");
    manager().log(LogEntry::Direction::system, "Tarn disconnected");
    // The traffic log takes all three directions, while the event log takes the system line alone.
    EXPECT_THAT(trafficLines(),
                ElementsAre("from the device", "to the device", "Tarn disconnected"));
    EXPECT_THAT(systemLines(), ElementsAre("Tarn disconnected"));
    EXPECT_EQ(manager().diagnostics().traffic()[0].date, services.scheduler.wallNow());

    manager().clearDiagnostics();
    EXPECT_THAT(manager().diagnostics().traffic(), IsEmpty());
    EXPECT_THAT(manager().diagnostics().events(), IsEmpty());
}

TEST_F(DeviceManagerTest, ServicesReachTheManagerOnlyWhileItLives) {
    // Builds the manager, which attaches its handlers to the stores; the lines below call those
    // handlers directly.
    manager();
    services.customScreens.onLog("Screens: loaded 2 files");
    services.customScreens.trust().onApprove("weather");
    services.customScreens.trust().onRevoke("weather");
    EXPECT_THAT(systemLines(), ElementsAre("Screens: loaded 2 files", "Screens: weather approved",
                                           "Screens: weather no longer approved"));

    // The firmware updater shares the sequence counter and writes quietly.
    FakeFramePort& port = connect();
    FirmwareUpdater::Link* link = services.firmware->link();
    ASSERT_NE(link, nullptr);
    // Both sides draw from one counter: the updater gets 1 and the manager then gets 2, so their
    // frames cannot share a number.
    EXPECT_EQ(link->takeSequence(), 1);
    EXPECT_EQ(manager().takeSequence(), 2);
    EXPECT_EQ(link->sendFrame(Frame{3, FwAbortPayload{9}}), FirmwareUpdater::Sent::yes);
    EXPECT_EQ(port.written.size(), 1u);
    link->log("Firmware update started");
    EXPECT_EQ(systemLines().back(), "Firmware update started");

    // Destroying the manager also clears the updater's link, so the pointer taken above must not
    // be used after this.
    manager_.reset();
    EXPECT_EQ(services.firmware->link(), nullptr);
    // The stores outlive the manager; their callbacks now do nothing.
    services.profiles.onChange();
    services.customScreens.onLog("late");
    services.customScreens.trust().onApprove("weather");
    // Long enough to run any timer left behind; the count of zero then shows that the repeating
    // tasks were cancelled with the manager.
    services.scheduler.advance(1000s);
    EXPECT_EQ(services.scheduler.pendingCount(), 0u);
}

TEST_F(DeviceManagerTest, RunsFourRepeatingTasksFromTheStart) {
    manager();
    // No time has passed and no device is connected, so these four come from construction alone.
    EXPECT_EQ(services.scheduler.pendingCount(), 4u);
}

TEST(DeviceManagerAutoConnect, StartsTheServicesInOrder) {
    FakeDeviceServices fakes;
    fakes.screenLocked = true;
    DeviceManager manager(fakes.make(), true);
    // The lock state is asked for before the observer starts, so a screen that is already locked
    // is known from the beginning. The custom screens start before the watcher, which can bring in
    // a device.
    EXPECT_THAT(fakes.starts,
                ElementsAre("isScreenLocked", "lockObserver", "customScreens", "watcher",
                            "autoSwitcher", "notifyServer", "volume", "teams"));
    EXPECT_TRUE(manager.screensaver().isScreenLocked);
    EXPECT_NE(manager.notifyServer(), nullptr);
    EXPECT_TRUE(manager.systemVolume().started);
    EXPECT_EQ(manager.systemVolume().level, 40);

    // The volume backend's changes reach the model on the main thread.
    fakes.volumeBackend->current.volume = 0.7f;
    // The backend's handler just posts the change: the level is still 40 until the scheduler runs,
    // and then 0.7 becomes 70.
    fakes.volumeBackend->handler();
    EXPECT_EQ(manager.systemVolume().level, 40);
    fakes.scheduler.runPending();
    EXPECT_EQ(manager.systemVolume().level, 70);
}

}  // namespace
}  // namespace tarn
