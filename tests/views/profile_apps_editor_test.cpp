// The profile apps button and its popup over a real device manager, offscreen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "platform/running_apps.h"
#include "support/accessibility_checks.h"
#include "support/fake_app_chooser.h"
#include "support/pane_fixture.h"
#include "support/window_geometry_checks.h"
#include "views/profile_apps_button.h"
#include "views/profile_apps_popover.h"

namespace tarn {
namespace {

// Stands for the desktop's running apps: a test fills apps, and the menu meets the new list the
// next time its items are built.
class ListedApps : public RunningApps {
public:
    std::vector<RunningApplication> runningApplications() override { return apps; }
    std::vector<RunningApplication> apps;
};

// Runs `during` while the panel is open, then answers.
class SwitchingChooser : public FakeAppChooser {
public:
    std::vector<ChosenApp> choose(const std::string& message, bool allowsMultiple) override {
        // Runs before the base class records the request and gives the answer. The test for empty
        // is needed because calling an empty std::function throws.
        if (during) during();
        return FakeAppChooser::choose(message, allowsMultiple);
    }
    std::function<void()> during;
};

class ProfileAppsEditorTest : public ::testing::Test {
protected:
    // Leaves Home active, with the popup open over it: addProfile() among the members makes the
    // new profile the active one, and setPresented(true) opens the popup.
    ProfileAppsEditorTest() {
        paneApplication();
        store().rename(work, "Work");
        store().rename(home, "Home");
        button = std::make_unique<ProfileAppsButton>(
            fixture.profiles(), fixture.manager().autoSwitcher(), running, chooser);
        button->setPresented(true);
    }
    ProfileStore& store() { return fixture.profiles(); }
    // Dereferences a pointer that is null while the popup is closed, so the button has to be
    // presented.
    ProfileAppsPopover& popover() { return *button->popover(); }
    // The items are made as the menu opens, so the menu is opened and hidden again for each
    // reading. A separator comes back as "--".
    QStringList menuTitles() {
        QMenu& menu = popover().addAppMenu();
        menu.popup(QPoint(0, 0));  // builds the items
        QStringList titles;
        for (QAction* action : menu.actions())
            titles << (action->isSeparator() ? QStringLiteral("--") : action->text());
        menu.hide();
        return titles;
    }
    // Opens the menu afresh through menuTitles() and looks for the exact text, a doubled ampersand
    // included. Gives null when there is no such item.
    QAction* menuItem(const QString& title) {
        menuTitles();
        for (QAction* action : popover().addAppMenu().actions())
            if (action->text() == title) return action;
        return nullptr;
    }

    PaneFixture fixture;
    ListedApps running;
    SwitchingChooser chooser;
    // Members are set up in this order: the ID of the first profile has to be read before
    // addProfile() makes another one active.
    UUID work = store().activeID();
    UUID home = store().addProfile(false).id;
    // Declared last, so it is destroyed first: the button was given the store, the running apps
    // and the chooser above.
    std::unique_ptr<ProfileAppsButton> button;
};

// A screen reader meets the popup by its title, with the keyboard on its
// first control.
TEST_F(ProfileAppsEditorTest, OpensNamedWithTheKeyboardOnItsFirstControl) {
    ASSERT_NE(button->popover(), nullptr);
    ASSERT_TRUE(popover().isVisible());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&popover());
    EXPECT_EQ(read->text(QAccessible::Name), "Auto-Switch");
    EXPECT_EQ(QApplication::focusWidget(), &popover().addAppButton());

    store().linkApp({"org.example.Mail", "Mail"}, home);
    // The first control is picked as the popup opens, so it is closed and opened again to meet the
    // new remove button.
    button->setPresented(false);
    button->setPresented(true);
    ASSERT_TRUE(popover().isVisible());
    ASSERT_EQ(popover().removeButtons().size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), popover().removeButtons().front());
    // Tab goes on in the order they show.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &popover().addAppButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &popover().fallbackToggle());
}

