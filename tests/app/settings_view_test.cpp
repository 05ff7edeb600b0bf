// The settings window and its General tab, offscreen, over fakes of the
// login items and the updater.
#include "app/settings_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <functional>

#include "app/advanced_settings.h"
#include "app/app_updater.h"
#include "app/general_settings.h"
#include "app/login_item.h"
#include "base/log.h"
#include "base/settings.h"
#include "base/telemetry.h"
#include "cli/command_line_tool_installer.h"
#include "device/build_info.h"
#include "device/device_manager.h"
#include "device/device_test_fixture.h"
#include "macros/profile_auto_switcher.h"
#include "offscreen_app.h"
#include "support/accessibility_checks.h"
#include "support/fake_login_item_service.h"
#include "support/fake_process_runner.h"
#include "support/fake_updater_backend.h"
#include "support/recording_telemetry_client.h"
#include "support/temp_dir.h"
#include "support/window_geometry_checks.h"
#include "views/pane_kit.h"

namespace tarn {

namespace {

// Opens the settings window over fakes of the login items, the updater and the telemetry client,
// then works its controls and compares them with the state behind. open() makes the window on its
// first call and shows the same one afterwards, so a test that wants a new window resets the old
// one first. general() and box() need an opened window. A change from outside is made on a fake or
// on the manager directly, and some reach the window only once the scheduler runs or the
// application is reported active again.
class SettingsViewTest : public DeviceManagerTest {
protected:
    SettingsViewTest() {
        auto backend = std::make_unique<FakeUpdaterBackend>(updaterCalls);
        // The raw pointer is taken before the move, as the updater owns the backend from then on.
        // It stays valid as long as the updater does.
        updaterBackend = backend.get();
        updater = std::make_unique<AppUpdater>(services.scheduler, std::move(backend), false);
    }
    ~SettingsViewTest() override {
        // The window refers to the members below and is made of widgets, so it goes before the
        // QApplication and before any of those members.
        window.reset();
        delete qtApp;
    }

    SettingsView& open(const FileSettings* settingsFile = nullptr) {
        // The settings file counts only when the window is made. With a window already there, the
        // argument is ignored.
        if (!window)
            window = std::make_unique<SettingsView>(SettingsView::Services{
                manager(), manager().profiles(), manager().autoSwitcher(), services.scheduler,
                *updater, loginItems, build, manager().teamsCall(), manager().customScreens(),
                processes, toolInstaller, settingsFile});
        window->open();
        return *window;
    }
    GeneralSettings& general() { return window->general(); }
    // The check box of that text, on whichever tab.
    QCheckBox& box(const QString& text) {
        // Searches all tabs, shown or not, for the exact text.
        for (QCheckBox* box : window->findChildren<QCheckBox*>())
            if (box->text() == text) return *box;
        ADD_FAILURE() << "no box " << text.toStdString();
        // A reference has to be returned even when nothing matched. The failure is recorded by
        // then, and any box will do.
        return *window->findChild<QCheckBox*>();
    }
    // Every text a tab shows in a label.
    static QStringList labelTexts(QWidget& tab) {
        // Hidden labels are included, so finding a text here does not prove that it is visible.
        QStringList texts;
        for (QLabel* label : tab.findChildren<QLabel*>()) texts << label->text();
        return texts;
    }

