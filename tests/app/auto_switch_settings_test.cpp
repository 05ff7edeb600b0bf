// The Auto-Switching tab follows the switcher and the profile library,
// whoever changes them.
#include "app/auto_switch_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include "app/device_commands.h"
#include "device/device_manager.h"
#include "device/device_test_fixture.h"
#include "offscreen_app.h"

namespace tarn {
namespace {

class AutoSwitchSettingsTest : public DeviceManagerTest {
protected:
    // The tab goes first because widgets must not outlive the QApplication. Both go here, before
    // the base fixture takes down the manager and services the tab was built on.
    ~AutoSwitchSettingsTest() override {
        tab.reset();
        delete qtApp;
    }

    // Opening is a separate step so that a test can set up profiles before the tab first reads
    // them.
    void open() {
        tab = std::make_unique<AutoSwitchSettings>(manager().profiles(), manager().autoSwitcher());
        tab->show();
    }
    QStringList choices() const {
        QStringList titles;
        for (int i = 0; i < tab->fallbackPicker().count(); ++i)
            titles << tab->fallbackPicker().itemText(i);
        return titles;
    }
    // Qt emits activated only when a user picks an entry, not when code sets the index, so the
    // signal is sent by hand.
    void pick(int index) {
        tab->fallbackPicker().setCurrentIndex(index);
        emit tab->fallbackPicker().activated(index);
    }
    ProfileStore& profiles() { return services.profiles; }

    QApplication* qtApp = startOffscreenApp();
    std::unique_ptr<AutoSwitchSettings> tab;
};

TEST_F(AutoSwitchSettingsTest, PausingFromTheDeviceMenuTurnsTheToggleOffAndDisablesThePicker) {
    const UUID second = profiles().addProfile(false).id;
    // With a fallback chosen, the picker has a profile name to show, and the test can see that
    // pausing disables it without losing the choice.
    profiles().setFallbackProfile(second);
    DeviceCommands menu(manager());
    open();
    QCheckBox& toggle = tab->switchToggle();
    QComboBox& picker = tab->fallbackPicker();
    EXPECT_EQ(toggle.text(), "Switch profiles with the app in front");
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(picker.isEnabled());

    menu.pauseAction().trigger();
    EXPECT_TRUE(manager().autoSwitcher().isPaused());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_EQ(picker.currentText(), "New Profile");

    // The same link in the other direction: clicking the tab's toggle resumes switching and clears
    // the menu's check mark.
    toggle.click();
    EXPECT_FALSE(manager().autoSwitcher().isPaused());
    EXPECT_TRUE(picker.isEnabled());
    EXPECT_FALSE(menu.pauseAction().isChecked());
}

TEST_F(AutoSwitchSettingsTest, ListsEveryProfileByNameAndPicksByIdentifier) {
    const UUID first = profiles().activeProfile().id;
    const UUID twin = profiles().addProfile(false).id;
    const UUID unnamed = profiles().addProfile(false).id;
    profiles().rename(first, "Work");
    profiles().rename(twin, "Work");
    profiles().rename(unnamed, "");
    open();
    // Profiles start at index 2, after the keep entry and an entry without text. So first is 2,
    // twin is 3 and unnamed, shown as "Untitled", is 4.
    EXPECT_EQ(choices(), (QStringList{"Keep the Current Profile", "", "Work", "Work", "Untitled"}));
    EXPECT_EQ(tab->fallbackPicker().currentIndex(), 0);

    pick(3);
    EXPECT_EQ(profiles().fallbackID(), twin);
    // The two "Work" entries look alike. The identifier stored as item data tells them apart.
    EXPECT_EQ(tab->fallbackPicker().itemData(3).toString().toStdString(), twin.uuidString());
    pick(0);
    EXPECT_EQ(profiles().fallbackID(), std::nullopt);

    // Renamed elsewhere, the list follows and keeps the choice.
    pick(4);
    profiles().rename(unnamed, "Games");
    EXPECT_EQ(choices().back(), "Games");
    EXPECT_EQ(tab->fallbackPicker().currentIndex(), 4);
}

TEST_F(AutoSwitchSettingsTest, DeletingTheFallbackShowsKeepTheCurrentProfile) {
    const UUID second = profiles().addProfile(false).id;
    open();
    // With two profiles, the added one sits at index 3, after the two leading entries and the
    // original profile.
    pick(3);
    ASSERT_EQ(profiles().fallbackID(), second);
    profiles().deleteProfile(second);
    EXPECT_EQ(profiles().fallbackID(), std::nullopt);
    EXPECT_EQ(tab->fallbackPicker().currentText(), "Keep the Current Profile");
    // What remains is the keep entry, the entry without text and one profile.
    EXPECT_EQ(choices().size(), 3);
}

}  // namespace
}  // namespace tarn
