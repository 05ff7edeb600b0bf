// The screensaver on the emulated device in virtual time: the idle time-out,
// the screen lock, photos in turn with their quiet corner, the settings, the
// waking touch and an edited screen under the screensaver.
#include <QGuiApplication>
#include <fstream>

#include "emulator/panel/panel_painter.h"
#include "pages/rgb565.h"
#include "screensaver_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

constexpr const char* kA = "AAAAAAAA-0000-4000-8000-000000000001";
constexpr const char* kB = "BBBBBBBB-0000-4000-8000-000000000002";
constexpr const char* kC = "CCCCCCCC-0000-4000-8000-000000000003";

// White with a black top-right corner, so its quiet corner is topRight.
std::vector<uint8_t> pixelsOf(uint16_t fill, bool darkTopRight = false) {
    // Two bytes a pixel, row after row, make 480 * 320 * 2 = 307200 bytes.
    std::vector<uint8_t> pixels(480 * 320 * 2);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x) {
            const bool dark = darkTopRight && x >= 280 && y < 72;
            RGB565::store(dark ? 0 : fill, &pixels[2 * static_cast<size_t>(480 * y + x)]);
        }
    return pixels;
}

SavedPhoto photo(const char* id, uint16_t fill, bool darkTopRight = false) {
    return SavedPhoto{id, pixelsOf(fill, darkTopRight), std::string(id).substr(0, 1), {}};
}

// Tests call link() for a connected device, or build() and plug() when something has to happen
// before the connection. The helpers that read the page or count frames settle first; active()
// reads the manager's own state and does not wait.
class ScreensaverOnDeviceTest : public ScreensaverLinkTest {
protected:
    // The manager without a device yet, then the device plugged in.
    void build() {
        // makePort dereferences the device when it is called, so the device has to be in place
        // before a port is opened.
        device = std::make_unique<EmulatedDevice>(services.scheduler);
        DeviceServices made = services.make();
        made.makePort = [this](const std::string& path) {
            return std::make_unique<EmulatorPort>(*device, path);
        };
        manager_ = std::make_unique<DeviceManager>(std::move(made), false);
    }
    void plug() {
        services.watcher->plug("/dev/ttyACM3");
        services.scheduler.runPending();
    }

    const S& active() { return m().navigator().fields().activeScreen; }
    std::string pageText(uint32_t id) {
        const auto* node = page().find(id);
        return node ? node->text : "<none>";
    }
    // Frames other than pings that reached the device since the mark.
    size_t framesSince(size_t mark) {
        // The mark is an earlier received().size(). Settling first brings in frames still queued;
        // pings are left out because the link sends them whatever the screen does.
        settle();
        size_t count = 0;
        for (size_t i = mark; i < device->received().size(); ++i)
            count += device->received()[i].frame.messageType() != MessageType::ping;
        return count;
    }
    // Gives the y of the clock text, or -1 when the page has no clock. Tests compare it with 160,
    // half the panel's height of 320, to tell an upper corner from a lower one.
    int clockTop() {
        const auto* node = page().find(NodeId::clockTime);
        return node ? std::get<int32_t>(node->props.at(std::string(PropKey::y)).value) : -1;
    }
    void wait(Duration d) {
        services.scheduler.advance(d);
        settle();
    }
};

TEST_F(ScreensaverOnDeviceTest, StartsAfterTheIdleTimeOutButNeverDuringACall) {
    link();
    ASSERT_EQ(active(), S::home());
    // The default time-out is 300 seconds: one second short of it nothing happens, and the next
    // second starts the screensaver. The 5 minutes in the note are the same 300 / 60.
    wait(299s);
    EXPECT_EQ(active(), S::home());
    wait(1s);
    EXPECT_EQ(active(), S::screensaver());
    EXPECT_EQ(m().navigator().fields().lastInteractiveScreen, S::home());
    // The empty library shows the idle page with the time-out in minutes.
    EXPECT_EQ(pageText(NodeId::idleNote), ScreenBuilder::idleNoteText(5));

    // Showing another screen ends the screensaver. 900 seconds is three times the time-out, so
    // staying on stocks is due to the call and not to a short wait.
    m().navigator().show(S::stocks());
    m().teamsCall().state.inCall = true;
    wait(900s);
    EXPECT_EQ(active(), S::stocks());
}

