// The Device tab of a manager linked to the emulated device, in virtual time.
#include "app/device_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include "app/firmware_section.h"
#include "device/device_manager.h"
#include "device/emulator_link_fixture.h"
#include "offscreen_app.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Drives the Device tab through its own widgets while a manager talks to the emulated device.
// Tests move the slider or click, advance the shared scheduler by hand, then compare the manager,
// the settings or the frames the device received with what they expect. The tab is built by
// open(), so a test first sets up the link, level and firmware it should start from.
class DeviceSettingsTest : public EmulatorLinkTest {
protected:
    // Pins the default locale, so expected texts such as "40%" don't depend on the machine running
    // the tests.
    DeviceSettingsTest() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Widgets must go before the QApplication. Members are destroyed only after this body, so
    // without the reset the tab would outlive the application deleted here.
    ~DeviceSettingsTest() override {
        tab.reset();
        delete qtApp;
    }

    void open() {
        tab = std::make_unique<DeviceSettings>(manager(), services.scheduler);
        tab->show();
    }
    // Holds each backlight level received since the link began, so tests compare against an
    // earlier snapshot rather than expecting an empty list.
    std::vector<int> backlightFrames() const {
        std::vector<int> levels;
        for (const Frame& frame : device->received(MessageType::backlight))
            levels.push_back(frame.get<BacklightPayload>()->level);
        return levels;
    }
    void advance(Duration d) { services.scheduler.advance(d); }

    QApplication* qtApp = startOffscreenApp();
    std::unique_ptr<DeviceSettings> tab;
};

TEST_F(DeviceSettingsTest, ADragReachesTheDeviceOnceWithItsLastLevelAfterItRests) {
    link();
    manager().setBacklightLevel(100);
    open();
    // Lets frames from linking and from setting 100 arrive before the snapshot is taken.
    advance(1s);
    const std::vector<int> before = backlightFrames();

    QSlider& slider = tab->brightnessSlider();
    for (int level = 100; level >= 20; level -= 5) {
        slider.setValue(level);
        // Each pause is shorter than the 120 ms a level has to rest, so the next move starts the
        // wait again.
        advance(110ms);
    }
    EXPECT_EQ(tab->brightnessText().text(), "20%");
    EXPECT_EQ(backlightFrames(), before);
    // 110 ms have already passed since the slider reached 20; this makes 119, still one short.
    advance(9ms);
    EXPECT_EQ(backlightFrames(), before);
    advance(1ms);
    std::vector<int> after = before;
    after.push_back(20);
    EXPECT_EQ(backlightFrames(), after);
    EXPECT_EQ(manager().backlightLevel(), 20);

    // Back to the level already set, nothing more goes out.
    slider.setValue(35);
    slider.setValue(20);
    advance(1s);
    EXPECT_EQ(backlightFrames(), after);
}

TEST_F(DeviceSettingsTest, OpeningShowsTheStoredLevelAndSendsNothing) {
    link();
    manager().setBacklightLevel(40);
    advance(1s);
    const std::vector<int> before = backlightFrames();
    open();
    EXPECT_EQ(tab->brightnessSlider().value(), 40);
    EXPECT_EQ(tab->brightnessText().text(), "40%");
    advance(1s);
    EXPECT_EQ(backlightFrames(), before);
}

TEST_F(DeviceSettingsTest, ALevelSetWhileDisconnectedIsStored) {
    link();
    open();
    port_->hangUp("unplugged");
    // The manager learns of the hang-up through the scheduler, so pending work has to run before
    // its state is checked.
    services.scheduler.runPending();
    ASSERT_FALSE(manager().state().isConnected());
    tab->brightnessSlider().setValue(30);
    advance(200ms);
    EXPECT_EQ(manager().backlightLevel(), 30);
    EXPECT_EQ(services.settings.integer("display.backlight").value, 30);
}

TEST_F(DeviceSettingsTest, ClosingTheTabDropsALevelThatHasNotRested) {
    link();
    manager().setBacklightLevel(100);
    open();
    tab->brightnessSlider().setValue(60);
    // No time has passed since the move to 60, so that level is still waiting when the tab hides.
    tab->hide();
    advance(1s);
    EXPECT_EQ(manager().backlightLevel(), 100);
}

TEST_F(DeviceSettingsTest, FlipDisplayFollowsTheManagerAndSetsIt) {
    link();
    open();
    QCheckBox& flip = tab->flipDisplay();
    EXPECT_EQ(flip.text(), "Flip Display");
    EXPECT_FALSE(flip.isChecked());
    flip.click();
    EXPECT_TRUE(manager().isDisplayFlipped());
    // The other direction: a change made in the manager has to reach the checkbox without a click.
    manager().setDisplayFlipped(false);
    EXPECT_FALSE(flip.isChecked());
}

TEST_F(DeviceSettingsTest, TheUpdateButtonStartsTheUpdateAndGoesAway) {
    services.bundledFirmware = testFirmware(4000, "1.2.0");
    link(withFirmware("0.6.1"));
    open();
    QPushButton& button = tab->updateButton();
    ASSERT_TRUE(button.isVisible());
    EXPECT_EQ(button.text(), "Update to 1.2.0");
    button.click();
    EXPECT_TRUE(manager().firmware().isUpdating());
    EXPECT_FALSE(button.isVisible());
    EXPECT_EQ(tab->firmwareContent().status, FirmwareSectionContent::Status::progress);
    // Searched by type among all descendants.
    auto* bar = tab->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
}

TEST(BrightnessPercentText, FollowsTheLocale) {
    struct Case {
        QLocale locale;
        const char16_t* text;
    };
    // German puts a no-break space before the sign, and Turkish puts the sign first.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), u"55%"},
        {QLocale(QLocale::German, QLocale::Germany), u"55\u00a0%"},
        {QLocale(QLocale::Turkish, QLocale::Turkey), u"%55"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brightnessPercentText(55, c.locale), QString::fromUtf16(c.text))
            << c.locale.name().toStdString();
}

}  // namespace
}  // namespace tarn
