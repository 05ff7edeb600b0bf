// The main window over a real device manager on fakes, drawn offscreen.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include "app/settings_opener.h"
#include "app/toolbar_screen_picker.h"
#include "base/files.h"
#include "base/launch_arguments.h"
#include "base/undo_manager.h"
#include "offscreen_app.h"
#include "support/fake_device_services.h"
#include "views/custom_screen_files_form.h"
#include "views/custom_screens_view.h"
#include "views/inspector_toggle.h"
#include "views/key_canvas.h"
#include "views/macros_view.h"
#include "views/screen_editor_view.h"

namespace tarn {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // The window refers to the manager and its widgets need the application, so they go in this
    // order. Left to the members' own destruction, the window would go after the application was
    // deleted.
    ~MainWindowTest() override {
        window.reset();
        manager.reset();
        delete qtApp;
    }

    // A null editScreen stands for a launch without that argument. Tests that need a stored
    // selection or other prepared services set them before this call, and a second call would
    // replace the window.
    MainWindow& makeWindow(const LaunchArgument* editScreen = nullptr) {
        window = std::make_unique<MainWindow>(*manager, editScreen ? *editScreen : noEditScreen);
        return *window;
    }
    // The raw stored string, or nullopt when nothing has been written, which lets tests tell a
    // default selection from a saved one.
    std::optional<std::string> stored() {
        return services.settings.string(SidebarSelection::key).value;
    }
    // The rows of the sidebar as "header:" or "row" texts, top to bottom.
    std::vector<std::string> sidebarLines() {
        std::vector<std::string> lines;
        QListWidget& list = window->sidebar();
        for (int i = 0; i < list.count(); ++i) {
            QListWidgetItem* item = list.item(i);
            // Section headers sit in the same list as the rows and differ by lacking the
            // selectable flag.
            const bool selectable = item->flags() & Qt::ItemIsSelectable;
            lines.push_back((selectable ? "" : "# ") + item->text().toStdString());
        }
        return lines;
    }
    std::string selectedRow() {
        // Gives an empty string unless exactly one row is selected.
        auto selected = window->sidebar().selectedItems();
        return selected.size() == 1 ? selected.front()->text().toStdString() : "";
    }
    void clickRow(const QString& title) {
        QListWidget& list = window->sidebar();
        // The title must exist in the sidebar, as front() on an empty result is undefined. The
        // click goes to the viewport because visualItemRect gives its position in viewport
        // coordinates.
        QListWidgetItem* item = list.findItems(title, Qt::MatchExactly).front();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
    }

    QApplication* qtApp = startOffscreenApp();
    FakeDeviceServices services;
    // Built from services, so it has to be declared after them.
    std::unique_ptr<DeviceManager> manager =
        std::make_unique<DeviceManager>(services.make(), false);
    const LaunchArgument noEditScreen{"editScreen", LaunchArguments()};
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, SixRowsInTwoSectionsAndTheWindowSizes) {
    MainWindow& w = makeWindow();
    EXPECT_EQ(sidebarLines(), (std::vector<std::string>{"# Screens", "Macros", "Stocks",
                                                        "Now Playing", "Custom Screens",
                                                        "Screensaver", "# Device", "Diagnostics"}));
    EXPECT_EQ(w.windowTitle(), "Tarn");
    EXPECT_EQ(w.size(), QSize(1080, 640));
    EXPECT_EQ(w.splitView().minimumSize(), QSize(1020, 560));
    EXPECT_EQ(w.sidebarColumn().minimumWidth(), 170);
    EXPECT_EQ(w.sidebarColumn().maximumWidth(), 260);
    EXPECT_EQ(w.settingsLink().text(), "Settings");

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_GE(w.sidebarColumn().width(), 170);
    EXPECT_LE(w.sidebarColumn().width(), 260);
    // Dragging the divider keeps the column within its bounds.
    w.splitView().setSizes({600, 480});
    // The 600 asked for is cut to the maximum of 260, and the 50 below is raised to the minimum of
    // 170.
    EXPECT_EQ(w.sidebarColumn().width(), 260);
    w.splitView().setSizes({50, 1030});
    EXPECT_EQ(w.sidebarColumn().width(), 170);

    // A click on a section header selects nothing.
    clickRow("Device");
    EXPECT_EQ(selectedRow(), "Macros");
    // Macros is shown here as the default, and nothing has been written to settings yet.
    EXPECT_EQ(stored(), std::nullopt);

    int opened = 0;
    setSettingsOpener([&] { ++opened; });
    QTest::mouseClick(&w.settingsLink(), Qt::LeftButton);
    // The opener outlives the window and captures a local by reference, so it is cleared before
    // the test returns. A later call would otherwise write to a variable that no longer exists.
    setSettingsOpener({});
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, AnUnknownStoredSelectionShowsMacrosAndStaysUntilARowIsPicked) {
    services.settings.set(SidebarSelection::key, "settings");
    MainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(selectedRow(), "Macros");
    EXPECT_EQ(&w.currentPane(), &w.pane(SidebarItem::macros));
    EXPECT_EQ(w.paneTitle(), "Macros");
    // Falling back to Macros is for display only and does not overwrite the unknown value.
    EXPECT_EQ(stored(), "settings");

    clickRow("Now Playing");
    EXPECT_EQ(stored(), "nowPlaying");
    EXPECT_EQ(&w.currentPane(), &w.pane(SidebarItem::nowPlaying));
    EXPECT_EQ(w.paneTitle(), "Now Playing");

    // A cleared selection stores macros and shows it.
    w.sidebar().clearSelection();
    EXPECT_EQ(stored(), "macros");
    EXPECT_EQ(selectedRow(), "Macros");
    EXPECT_EQ(&w.currentPane(), &w.pane(SidebarItem::macros));
}