TEST_F(ScreensaverOnDeviceTest, TheLockHoldsTheScreensaverOnlyWithOnLock) {
    // build() leaves the manager without a port, so the lock arrives while disconnected. Turning
    // the idle screensaver off shows that a lock starts it independently of that setting.
    build();
    m().setScreensaverEnabled(false);
    // Locked while disconnected: the toast goes, the screensaver does not start.
    m().toasts().fields().toast = NotificationToast::make("Build done");
    m().screensaverControl().screenLockChanged(true);
    EXPECT_TRUE(m().screensaver().isScreenLocked);
    EXPECT_FALSE(m().toasts().fields().toast);
    EXPECT_EQ(active(), S::home());
    // Connecting while still locked shows the screensaver first.
    plug();
    // The lock state was kept while there was no device, and home is still recorded as the screen
    // to return to, which the unlock below relies on.
    EXPECT_EQ(active(), S::screensaver());
    EXPECT_EQ(m().navigator().fields().lastInteractiveScreen, S::home());

    // Touches and screen changes do nothing while locked.
    device->tap(60, 70);
    settle();
    m().navigator().show(S::stocks());
    EXPECT_EQ(active(), S::screensaver());
    EXPECT_TRUE(device->hidReports().empty());

    // The return is to home, not stocks: the show() made while locked was dropped rather than kept
    // for later.
    m().screensaverControl().screenLockChanged(false);
    EXPECT_EQ(active(), S::home());
    m().screensaverControl().screenLockChanged(true);
    EXPECT_EQ(active(), S::screensaver());
    m().screensaverControl().screenLockChanged(false);
    EXPECT_EQ(active(), S::home());
    const auto lines = systemLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Computer locked"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Computer unlocked"), 2);

    // Without onLock a lock changes nothing, and an idle screensaver stays
    // after the unlock until touched.
    m().screensaverControl().setStartsWhenScreenLocks(false);
    m().toasts().fields().toast = NotificationToast::make("Still here");
    m().screensaverControl().screenLockChanged(true);
    EXPECT_EQ(active(), S::home());
    EXPECT_TRUE(m().toasts().fields().toast);
    m().setScreensaverEnabled(true);
    // The computer is still locked here, so the idle time-out runs during a lock too. Because
    // idling started this screensaver, the unlock does not end it.
    wait(300s);
    ASSERT_EQ(active(), S::screensaver());
    m().screensaverControl().screenLockChanged(false);
    EXPECT_EQ(active(), S::screensaver());
    // The fallback is the opposite of the expected value, so a setting that was not stored fails
    // the test too.
    EXPECT_EQ(services.settings.boolean("screensaver.onLock").valueOr(true), false);
}

TEST_F(ScreensaverOnDeviceTest, AWakingTouchReturnsAndPressesNothing) {
    link();
    m().startScreensaver();
    // The first tap only ends the screensaver. The second, at the same point, gives one report,
    // which proves that the point does hit a key and that the empty list above is not a miss.
    device->tap(60, 70);
    settle();
    EXPECT_EQ(active(), S::home());
    EXPECT_TRUE(device->hidReports().empty());
    // The same tap on home presses its key.
    device->tap(60, 70);
    settle();
    EXPECT_EQ(device->hidReports().size(), 1u);
}

TEST_F(ScreensaverOnDeviceTest, PhotosFollowEachOtherAtTheIntervalAndWrap) {
    services.photoService.photos = {photo(kA, 0x1111), photo(kB, 0x2222), photo(kC, 0x3333)};
    link();
    m().startScreensaver();
    EXPECT_TRUE(showsPhotoPage());
    ASSERT_EQ(photoUploads(), 1u);
    auto shown = [&] {
        return m().photoLibrary()[m().screensaverControl().fields().photoIndex].id;
    };
    EXPECT_EQ(shown(), kA);
    // The panel's picture is the shown photo; the Now Playing backdrop must go again.
    m().fields().backdropIdentity = "cover";
    // With a change every 60 seconds, the waits end at 59, 119, 179 and 239 seconds, each one
    // second short of the next change. Each 60-second wait therefore crosses exactly one change:
    // to B, to C, then back to A.
    wait(59s);
    EXPECT_EQ(shown(), kA);
    for (const char* next : {kB, kC, kA}) {
        wait(60s);
        EXPECT_EQ(shown(), next);
    }
    EXPECT_EQ(photoUploads(), 4u);
    EXPECT_FALSE(m().fields().backdropIdentity);
    // Faded under the corner's clock: the bottom row is darker than the top.
    const auto* asset = device->assets().find(2);
    ASSERT_TRUE(asset);
    EXPECT_EQ(RGB565::load(&asset->bytes[0]), 0x1111);
    EXPECT_LT(RGB565::load(&asset->bytes[2 * 480 * 319]), 0x1111);
    // Fading works on a copy. If it changed the library's pixels, a photo would grow darker each
    // time it came round.
    EXPECT_EQ(m().photoLibrary()[0].data, pixelsOf(0x1111));
}