TEST_F(ProfileAppsEditorTest, FollowsTheStoreAndTogglesTheFallback) {
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_EQ(button->text(), "No Apps");
    EXPECT_EQ(button->toolTip(), "Choose the apps that switch Tarn to this profile");
    EXPECT_EQ(popover().headerText().text(),
              "Tarn shows \u201CHome\u201D while one of these apps is in front.");
    EXPECT_FALSE(popover().emptyText().isHidden());
    EXPECT_EQ(popover().width(), 320);

    // No refresh is called here or below: the button and the popup have to follow the store by
    // themselves.
    store().linkApp({"org.example.Mail", "Mail"}, home);
    store().linkApp({"org.example.Notes", "Notes"}, home);
    EXPECT_EQ(button->text(), "Mail + 1");
    EXPECT_TRUE(popover().emptyText().isHidden());
    ASSERT_EQ(popover().removeButtons().size(), 2u);
    EXPECT_EQ(popover().removeButtons()[1]->toolTip(),
              "Stop switching to this profile for Notes");
    EXPECT_EQ(popover().removeButtons()[1]->accessibleName(), "Remove Notes");

    // Another profile is the fallback; turning the toggle on takes it over.
    store().setFallbackProfile(work);
    // The box tells whether the active profile, Home, is the fallback, not whether there is one.
    EXPECT_FALSE(popover().fallbackToggle().isChecked());
    EXPECT_EQ(popover().fallbackNoteText().text(),
              "\u201CWork\u201D is the fallback now; turning this on replaces it.");
    popover().fallbackToggle().click();
    EXPECT_EQ(store().fallbackID(), home);
    EXPECT_EQ(button->text(), "Mail + 1 + Others");
    EXPECT_EQ(popover().fallbackNoteText().text(),
              "Without a fallback, an app no profile is linked to leaves the current profile up.");
    popover().fallbackToggle().click();
    EXPECT_EQ(store().fallbackID(), std::nullopt);
    EXPECT_FALSE(popover().fallbackToggle().isChecked());

    // A remove button unlinks from the active profile; the popup stays open.
    popover().removeButtons()[0]->click();
    // The row holding the clicked button goes by a deferred delete, since it cannot be destroyed
    // inside its own click. No event loop runs here, so the test carries the delete out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(store().activeProfile().linkedApps,
              (std::vector<AppTarget>{{"org.example.Notes", "Notes"}}));
    EXPECT_EQ(popover().removeButtons().size(), 1u);
    EXPECT_TRUE(button->isPresented());

    // A profile switch shows the other profile's links at once.
    store().select(work);
    EXPECT_EQ(button->text(), "No Apps");
    EXPECT_FALSE(popover().emptyText().isHidden());
}

// A screen reader toggles the box through its accessibility action, which
// clicks nothing; another profile made the fallback outside unchecks the box
// and is kept, not cleared by the box's own change.
TEST_F(ProfileAppsEditorTest, TheFallbackActsThroughAccessibilityAndFollowsWithoutEchoing) {
    ASSERT_TRUE(toggleThroughAccessibility(popover().fallbackToggle()));
    EXPECT_EQ(store().fallbackID(), home);
    store().setFallbackProfile(work);
    EXPECT_FALSE(popover().fallbackToggle().isChecked());
    // Unchecking the box to follow the store is itself a change of state. Were it taken for the
    // user's, it would clear the fallback and Work would be lost.
    EXPECT_EQ(store().fallbackID(), work);
    ASSERT_TRUE(toggleThroughAccessibility(popover().fallbackToggle()));
    EXPECT_EQ(store().fallbackID(), home);
    ASSERT_TRUE(toggleThroughAccessibility(popover().fallbackToggle()));
    EXPECT_EQ(store().fallbackID(), std::nullopt);
}

