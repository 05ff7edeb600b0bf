// Test Key's Ctrl+T in the key inspector of a device manager linked to the
// emulated device over a pseudo-terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include "device/emulator_link.h"
#include "support/pane_fixture.h"
#include "support/shortcuts_catalog_fixture.h"
#include "support/temp_dir.h"
#include "views/key_inspector.h"

namespace tarn {
namespace {

using Kind = MacroAction::Kind;

// Joins a real inspector to a real device manager whose link ends in the emulated device. A key
// press in the window goes through the inspector and the manager to the device, where the test
// counts the reports that arrive.
class KeyInspectorOnEmulatorTest : public ::testing::Test {
protected:
    ~KeyInspectorOnEmulatorTest() override {
        // The handler uses inspector, which the window owns as its central widget, so it must be
        // cut off before the window is deleted.
        host.disconnect();
        delete window;
    }

    // Reads the key from the store on each call and returns a copy, so a test sees what was saved
    // and not what the inspector shows.
    MacroButton stored(size_t index) {
        const MacroProfile& profile = link.manager->profiles().activeProfile();
        return profile.grids[profile.currentGrid][index];
    }
    void pick(Kind kind) {
        QComboBox& picker = inspector->actionPicker();
        picker.setCurrentIndex(static_cast<int>(kind));
        // Qt emits activated only when a user picks an item, not for setCurrentIndex, so the test
        // emits it itself. The index is the kind's number, so the picker's items must keep the
        // enum's order.
        emit picker.activated(static_cast<int>(kind));
    }
    void pressCtrlT() { QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier); }

    QApplication& app = paneApplication();
    TempDir dir;
    EmulatorLink link;
    ShortcutsCatalogFixture shortcuts;
    QMainWindow* window = nullptr;
    KeyInspector* inspector = nullptr;
    Connection host;
};

TEST_F(KeyInspectorOnEmulatorTest, CtrlTSendsAKeystrokeAndNothingWhileTestKeyIsDisabled) {
    ASSERT_EQ(link.start(dir.path(), {}), "");
    ASSERT_TRUE(link.drain());
    window = new QMainWindow;
    DeviceManager& manager = *link.manager;
    inspector = new KeyInspector(manager.profiles(), manager.keyPresses(), manager.screenshots(),
                                 {manager.fields(), manager.navigator(), manager.customScreens()},
                                 0, stored(0), shortcuts.catalog);
    // Plays the part of the pane: after any change in the store, the inspector gets the stored key
    // again.
    host = link.manager->profiles().onAnyChange.connect([this] { inspector->setButton(stored(0)); });
    window->setCentralWidget(inspector);
    window->show();
    QApplication::setActiveWindow(window);
    // A shortcut works only in the active window, so a key sent earlier could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    pick(Kind::keystroke);
    ASSERT_TRUE(inspector->testKeyButton().isEnabled());
    pressCtrlT();
    ASSERT_TRUE(link.pumpUntil([&] { return link.hidReportCount() == 1; }));
    // The emulator runs the function and hands back a copy, so the comparison doesn't touch its
    // state.
    const auto report = link.emulator->call(
        [](EmulatedDevice& d) { return std::get<HidEmitPayload>(d.hidReports()[0].frame.p); });
    EXPECT_EQ(report, (HidEmitPayload{HidReport::keyboard, 0, {0x04}}));

    // An empty text cannot be tested; had it run, the latching key would be lit.
    pick(Kind::typeText);
    inspector->latchingSwitch().click();
    ASSERT_TRUE(stored(0).isToggle);
    ASSERT_FALSE(inspector->testKeyButton().isEnabled());
    pressCtrlT();
    ASSERT_TRUE(link.drain());
    // Still the one report from the keystroke. Draining the link first gives a wrongly sent report
    // time to arrive and be counted.
    EXPECT_EQ(link.hidReportCount(), 1u);
    EXPECT_FALSE(stored(0).isActive);
}

}  // namespace
}  // namespace tarn