TEST_F(ScreensaverOnDeviceTest, OnePhotoOnlyEverChangesItsClock) {
    services.photoService.photos = {photo(kA, 0x1111)};
    link();
    m().startScreensaver();
    const std::string before = pageText(NodeId::clockTime);
    // 181 seconds span three 60-second photo changes, yet nothing is uploaded again because the
    // next photo is the same one. More than three minutes also guarantee a new minute on the
    // clock.
    wait(181s);
    EXPECT_EQ(photoUploads(), 1u);
    EXPECT_NE(pageText(NodeId::clockTime), before);
    EXPECT_EQ(pageText(NodeId::clockTime), ScreenBuilder::timeText(services.scheduler.wallNow()));
}

TEST_F(ScreensaverOnDeviceTest, TheQuietCornerIsMeasuredOncePerPhotoAndStyle) {
    services.photoService.photos = {photo(kA, 0xFFFF, true)};
    link();
    // A corner already worked out for this photo and style is used as it is.
    m().screensaverControl().fields().photoCorner = {kA, ScreensaverStyle::quietCorner,
                                                     ScreensaverCorner::bottomRight};
    // The planted bottomRight is not what measuring this photo gives, so finding it later proves
    // that no new measurement was made. It is keyed by photo and style, and both match once this
    // style is set.
    m().setScreensaverStyle(ScreensaverStyle::quietCorner);
    m().startScreensaver();
    wait(61s);
    m().refreshScreen();
    EXPECT_EQ(m().screensaverControl().fields().photoCorner->corner,
              ScreensaverCorner::bottomRight);
    EXPECT_GT(clockTop(), 160);

    // One corner is remembered, not one per style. The corner style overwrites it with its own
    // bottomLeft, so going back to quietCorner finds no match, measures the photo and gets
    // topRight.
    m().setScreensaverStyle(ScreensaverStyle::corner);
    EXPECT_EQ(m().screensaverControl().fields().photoCorner,
              (DeviceScreensaver::PhotoCorner{kA, ScreensaverStyle::corner,
                                              ScreensaverCorner::bottomLeft}));
    m().setScreensaverStyle(ScreensaverStyle::quietCorner);
    EXPECT_EQ(m().screensaverControl().fields().photoCorner->corner, ScreensaverCorner::topRight);
    EXPECT_LT(clockTop(), 160);
    EXPECT_EQ(m().screensaverLayout(),
              (ScreensaverPhotoLayout{ScreensaverStyle::quietCorner, ScreensaverCorner::topRight}));
}

TEST_F(ScreensaverOnDeviceTest, StyleAndTimeOutChangesRedrawOnlyWhatShows) {
    link();
    m().startScreensaver();
    // The idle page: a style change stores the style but draws nothing.
    settle();
    size_t mark = device->received().size();
    m().setScreensaverStyle(ScreensaverStyle::pill);
    EXPECT_EQ(framesSince(mark), 0u);
    EXPECT_EQ(services.settings.string("screensaver.style").valueOr(""), "pill");
    struct TimeOut {
        double seconds;
        int minutes;
    };
    // Minutes are rounded down but not below 1: 90 / 60 = 1.5 gives 1, 30 / 60 = 0.5 gives 1 and
    // 600 / 60 gives 10. The stored setting keeps the exact seconds.
    for (TimeOut t : {TimeOut{90, 1}, {30, 1}, {600, 10}}) {
        m().setScreensaverTimeout(t.seconds);
        EXPECT_EQ(pageText(NodeId::idleNote), ScreenBuilder::idleNoteText(t.minutes)) << t.seconds;
        EXPECT_EQ(services.settings.real("screensaver.timeout").valueOr(0), t.seconds);
    }
    m().setPhotoInterval(20);
    EXPECT_EQ(services.settings.real("screensaver.photoInterval").valueOr(0), 20);
}