// The profile bar sits at the bottom of the window: in a maximised window the
// popup opens above its button, and grows upwards as apps are linked.
TEST_F(ProfileAppsEditorTest, OpensAboveTheBarAtTheScreensBottomAndGrows) {
    QWidget window;
    // A second button over the same store, next to the fixture's. Home has no apps at this point,
    // so the popup starts at its smallest.
    auto* bar = new ProfileAppsButton(fixture.profiles(), fixture.manager().autoSwitcher(), running,
                                      chooser, &window);
    window.showMaximized();
    QApplication::processEvents();
    // Placed after the window has its maximised size: 8 points from the right and on the last
    // rows, which leaves no room below.
    bar->move(window.width() - bar->width() - 8, window.height() - bar->height());
    bar->setPresented(true);
    QApplication::processEvents();
    ProfileAppsPopover& shown = *bar->popover();
    const QRect available = shown.screen()->availableGeometry();
    const int barTop = bar->mapToGlobal(QPoint(0, 0)).y();
    ASSERT_TRUE(shown.isVisible());
    EXPECT_TRUE(available.contains(shown.frameGeometry())) << shown.frameGeometry().y();
    EXPECT_LE(shown.frameGeometry().bottom(), barTop);
    expectWindowFits(shown, "no apps");

    const int empty = shown.height();
    for (const char* name : {"Mail", "Notes", "Calendar", "Music", "Terminal"})
        store().linkApp({std::string("org.example.") + name, name}, store().activeID());
    QApplication::processEvents();
    // Taller, with the bottom still held above the bar by the check below, means it grew upwards.
    EXPECT_GT(shown.height(), empty);
    EXPECT_TRUE(available.contains(shown.frameGeometry()));
    EXPECT_LE(shown.frameGeometry().bottom(), barTop);
    expectWindowFits(shown, "five apps");
}

TEST_F(ProfileAppsEditorTest, AddAppOffersRunningAppsAndMovesThem) {
    EXPECT_EQ(menuTitles(), QStringList{"Choose\u2026"});

    store().linkApp({"org.example.Mail", "Mail"}, work);
    // Given as Mail, Notes, AT&T and offered as AT&T, Mail, Notes: the menu sorts by name.
    running.apps = {{"org.example.Mail", "Mail", true}, {"org.example.Notes", "Notes", true},
                    {"com.example.att", "AT&T", true}};
    // The ampersand is doubled so that it shows rather than marks a mnemonic.
    EXPECT_EQ(menuTitles(), (QStringList{"AT&&T", "Mail (moves from \u201CWork\u201D)", "Notes",
                                         "--", "Choose\u2026"}));
    QAction* mail = menuItem("Mail (moves from \u201CWork\u201D)");
    ASSERT_NE(mail, nullptr);
    mail->trigger();
    // An app is linked to one profile at a time: linking Mail to Home took it from Work. Having it
    // already, Home is not offered it again in the menu below.
    EXPECT_EQ(store().activeProfile().linkedApps,
              (std::vector<AppTarget>{{"org.example.Mail", "Mail"}}));
    EXPECT_EQ(store().linkedProfile("org.example.Mail")->id, home);
    EXPECT_EQ(menuTitles(), (QStringList{"AT&&T", "Notes", "--", "Choose\u2026"}));
    EXPECT_TRUE(button->isPresented());
    menuItem("AT&&T")->trigger();
    EXPECT_EQ(button->text(), "Mail + 1");
    store().unlinkApp("org.example.Mail", home);
    EXPECT_EQ(button->text(), "AT&&T");
}