TEST_F(MainWindowTest, AnEditScreenValueOpensCustomScreensEachTimeTheWindowShows) {
    services.settings.set(SidebarSelection::key, "stocks");
    // The argument is looked up by its name without the dash, while the command line carries
    // "-editScreen" followed by the value.
    const LaunchArgument editScreen(
        "editScreen", LaunchArguments(std::vector<std::string>{"-editScreen", "system"}));
    MainWindow& w = makeWindow(&editScreen);
    // Building the window leaves the stored selection alone. The switch to Custom Screens comes
    // with showing it.
    EXPECT_EQ(stored(), "stocks");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(stored(), "customScreens");
    EXPECT_EQ(selectedRow(), "Custom Screens");
    // The pane opens the named screen in the editor, which titles the window.
    EXPECT_EQ(w.paneTitle(), "system.json");

    clickRow("Stocks");
    EXPECT_EQ(stored(), "stocks");
    // Hiding and showing the same window switches again, so the argument is not used up by the
    // first show.
    w.hide();
    w.show();
    EXPECT_EQ(stored(), "customScreens");
}

TEST_F(MainWindowTest, WithoutAnEditScreenValueShowingKeepsTheSelection) {
    services.settings.set(SidebarSelection::key, "stocks");
    MainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(stored(), "stocks");
    EXPECT_EQ(w.paneTitle(), "Stocks");
}

TEST_F(MainWindowTest, TheMacrosEntryShowsTheMacrosPaneRecordingInTheWindowsHistory) {
    // Starts the profiles with no undo manager, so the match checked below can only come from the
    // window having set its own.
    services.profiles.setUndoManager({});
    MainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    clickRow("Macros");
    auto* macros = dynamic_cast<MacrosView*>(&w.currentPane());
    ASSERT_NE(macros, nullptr);
    EXPECT_TRUE(macros->canvas().isVisible());
    EXPECT_EQ(services.profiles.undoManager(), w.undoManager());
    // The step is recorded in the shared history, whose action name the window's undo action puts
    // after "Undo".
    macros->addGridButton().click();
    EXPECT_EQ(w.undoAction().text(), "Undo Add Grid");
}

TEST_F(MainWindowTest, CtrlAltIFlipsTheMacrosInspector) {
    MainWindow& w = makeWindow();
    w.show();
    w.activateWindow();
    // Shortcuts are delivered to the active window only, so being exposed is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto& macros = static_cast<MacrosView&>(w.pane(SidebarItem::macros));
    InspectorToggle& toggle = macros.inspectorToggle();
    ASSERT_TRUE(w.toolbar().actions().contains(&toggle));
    EXPECT_EQ(toggle.text(), "Hide Inspector");
    EXPECT_EQ(toggle.toolTip(), "Hide the inspector (Ctrl+Alt+I)");
    EXPECT_TRUE(macros.inspector().isVisible());

    struct Step {
        bool shown;
        const char* label;
        const char* help;
    };
    // The inspector starts visible, so three presses give hidden, shown and hidden. The label and
    // tooltip name what the next press will do, not the present state.
    const Step steps[] = {
        {false, "Show Inspector", "Show the inspector (Ctrl+Alt+I)"},
        {true, "Hide Inspector", "Hide the inspector (Ctrl+Alt+I)"},
        {false, "Show Inspector", "Show the inspector (Ctrl+Alt+I)"},
    };
    for (const auto& step : steps) {
        QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(services.settings.boolean(MacrosView::inspectorShownKey).value, step.shown);
        EXPECT_EQ(macros.inspector().isVisible(), step.shown);
        EXPECT_EQ(toggle.text(), step.label);
        EXPECT_EQ(toggle.toolTip(), step.help);
    }

    // The toggle belongs to the Macros pane's toolbar only.
    clickRow("Stocks");
    EXPECT_FALSE(w.toolbar().actions().contains(&toggle));
    QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    // The last step above stored false. If the shortcut still worked from the Stocks pane, this
    // press would have turned it to true.
    EXPECT_EQ(services.settings.boolean(MacrosView::inspectorShownKey).value, false);
}