TEST_F(ScreensaverOnDeviceTest, AnotherStyleRedrawsThePhotoPageAndTheSameOneNothing) {
    services.photoService.photos = {photo(kA, 0x1111)};
    link();
    m().startScreensaver();
    settle();
    const size_t mark = device->received().size();
    // The corner style is already in force by default, so setting it is no change and sends
    // nothing.
    m().setScreensaverStyle(ScreensaverStyle::corner);
    EXPECT_EQ(framesSince(mark), 0u);
    m().setScreensaverStyle(ScreensaverStyle::minimal);
    EXPECT_GT(framesSince(mark), 0u);
    EXPECT_TRUE(showsPhotoPage());
    EXPECT_EQ(m().screensaverLayout()->corner, ScreensaverCorner::bottomRight);
}

TEST_F(ScreensaverOnDeviceTest, EditingTheCoveredScreenLeavesTheScreensaver) {
    link();
    CustomScreenStore& store = services.customScreens;
    std::filesystem::create_directories(store.folder());
    std::ofstream(store.folder() / "Weather.json")
        << R"({"title": "Weather", "widgets": [{"type": "text", "x": 10, "y": 40, "text": "21 C"}]})";
    store.reload();
    services.scheduler.runPending();
    ASSERT_EQ(store.screens().size(), 1u);
    const std::string weather = store.screens()[0].id;
    ASSERT_TRUE(store.isApproved(store.screens()[0]));
    m().navigator().show(S::custom(weather));
    m().startScreensaver();

    m().noteScreenSaved("News");
    EXPECT_EQ(active(), S::screensaver());
    m().noteScreenSaved(weather);
    EXPECT_EQ(active(), S::custom(weather));

    // Turning the screensaver off leaves it too.
    m().startScreensaver();
    m().setScreensaverEnabled(false);
    EXPECT_EQ(active(), S::custom(weather));
    EXPECT_EQ(services.settings.boolean("screensaver.enabled").valueOr(true), false);
}

// Fonts need an application object while the panel is drawn.
class ScreensaverDrawnTest : public ScreensaverOnDeviceTest {
protected:
    ScreensaverDrawnTest() {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

    // Light pixels: text over the dark, faded photo.
    static int inkIn(const QImage& image, const QRect& box) {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) count += qGray(image.pixel(x, y)) > 150;
        return count;
    }
    QRect boxOf(uint32_t id) {
        const auto* node = page().find(id);
        if (!node) return {};
        auto number = [&](std::string_view key) {
            return std::get<int32_t>(node->props.at(std::string(key)).value);
        };
        return {number(PropKey::x), number(PropKey::y), number(PropKey::w), number(PropKey::h)};
    }

private:
    // QGuiApplication keeps referring to argc and argv, which must outlive it. Being declared
    // before app_, these members are destroyed after it.
    int argc_ = 1;
    char name_[16] = "device_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

TEST_F(ScreensaverDrawnTest, ThePhotoArrivesFadedAndShowsTheTimeAtItsCorner) {
    // 0x4208 is 8 of 31 red, 16 of 63 green and 8 of 31 blue, a grey near 65 of 255. That is well
    // under the 150 of inkIn(), so the bare photo does not count as text.
    services.photoService.photos = {photo(kA, 0x4208)};  // dark grey
    link();
    m().startScreensaver();
    ASSERT_TRUE(showsPhotoPage());
    ASSERT_EQ(photoUploads(), 1u);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
    const auto* asset = device->assets().find(2);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->name, "rgb565le:480x320");
    // The corner style darkens from the bottom edge; the top keeps the photo.
    EXPECT_EQ(RGB565::load(&asset->bytes[0]), 0x4208);
    EXPECT_LT(RGB565::load(&asset->bytes[2 * (480 * 319 + 240)]), 0x4208);

    const QImage image = paintPanel(*device);
    const QRect time = boxOf(NodeId::clockTime);
    EXPECT_EQ(pageText(NodeId::clockTime), ScreenBuilder::timeText(services.scheduler.wallNow()));
    // The clock must lie in the bottom-left quarter of the 480 by 320 panel, while a box in the
    // opposite corner, x 280 to 479 and y 0 to 119, must hold no light pixel.
    EXPECT_LT(time.center().x(), 240);
    EXPECT_GT(time.center().y(), 160);
    EXPECT_GT(inkIn(image, time), 20);
    EXPECT_EQ(inkIn(image, QRect(280, 0, 200, 120)), 0);
    EXPECT_LT(qGray(image.pixel(240, 319)), qGray(image.pixel(240, 10)));
}

}  // namespace
}  // namespace tarn