    QApplication* qtApp = startOffscreenApp();
    ScopedTelemetry telemetry;
    FakeLoginItemService loginItems;
    std::vector<std::string> updaterCalls;
    // Does not own the backend; it lets a test steer what the updater holds.
    FakeUpdaterBackend* updaterBackend = nullptr;
    std::unique_ptr<AppUpdater> updater;
    FakeProcessRunner processes;
    TempDir toolFolder;
    // Takes its path from toolFolder, which therefore has to be declared before it.
    CommandLineToolInstaller toolInstaller{std::nullopt, toolFolder.path()};
    // These values make up the version line: "2.3 (41)", then "Debug" for isDebug, then the
    // commit.
    BuildInfo build{.version = "2.3", .build = "41", .isDebug = true, .commit = "abc123"};
    // Declared last and empty until open(), when everything it refers to exists.
    std::unique_ptr<SettingsView> window;
};

TEST_F(SettingsViewTest, OneWindowOfFourTabsOpensOnGeneralEachTime) {
    SettingsView& first = open();
    QTabWidget& tabs = first.tabs();
    QStringList titles;
    for (int i = 0; i < tabs.count(); ++i) titles << tabs.tabText(i);
    EXPECT_EQ(titles, (QStringList{"General", "Device", "Auto-Switching", "Advanced"}));
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(first.width(), SettingsView::kWidth);
    // Only direct children are asked for, so the tab must hold one widget and that one must be the
    // AdvancedSettings.
    const auto advanced = tabs.widget(3)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(advanced.size(), 1);
    EXPECT_TRUE(dynamic_cast<AdvancedSettings*>(advanced.front()));

    // The height follows the tab shown; the width stays.
    const int generalHeight = first.height();
    tabs.setCurrentIndex(2);
    EXPECT_LT(first.height(), generalHeight);
    EXPECT_EQ(first.width(), SettingsView::kWidth);
    tabs.setCurrentIndex(0);
    // Exactly the first height again: it depends on the tab shown and not on the tabs visited
    // before.
    EXPECT_EQ(first.height(), generalHeight);

    // A screen reader hears which tab is selected.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs.tabBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->childCount(), 4);
    // Reads the states anew at each call, so the same lambda serves before and after the switch. A
    // list, not one name, also catches two tabs marked as selected.
    const auto selected = [bar] {
        QStringList names;
        for (int i = 0; i < bar->childCount(); ++i)
            if (bar->child(i)->state().selected) names << bar->child(i)->text(QAccessible::Name);
        return names;
    };
    EXPECT_EQ(selected(), QStringList{"General"});
    EXPECT_EQ(bar->child(1)->role(), QAccessible::PageTab);
    // The press action switches the tab without a mouse or key event, as assistive software does.
    bar->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(selected(), QStringList{"Device"});

    // Opened again while showing, it is the same window on the same tab.
    tabs.setCurrentIndex(3);
    // open() on a visible window must not go back to General. Only an opening after a close does
    // that, as checked below.
    EXPECT_EQ(&open(), &first);
    EXPECT_EQ(tabs.currentIndex(), 3);
    EXPECT_TRUE(first.isVisible());
    // Closed and opened again, it starts on General.
    first.close();
    open();
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(tabs.currentIndex(), 0);
}

// Every tab whole at the window's height for it; Advanced needs no scrolling.
TEST_F(SettingsViewTest, EachTabShowsWholeAtItsOwnHeight) {
    SettingsView& window = open();
    QTabWidget& tabs = window.tabs();
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setCurrentIndex(i);
        // Handling one resize can post further layout events, so the queue is worked off a few
        // times before anything is measured.
        for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
        expectWindowFits(window, tabs.tabText(i));
    }
    auto* page = tabs.widget(3)->findChild<FormPage*>();
    ASSERT_TRUE(page);
    // A scroll bar whose maximum is 0 has nowhere to go: the whole page fits.
    EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);
}