TEST_F(MainWindowTest, TheEditMenuNamesStepsAndCtrlZInALineEditUndoesThem) {
    MainWindow& w = makeWindow();
    // Parented to the Macros pane so that it lies inside the window, gets its shortcuts and is
    // deleted with the pane.
    auto* field = new QLineEdit(&w.pane(SidebarItem::macros));
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.undoAction().text(), "Undo");
    EXPECT_FALSE(w.undoAction().isEnabled());

    UndoManager& undo = *w.undoManager();
    int value = 0;
    // Each call registers its own inverse, so an undo, which runs set(old), registers the redo in
    // the same way. From 0, set(5) records set(0), and undoing that records set(5). It is a
    // std::function so that the lambda can call itself by reference, while old is copied because
    // it has to outlast the call.
    std::function<void(int)> set = [&](int next) {
        const int old = value;
        value = next;
        undo.registerUndo(&value, [&, old] { set(old); });
        undo.setActionName("Change Size");
    };
    set(5);
    EXPECT_EQ(w.undoAction().text(), "Undo Change Size");
    EXPECT_TRUE(w.undoAction().isEnabled());

    field->setFocus();
    QTest::keyClicks(field, "ab");
    // The field has typed text that it could undo itself. The key must go to the window's history
    // instead, so value returns from 5 to 0 and "ab" stays.
    QTest::keySequence(field, QKeySequence::Undo);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(w.redoAction().text(), "Redo Change Size");
    QTest::keySequence(field, QKeySequence::Redo);
    EXPECT_EQ(value, 5);
}

TEST_F(MainWindowTest, TheEditorsToolbarItemsGoWithItAndAnotherPaneLeavesIt) {
    const std::filesystem::path folder = services.customScreens.folder();
    std::filesystem::create_directories(folder);
    // Both files are written before the reload that makes the store read its folder, and the
    // window is made after that.
    for (const char* name : {"a.json", "b.json"})
        ASSERT_TRUE(files::writeAtomically(folder / name, R"({"grid": {"cols": 2, "rows": 2},
              "widgets": [{"type": "card", "at": [0, 0], "caption": "Up", "value": "1"}]})"));
    services.customScreens.reload();
    MainWindow& w = makeWindow();
    w.show();
    clickRow("Custom Screens");
    CustomScreensView& screens = w.customScreens();
    // Kept as the toolbar of the list, which must come back in the same order once the editor is
    // gone.
    const QList<QAction*> listItems = w.toolbar().actions();

    screens.push(folder / "a.json");
    QAction* firstItem = &screens.editor()->editAsTextAction();
    EXPECT_TRUE(w.toolbar().actions().contains(firstItem));
    // A second file replaces the first, whose items leave the toolbar as it goes.
    screens.push(folder / "b.json");
    EXPECT_EQ(w.paneTitle(), "b.json");
    // The editor is fetched again because the second push made a new one. A count of 1 shows that
    // its action was added once and not doubled.
    EXPECT_EQ(w.toolbar().actions().count(&screens.editor()->editAsTextAction()), 1);
    // Only the form's own actions give way to the editor's, so any other items of the toolbar
    // stay.
    EXPECT_EQ(w.toolbar().actions().size(), listItems.size() -
                                                screens.form().toolbarActions().size() +
                                                screens.editor()->actions().size());
    screens.backAction().trigger();
    EXPECT_EQ(screens.editor(), nullptr);
    EXPECT_EQ(w.paneTitle(), "Custom Screens");
    EXPECT_EQ(w.toolbar().actions(), listItems);

    // Another pane leaves the editor: Custom Screens comes back as its list.
    screens.push(folder / "a.json");
    clickRow("Stocks");
    EXPECT_EQ(screens.editor(), nullptr);
    EXPECT_EQ(w.shownEditor(), nullptr);
    clickRow("Custom Screens");
    EXPECT_EQ(w.paneTitle(), "Custom Screens");
    EXPECT_EQ(w.toolbar().actions(), listItems);
}

TEST_F(MainWindowTest, SubtitleAndPickerFollowTheConnection) {
    MainWindow& w = makeWindow();
    EXPECT_EQ(w.subtitle(), "Not Connected");
    EXPECT_FALSE(w.screenPicker().isEnabled());
    EXPECT_EQ(w.screenPicker().text(), "Home");
    EXPECT_EQ(w.screenPicker().toolTip(), "Choose the screen Tarn is showing");

    // Writing the field directly tells nobody, so onChange is called by hand to make the window
    // follow. The same pair of steps is repeated for the connected state below.
    manager->fields().state.value = ConnectionState::Connecting{"/dev/ttyACM0"};
    manager->fields().onChange();
    EXPECT_EQ(w.subtitle(), "Connecting\u2026");
    EXPECT_FALSE(w.screenPicker().isEnabled());

    manager->fields().state.value = ConnectionState::Connected{"/dev/ttyACM0", {"0.5.0", 1}};
    manager->fields().onChange();
    EXPECT_EQ(w.subtitle(), "Connected \u00b7 0.5.0");
    EXPECT_TRUE(w.screenPicker().isEnabled());
    std::vector<std::string> rows;
    for (QAction* row : w.screenPicker().rows()) rows.push_back(row->text().toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"Home", "Stocks", "Calculator", "Now Playing",
                                              "Screensaver"}));
    // No page has been picked, so the first row, Home, keeps the check mark.
    EXPECT_TRUE(w.screenPicker().rows().front()->isChecked());
}

}  // namespace
}  // namespace tarn