TEST_F(ProfileAppsEditorTest, ChooserLinksToTheProfileActiveWhenItOpened) {
    // The entry with no ID stands for an app that cannot be linked; it has to be dropped without
    // losing Notes after it.
    chooser.answer = {{"org.example.Mail", "Mail"}, {"", "Broken"}, {"org.example.Notes", "Notes"}};
    // Work becomes active while the panel is open. The links still belong to Home, so the target
    // has to be fixed when the panel opens, not read when it answers.
    chooser.during = [this] { store().select(work); };
    QAction* choose = menuItem("Choose\u2026");
    ASSERT_NE(choose, nullptr);
    choose->trigger();
    EXPECT_TRUE(chooser.requests.empty());  // not under the menu
    // Triggering the item queues the chooser; this runs what was queued.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].message,
              "Choose the apps that switch Tarn to \u201CHome\u201D.");
    EXPECT_TRUE(chooser.requests[0].allowsMultiple);
    EXPECT_TRUE(store().activeProfile().linkedApps.empty());  // Work, active now
    store().select(home);
    EXPECT_EQ(store().activeProfile().linkedApps,
              (std::vector<AppTarget>{{"org.example.Mail", "Mail"}, {"org.example.Notes", "Notes"}}));
}

// Stands for the file panel: it closes the popup as a modal window opening
// does, and runs its own event loop, in which the popup goes.
class PanelChooser : public FakeAppChooser {
public:
    std::vector<ChosenApp> choose(const std::string& message, bool allowsMultiple) override {
        // The close leads to a deferred delete of the popup, and the timer carries it out inside
        // panel.exec(). The popup is thus gone before choose() returns, so the caller must not
        // touch it, or what it owns, afterwards.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QDialog panel;
        QTimer::singleShot(0, &panel, [&panel] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            panel.accept();
        });
        panel.exec();
        return FakeAppChooser::choose(message, allowsMultiple);
    }
};

TEST(ProfileAppsChooserTest, ThePanelOpensFromTheMenuAsAUserClicksAndThePopupGoes) {
    paneApplication();
    PaneFixture fixture;
    ListedApps running;
    PanelChooser chooser;
    chooser.answer = {{"org.example.Mail", "Mail"}};
    ProfileAppsButton button(fixture.profiles(), fixture.manager().autoSwitcher(), running,
                             chooser);
    button.show();
    button.setPresented(true);
    // Both references end with the popup; past the wait below they must not be used.
    QToolButton& addApp = button.popover()->addAppButton();
    QMenu& menu = button.popover()->addAppMenu();
    // The menu runs its own loop while it is open: its item is clicked from
    // there, once the menu shows.
    std::function<void()> clickChoose = [&] {
        // Looks again every 10 ms until the menu shows. The menu is the timers' context, so a
        // pending one goes with it.
        if (!menu.isVisible()) {
            QTimer::singleShot(10, &menu, clickChoose);
            return;
        }
        for (QAction* action : menu.actions())
            if (action->text() == "Choose\u2026")
                QTest::mouseClick(&menu, Qt::LeftButton, {},
                                  menu.actionGeometry(action).center());
    };
    // Queued before the click, which does not return while the menu's loop runs.
    QTimer::singleShot(0, &menu, clickChoose);
    QTest::mouseClick(&addApp, Qt::LeftButton);
    // Waits for both: the request shows that the panel was asked, the null popover that the popup
    // is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chooser.requests.empty() && !button.popover(); },
                                10000));
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_FALSE(button.isPresented());
    EXPECT_EQ(button.popover(), nullptr);
    // The link is made although the popup that started it is gone.
    EXPECT_EQ(fixture.profiles().activeProfile().linkedApps,
              (std::vector<AppTarget>{{"org.example.Mail", "Mail"}}));
}

TEST_F(ProfileAppsEditorTest, PausedRowShowsUntilResumed) {
    ProfileAutoSwitcher& switcher = fixture.manager().autoSwitcher();
    EXPECT_TRUE(popover().pausedRow().isHidden());
    // Paused from outside the popup, on the switcher it shares with the button; the row has to
    // appear without a refresh.
    switcher.setPaused(true);
    EXPECT_FALSE(popover().pausedRow().isHidden());
    popover().resumeButton().click();
    EXPECT_FALSE(switcher.isPaused());
    EXPECT_TRUE(popover().pausedRow().isHidden());
    EXPECT_TRUE(button->isPresented());
}

}  // namespace
}  // namespace tarn