TEST_F(SettingsViewTest, GeneralShowsItsRowsAndFootersVerbatim) {
    open();
    EXPECT_EQ(general().loginToggle().text(), "Open Tarn at login");
    EXPECT_EQ(general().versionText().text(), "2.3 (41) \u00b7 Debug \u00b7 abc123");
    // The version can be selected with the mouse, so that it can be copied.
    EXPECT_TRUE(general().versionText().textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(general().checkNowButton().text(), "Check Now");
    EXPECT_EQ(general().automaticChecksToggle().text(), "Check for updates automatically");
    EXPECT_EQ(general().reportingToggle().text(), "Send crash reports and usage data");
    EXPECT_EQ(general().openLoginItemsButton().text(), "Open Login Items\u2026");
    // "Waiting to be allowed" is in this list although its row is hidden until an approval is
    // pending.
    const QStringList texts = labelTexts(general());
    for (const char* text : {"Version", "Waiting to be allowed",
                             "The device only works while Tarn is running. Closing the window "
                             "leaves it running in the system tray.",
                             "Tarn asks before installing an update.",
                             "Crashes, freezes and which kinds of keys get used, to find and fix "
                             "bugs. Nothing you enter in Tarn is sent: no key labels or text, no "
                             "screen files, and web addresses only without their query."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

TEST_F(SettingsViewTest, TheClosingFooterSaysWhereTheAppGoesWithAndWithoutATray) {
    open();
    // Set by hand in both directions, so the text does not depend on whether the system running
    // the test has a tray.
    general().setTrayShown(false);
    EXPECT_EQ(general().closingText().text(),
              "The device only works while Tarn is running. Closing the window leaves it running; "
              "open Tarn again to show the window.");
    general().setTrayShown(true);
    EXPECT_EQ(general().closingText().text(),
              "The device only works while Tarn is running. Closing the window leaves it running "
              "in the system tray.");
}

TEST_F(SettingsViewTest, AnUpdaterThatNeverChecksAloneGetsNoAutomaticToggle) {
    // Set before open(), so the window is built on an updater that offers no automatic checks.
    updaterBackend->offersAutomatic = false;
    open();
    EXPECT_FALSE(general().automaticChecksToggle().isVisible());
    EXPECT_TRUE(general().checkNowButton().isVisible());
    // Nor does Tarn ask before an install it does not make.
    const QStringList texts = labelTexts(general());
    EXPECT_TRUE(texts.contains("Updates come from your system's package manager, which installs them."));
    EXPECT_FALSE(texts.contains("Tarn asks before installing an update."));
}

TEST_F(SettingsViewTest, TheLoginToggleShowsApprovalFailureAndOutsideChanges) {
    open();
    QCheckBox& toggle = general().loginToggle();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(general().approvalRow().isVisible());
    EXPECT_FALSE(general().failureText().isVisible());

    // Waiting for approval: the toggle stays on beside the orange row.
    loginItems.wantsApproval = true;
    // The click asks the service for the login item, and the service now answers that the user has
    // to allow it.
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(general().approvalRow().isVisible());
    general().openLoginItemsButton().click();
    EXPECT_EQ(loginItems.calls.back(), "open settings");
    // Approved outside; coming back to the app hides the row.
    loginItems.current = LoginItemService::Status::enabled;
    // The fake gives no notice of its change. The application becoming active is what makes the
    // window read the status again.
    emit qtApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(general().approvalRow().isVisible());

    // A failure shows the system's text and the status the system reports.
    loginItems.failWith = "Cannot remove /x/tarn.desktop: Permission denied";
    // The click asks for removal, which fails. The item is still enabled, so the box has to return
    // to checked instead of keeping the clicked state.
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(general().failureText().isVisible());
    EXPECT_EQ(general().failureText().text(), "Cannot remove /x/tarn.desktop: Permission denied");
    // The next attempt succeeds, and that also clears the old failure text.
    loginItems.failWith.reset();
    toggle.click();
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(general().failureText().isVisible());

    // Switched on outside while the window was closed: showing it reads again.
    loginItems.current = LoginItemService::Status::enabled;
    window->close();
    emit qtApp->applicationStateChanged(Qt::ApplicationActive);
    // A closed window does not follow the application's state: the service says enabled, while the
    // login item still holds what was last read.
    EXPECT_FALSE(general().loginItem().isEnabled());
    open();
    EXPECT_TRUE(toggle.isChecked());
}

TEST_F(SettingsViewTest, CheckNowFollowsTheUpdaterAndTheToggleGoesThroughIt) {
    open();
    QPushButton& checkNow = general().checkNowButton();
    // Nothing reported yet.
    EXPECT_FALSE(checkNow.isEnabled());
    // The updater's first report comes through the scheduler, so the button stays off until
    // pending work has run.
    services.scheduler.runPending();
    EXPECT_TRUE(checkNow.isEnabled());
    checkNow.click();
    EXPECT_EQ(updaterCalls.back(), "check");
    updaterBackend->report(false);
    // Like the first report, this one is seen only after the scheduler has run.
    services.scheduler.runPending();
    EXPECT_FALSE(checkNow.isEnabled());

    QCheckBox& automatic = general().automaticChecksToggle();
    EXPECT_TRUE(automatic.isChecked());
    automatic.click();
    // The click goes to the backend through the updater, and the box then shows the updater's
    // answer.
    EXPECT_EQ(updaterCalls.back(), "auto false");
    EXPECT_FALSE(updater->checksAutomatically());
    EXPECT_FALSE(automatic.isChecked());
}

TEST_F(SettingsViewTest, ReportingIsOnUntilSwitchedOffWhichIsStoredAndKept) {
    open();
    QCheckBox& reporting = general().reportingToggle();
    EXPECT_TRUE(reporting.isChecked());
    reporting.click();
    // Compared with false, not just tested: a setting never stored would have no value and must
    // not pass for one switched off.
    EXPECT_EQ(telemetry.settings().boolean(Telemetry::kEnabledKey).value, false);
    // Switching reporting off also closes the running client, once.
    EXPECT_EQ(telemetry.client().closes(), 1);

    window->close();
    open();
    EXPECT_FALSE(general().reportingToggle().isChecked());
    // A window made anew reads the stored value.
    window.reset();
    open();
    EXPECT_FALSE(general().reportingToggle().isChecked());
}

// A screen reader toggles a box through its accessibility action, which
// clicks nothing: each box acts on its new state all the same.
TEST_F(SettingsViewTest, EveryBoxActsWhenToggledThroughItsAccessibilityAction) {
    open();
    services.scheduler.runPending();
    // Pairs a box with a reading of the setting behind it, so that a box which changes only its
    // own look is found out.
    struct Row {
        const char* text;
        std::function<bool()> setting;
    };
    const Row rows[] = {
        {"Open Tarn at login",
         [&] { return loginItems.current == LoginItemService::Status::enabled; }},
        {"Check for updates automatically", [&] { return updater->checksAutomatically(); }},
        {"Send crash reports and usage data", [] { return Telemetry::isEnabled(); }},
        {"Flip Display", [&] { return manager().isDisplayFlipped(); }},
        {"Switch profiles with the app in front",
         [&] { return !manager().autoSwitcher().isPaused(); }},
    };
    for (const Row& row : rows) {
        QCheckBox& toggle = box(row.text);
        const bool was = row.setting();
        EXPECT_EQ(toggle.isChecked(), was) << row.text;
        // From false this goes to true and back to false, and from true the other way round. Both
        // directions are tried and each setting ends as it began.
        for (const bool expected : {!was, was}) {
            ASSERT_TRUE(toggleThroughAccessibility(toggle)) << row.text;
            EXPECT_EQ(row.setting(), expected) << row.text;
            EXPECT_EQ(toggle.isChecked(), expected) << row.text;
        }
    }
}

// A box set from what it shows writes nothing back.
TEST_F(SettingsViewTest, BoxesFollowChangesFromOutsideWithoutWritingThemBack) {
    open();
    services.scheduler.runPending();
    // Counted before the change because the updater passes its own call on. Exactly one more call
    // is right, and a second would come from the box writing back.
    const size_t updaterCallsBefore = updaterCalls.size();
    updater->setChecksAutomatically(false);
    EXPECT_FALSE(box("Check for updates automatically").isChecked());
    EXPECT_EQ(updaterCalls.size(), updaterCallsBefore + 1);
    EXPECT_FALSE(updater->checksAutomatically());

    loginItems.current = LoginItemService::Status::enabled;
    emit qtApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(box("Open Tarn at login").isChecked());
    // No call at all: the box took on the new status without asking the service to enable
    // anything.
    EXPECT_EQ(loginItems.calls, std::vector<std::string>());

    manager().setDisplayFlipped(true);
    EXPECT_TRUE(box("Flip Display").isChecked());
    // Read again after the box has followed, since a box that wrote back could have turned the
    // setting round.
    EXPECT_TRUE(manager().isDisplayFlipped());
    manager().autoSwitcher().setPaused(true);
    EXPECT_FALSE(box("Switch profiles with the app in front").isChecked());
    EXPECT_TRUE(manager().autoSwitcher().isPaused());
}

TEST_F(SettingsViewTest, EveryControlOnEveryTabHasAnAccessibleName) {
    SettingsView& shown = open();
    services.scheduler.runPending();
    for (int tab = 0; tab < shown.tabs().count(); ++tab) {
        shown.tabs().setCurrentIndex(tab);
        EXPECT_EQ(unnamedControls(shown).join("\n").toStdString(), "") << tab;
        // A tab without controls would have no unnamed ones either. Asking for at least two keeps
        // the check above from passing on nothing.
        EXPECT_GE(reachableControls(shown).size(), 2) << tab;
    }
}

TEST_F(SettingsViewTest, CtrlWAndEscapeCloseTheWindow) {
    // The first key closes the window, so open() in the second round also shows it again.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_W, QKeyCombination(Qt::Key_Escape)}) {
        SettingsView& shown = open();
        QApplication::setActiveWindow(&shown);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
        // With the focus on a box inside a tab, the key goes to that box first and still has to
        // close the window.
        box("Open Tarn at login").setFocus();
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(shown.isVisible()) << QKeySequence(key).toString().toStdString();
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab go through the tabs, round, wherever the
// focus is, a combo box too; a screen reader meets the window as a frame.
TEST_F(SettingsViewTest, CtrlTabGoesThroughTheTabsWhereverTheFocusIs) {
    SettingsView& shown = open();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&shown)->role(), QAccessible::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&shown)->text(QAccessible::Name), "Settings");

    QTabWidget& tabs = shown.tabs();
    tabs.setCurrentIndex(2);
    // A combo box handles keys of its own, which makes it a good place to see that Ctrl+Tab still
    // gets through.
    auto* combo = tabs.currentWidget()->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    combo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), combo);
    QTest::keyClick(combo, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 3);
    // From the last tab, 3, the next one is 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 0);
    box("Open Tarn at login").setFocus();
    // Qt reports Shift+Tab as Key_Backtab, so the way back is sent as that key. From tab 0 it goes
    // round to 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.currentIndex(), 3);
    tabs.setCurrentIndex(2);
    // The same combo box again, now for the way back, from tab 2 to 1.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.currentIndex(), 1);
}

// What is changed here is gone when Tarn quits: the window says so, and why,
// for as long as it is so.
TEST_F(SettingsViewTest, ALineNamesTheSettingsFileWhileChangesAreNotSaved) {
    // Silences the log for the failures provoked below. The returned value is the sink used
    // before, and the last line of the test puts it back.
    auto quiet = setLogSink([](LogLevel, std::string_view, std::string_view) {});
    TempDir dir;
    const auto file = dir.path() / "settings.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // settings read it.
    std::ofstream(file) << "{}";
    FileSettings settings(file);
    SettingsView& view = open(&settings);
    QLabel& line = view.unsavedLine();
    EXPECT_FALSE(line.isVisible());
    // Taken without the line, to compare with the height while it shows and after it has gone.
    const int height = view.height();

    // Mode 0444 lets nobody write. The line appears at the next set(), when the change cannot be
    // saved.
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    settings.set("display.backlight", int64_t{80});
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(line.text(), "Changes are not saved to settings.json: the file is read-only.");
    // The line gives only the file's name, and the tooltip gives the whole path.
    EXPECT_EQ(line.toolTip().toStdString(), file.string());
    EXPECT_GT(view.height(), height) << "the line takes room of its own";
    EXPECT_EQ(accessibleNameOf(line), line.text());

    std::filesystem::permissions(file, std::filesystem::perms(0644));
    // Another change, this time saved, takes the line away and gives its room back.
    settings.set("display.backlight", int64_t{70});
    EXPECT_FALSE(line.isVisible());
    EXPECT_EQ(view.height(), height);

    // A file kept as it was found says so from the start.
    window.reset();
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    FileSettings kept(file);
    // No set() is needed here: the file could not be read at the start, so the line is there as
    // soon as the window opens.
    EXPECT_TRUE(open(&kept).unsavedLine().isVisible());
    EXPECT_EQ(window->unsavedLine().text(),
              "Changes are not saved to settings.json: it could not be read (it is not a "
              "regular file) and is left as it is.");
    setLogSink(quiet);
}

}  // namespace
}  // namespace tarn
