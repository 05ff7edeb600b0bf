// A walk through every window of the app with the emulated device: each
// pane, each settings tab, the windows of the tray menu, and the popovers,
// sheets, menus and pickers the panes offer, through Qt's own file dialogs.
// What it opens goes through visited(); it must not crash, and the
// sanitizers must report nothing.
#include "window_walk.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/menu_bar_content_view.h"
#include "app/settings_view.h"
#include "app/tarn_app.h"
#include "editor/screen_editor_model.h"
#include "views/action_editor.h"
#include "views/color_well.h"
#include "views/custom_screen_files_form.h"
#include "views/custom_screens_view.h"
#include "views/diagnostics_view.h"
#include "views/icon_picker.h"
#include "views/icon_picker_popover.h"
#include "views/key_canvas.h"
#include "views/key_inspector.h"
#include "views/key_monitor.h"
#include "views/key_tile.h"
#include "views/macros_view.h"
#include "views/profile_apps_button.h"
#include "views/profile_apps_popover.h"
#include "views/screen_canvas.h"
#include "views/screen_editor_view.h"
#include "views/screen_file_row.h"
#include "views/screensaver_photo_row.h"
#include "views/screensaver_view.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"
#include "views/source_picker_view.h"
#include "views/value_field.h"
#include "views/widget_inspector.h"

namespace tarn {
namespace {

// Compares whole names, so a visit recorded as "settings: General" is not found by asking for
// "settings".
bool wasVisited(std::string_view what) {
    return std::any_of(walkVisits().begin(), walkVisits().end(),
                       [&](const WalkVisit& visit) { return visit.what == what; });
}

// An aggregate: the runs that give three values leave changedTo empty and are walked once, while a
// fourth value makes the test walk the app twice.
struct WalkRun {
    bool maximised;
    WalkedApp::Scheme scheme;
    // Becomes the last part of the test's name, so it has to be unique among the runs and hold
    // just letters, digits and underscores, as googletest demands of parameter names.
    const char* name;
    // The scheme the desktop switches to once every window has been built
    // and walked, the walk then going again; none: the scheme stays.
    std::optional<WalkedApp::Scheme> changedTo = std::nullopt;
};

// googletest builds a new fixture for each WalkRun, so each run starts an app of its own. The
// helpers use ASSERT, which leaves just the helper it stands in: the caller goes on, and the steps
// that were cut off then show up as missing names in the list at the end of the test.
class WindowWalkTest : public ::testing::TestWithParam<WalkRun> {
protected:
    // The visits and the contrast records live outside the fixture and would carry over from an
    // earlier run in the same process. They are reset before the session starts, so that whatever
    // the start itself records still counts.
    void SetUp() override {
        walkVisits().clear();
        lowestTextContrast() = {};
        lowestControlContrast() = {};
        lowestStateContrast() = {};
        lowestButtonEdgeContrast() = {};
        lowestScrollBarContrast() = {};
        // start() answers with a text, empty on success, so a failure prints its reason. A fatal
        // failure here keeps googletest from running the test body on an app that did not start.
        ASSERT_EQ(session.start(GetParam().maximised, GetParam().scheme), "");
    }

    MainWindow& window() { return session.app().mainWindow(); }
    WindowWalk& walk() { return session.walk(); }

    // Looks the row up by its title and not by its position, so the order of the sidebar may
    // change without breaking the walk.
    void showPane(SidebarItem item) {
        QListWidget& sidebar = window().sidebar();
        for (int row = 0; row < sidebar.count(); ++row) {
            const auto title = sidebarInfo(item).title;
            if (sidebar.item(row)->text() != QString::fromUtf8(title.data(), title.size()))
                continue;
            // An item view receives its mouse events on its viewport, and visualItemRect() is in
            // viewport coordinates, so the click has to go there and not to the list widget.
            clickOn(*sidebar.viewport(), sidebar.visualItemRect(sidebar.item(row)).center());
        }
        // Fails when no row had the title or the click did not select it, before the pane on show
        // is recorded under another pane's name.
        ASSERT_EQ(window().selection(), item);
        walk().revisit(window(), "main window: " + std::string(sidebarInfo(item).title));
    }

    void walkMacros() {
        showPane(SidebarItem::macros);
        auto& macros = static_cast<MacrosView&>(window().pane(SidebarItem::macros));
        walk().step("grid menu", [&] { clickOn(macros.gridMenuButton()); });
        walk().step("profile menu", [&] { clickOn(macros.profileMenuButton()); });
        walk().step("profile picker", [&] { macros.profilePicker().showPopup(); });
        // The last profile cannot go: a second one can.
        macros.newProfileItem().trigger();
        // Opened after a profile has been added just above. In a run that changes the scheme this
        // happens once in each of the two walks.
        walk().step("delete profile confirmation", [&] { macros.deleteProfileItem().trigger(); });

        // The profile apps popover and its Add App menu.
        auto popover = walk().step(
            "profile apps", [&] { clickOn(macros.appsButton()); }, true);
        // The step above was given true, which leaves the popover open after its visit so that its
        // button can be pressed; what the step returned goes to dismiss() further down.
        ASSERT_TRUE(macros.appsButton().popover());
        walk().step("add app menu",
                    [&] { clickOn(macros.appsButton().popover()->addAppButton()); });
        // Choose… in its menu goes through the app chooser, which the
        // popover does not outlive.
        if (!macros.appsButton().popover())
            popover = walk().step(
                "profile apps", [&] { clickOn(macros.appsButton()); }, true);
        ASSERT_TRUE(macros.appsButton().popover());
        // Answers are lined up before the step that needs them and in the order their windows come
        // up: first the item of the Add App menu, then the chooser that item opens. After the
        // step, answered() tells whether they were used; without that check a chooser that failed
        // to open would go unnoticed.
        walk().answer(WindowWalk::triggerMenuItem("Choose"));
        walk().answer(WindowWalk::chooseApps({"Walk Notes", "Walk Sketch"}));
        walk().step("profile apps chooser",
                    [&] { clickOn(macros.appsButton().popover()->addAppButton()); });
        EXPECT_TRUE(walk().answered());
        // Reads the profile and not the popover's list, so the choice must have reached the model.
        // Two apps are chosen at once and both looked for: a chooser that handed on just the first
        // would fail on Walk Sketch.
        const auto& linked = session.app().deviceManager().profiles().activeProfile().linkedApps;
        for (const char* name : {"Walk Notes", "Walk Sketch"})
            EXPECT_TRUE(std::any_of(linked.begin(), linked.end(), [&](const AppTarget& app) {
                return app.name == name;
            })) << name;
        walk().dismiss(popover);
        // Dismissing the window is not enough: the button must report its popover as gone too.
        EXPECT_FALSE(macros.appsButton().isPresented());

        // Selecting a key is what brings up the inspector that the rest of this walk works on,
        // hence the fatal check that follows.
        clickOn(macros.canvas().tile(0));
        ASSERT_TRUE(macros.keyInspector());
        // Used up to the choice of the first action. From there on keyInspector() is asked again
        // for each use, so the walk does not depend on the inspector outliving a change to its
        // key.
        KeyInspector* inspector = macros.keyInspector();
        walk().step("icon picker", [&] { clickOn(inspector->iconPicker()); });
        // The chosen icon marked among the others.
        auto picker = walk().step(
            "icon picker", [&] { clickOn(inspector->iconPicker()); }, true);
        ASSERT_TRUE(inspector->iconPicker().popover());
        const auto cells = inspector->iconPicker().popover()->findChildren<IconCell*>();
        // findChildren() returns hidden cells as well, and the walk needs one that can be clicked,
        // so the first visible one is taken.
        const auto shown = std::find_if(cells.begin(), cells.end(),
                                        [](IconCell* cell) { return cell->isVisible(); });
        ASSERT_NE(shown, cells.end());
        clickOn(**shown);
        // The picker is closed and opened afresh, so that the next visit sees it built with an
        // icon already set. That visit has a name of its own, which the final list asks for
        // separately.
        walk().dismiss(picker);
        walk().step("icon picker, an icon chosen", [&] { clickOn(inspector->iconPicker()); });

        // The action chosen decides which editor the inspector holds: Keystroke is picked first
        // because the shortcut steps below need a ShortcutEditor.
        chooseInCombo(walk(), inspector->actionPicker(), "Keystroke", "action picker");
        // A key that does something shows its behaviour and its buttons.
        walk().revisit(window(), "key inspector, a key assigned");
        // Null unless the action has a shortcut editor, and of no use after the switch to Open App
        // further down, where the action editor is asked for again.
        ShortcutEditor* chord = macros.keyInspector()->actionEditor().shortcutEditor();
        ASSERT_TRUE(chord);
        walk().step("shortcut capture", [&] { clickOn(chord->recordButton()); });
        walk().step("shortcut presets", [&] { clickOn(chord->presetsButton()); });

        // Choose… goes through the app chooser.
        chooseInCombo(walk(), macros.keyInspector()->actionPicker(), "Open App", "action picker");
        ActionEditor& action = macros.keyInspector()->actionEditor();
        ASSERT_TRUE(action.chooseAppButton());
        walk().answer(WindowWalk::chooseApps({"Walk Notes"}));
        walk().step("app chooser", [&] { clickOn(*action.chooseAppButton()); });
        EXPECT_TRUE(walk().answered());
        // The editor is fetched again and not taken from the reference above, which may not
        // outlive the choice of an app.
        ASSERT_TRUE(macros.keyInspector()->actionEditor().appName());
        EXPECT_EQ(macros.keyInspector()->actionEditor().appName()->text(), "Walk Notes");

        // The chooser once more, now with an app already set and the user backing out. answered()
        // shows that it did open the second time.
        walk().answer(WindowWalk::cancelAppChooser());
        walk().step("app chooser",
                    [&] { clickOn(*macros.keyInspector()->actionEditor().chooseAppButton()); });
        EXPECT_TRUE(walk().answered());
    }

    // Works through the list of files first and the editor afterwards, since opening a file puts
    // the editor in the list's place. It ends back on the list.
    void walkCustomScreens() {
        showPane(SidebarItem::customScreens);
        CustomScreensView& screens = window().customScreens();
        CustomScreenFilesForm& form = screens.form();
        // The count is fatal because front() is called on the rows below, and it is the figure the
        // trash step is compared with.
        ASSERT_EQ(form.rows().size(), 2u);
        // popup() wants a screen position, and the geometry of a top-level window is already in
        // screen coordinates.
        walk().step("new screen menu",
                    [&] { form.newScreenMenu().popup(window().geometry().center()); });
        for (ScreenFileRow* row : form.rows()) {
            walk().step("screen file actions", [&] { clickOn(row->actionsButton()); });
            // The button need not show on each row, but the final list requires a permissions
            // sheet and this is the one place that opens it, so at least one of the two files has
            // to offer the button.
            if (row->allowButton().isVisible())
                walk().step("permissions sheet", [&] { clickOn(row->allowButton()); });
        }
        // The prepared answer picks the menu item; the confirmation this raises is what the step
        // is there to visit.
        walk().answer(WindowWalk::triggerMenuItem("Move to Trash"));
        walk().step("trash confirmation", [&] { clickOn(form.rows().front()->actionsButton()); });
        EXPECT_TRUE(walk().answered());
        // Still two rows: the confirmation was visited and left without agreeing to it, so the
        // file stays for the editor steps below and for a second walk.
        EXPECT_EQ(form.rows().size(), 2u);

        // The editor, with nothing selected and then each widget.
        ScreenFileRow* plain = nullptr;
        for (ScreenFileRow* row : form.rows())
            if (row->titleLabel().text().contains("Plain")) plain = row;
        // The row is found by its title, so a missing or renamed sample file stops the walk here
        // and not at a null pointer.
        ASSERT_TRUE(plain);
        clickOn(plain->editButton());
        ScreenEditorView* editor = screens.editor();
        ASSERT_TRUE(editor);
        walk().revisit(window(), "screen editor, nothing selected");
        ScreenEditorModel& model = editor->model();
        ASSERT_TRUE(model.document());
        // A copy, not a reference: the steps in the loop open pickers and menus on the document,
        // and the loop must not depend on its list staying as it was.
        const auto widgets = model.document()->widgets;
        for (const auto& widget : widgets) {
            // Asked for by id at each turn, so the click goes to where the canvas has the widget
            // now. An empty answer means that the canvas does not show the widget.
            const auto tile = editor->canvas()->tileRect(widget.id);
            ASSERT_TRUE(tile);
            clickOn(*editor->canvas(), tile->center().toPoint());
            walk().revisit(window(), "screen editor, a widget selected");
            // The panel holds different inspectors for different selections, so the cast gives
            // null when the click missed the widget and, say, the header's inspector is up.
            auto* inspector = dynamic_cast<WidgetInspector*>(editor->inspector().current());
            ASSERT_TRUE(inspector);
            // Each of these accessors gives null for a widget without that part. The final list
            // makes sure that at least one widget has a colour well and one a value field with a
            // token, as no other walk opens those.
            if (ColorField* color = inspector->colorField())
                walk().step("colour well", [&] { clickOn(color->well().swatch()); });
            if (IconPicker* icon = inspector->iconPicker())
                walk().step("icon picker", [&] { clickOn(*icon); });
            if (ValueField* value = inspector->valueField()) walkValueField(*value);
            if (ActionEditor* action = inspector->actionEditor()) {
                if (ShortcutEditor* chord = action->shortcutEditor()) {
                    walk().step("shortcut capture", [&] { clickOn(chord->recordButton()); });
                    walk().step("shortcut presets", [&] { clickOn(chord->presetsButton()); });
                }
            }
        }
        // The header has an inspector of its own.
        clickOn(*editor->canvas(), editor->canvas()->headerRect().center().toPoint());
        walk().revisit(window(), "screen editor, the header selected");

        // A second file while one is open takes the editor's place, as the
        // launch value opens it; Back leaves it for the list.
        screens.push(session.screensFolder() / "command.json");
        // The editor pointer and the model reference taken earlier belong to the first file and
        // are not used from here on.
        ASSERT_TRUE(screens.editor());
        walk().revisit(window(), "screen editor, a second file");
        // widgetForAction() gives null for an action that is not in the toolbar, so the check
        // below also proves that Back is offered while a file is open.
        QWidget* back = window().toolbar().widgetForAction(&screens.backAction());
        ASSERT_TRUE(back);
        clickOn(*back);
        // One Back leads to the list, even though two files were opened one after the other; the
        // first one does not come up again.
        EXPECT_FALSE(screens.editor());
        walk().revisit(window(), "main window: Custom Screens after Back");
    }

    // The source picker with each of its tabs, and the menu of each token.
    void walkValueField(ValueField& value) {
        // Kept open by the true at its end, so that the tabs can be clicked in turn before the
        // picker is dismissed.
        auto opened = walk().step(
            "source picker", [&] { clickOn(value.insertButton()); }, true);
        ASSERT_TRUE(value.picker());
        auto* tabs = value.picker()->findChild<QTabBar*>();
        ASSERT_TRUE(tabs);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            clickOn(*tabs, tabs->tabRect(tab).center());
            // The picker sits in a popover with a window of its own, so that window is visited and
            // not the main one. The tab's label goes after the colon, which keeps all its tabs in
            // one group when the toggles are counted.
            walk().revisit(*value.picker()->window(),
                           "source picker: " + tabs->tabText(tab).toStdString());
        }
        walk().dismiss(opened);
        // A token's menu may rebuild the tokens.
        const auto buttons = value.findChildren<QToolButton*>();
        // Rebuilding deletes the buttons collected here; a QPointer turns null when that happens,
        // where a plain pointer would dangle. The insert button is passed over because its picker
        // has just been walked, and hidden buttons because they cannot be clicked.
        for (QPointer<QToolButton> token :
             std::vector<QPointer<QToolButton>>(buttons.begin(), buttons.end())) {
            if (!token || token == &value.insertButton() || !token->isVisible()) continue;
            walk().step("token menu", [&] { clickOn(*token); });
        }
    }

    void walkScreensaver() {
        showPane(SidebarItem::screensaver);
        auto& screensaver = static_cast<ScreensaverView&>(window().pane(SidebarItem::screensaver));
        // The counts below are relative to this one, as a second walk finds the photos the first
        // one added: starting from none, the first walk ends with 2 rows and the second with 4.
        const size_t photos = screensaver.photoRows().size();
        walk().answer(WindowWalk::acceptFiles({session.picture()}));
        walk().step("photo files", [&] { clickOn(screensaver.fromFilesButton()); });
        EXPECT_TRUE(walk().answered());
        // The row appears some time after the dialog closes. qWaitFor() keeps the event loop
        // running meanwhile and gives up after 10 seconds.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return screensaver.photoRows().size() == photos + 1; }, 10000));
        // The same picture again through the other button: it must add a row of its own, so a
        // photo already in the list is not merged with its double.
        walk().answer(WindowWalk::acceptFiles({session.picture()}));
        walk().step("photo picker", [&] { clickOn(screensaver.fromPhotosButton()); });
        EXPECT_TRUE(walk().answered());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return screensaver.photoRows().size() == photos + 2; }, 10000));
        // Backing out must add nothing; the count at the end of this walk covers that.
        walk().answer(WindowWalk::cancelFileDialog());
        walk().step("photo files", [&] { clickOn(screensaver.fromFilesButton()); });
        EXPECT_TRUE(walk().answered());
        walk().revisit(window(), "main window: Screensaver with photos");

        ScreensaverPhotoRow* row = screensaver.photoRows().front();
        walk().step("crop editor", [&] { clickOn(row->cropButton()); });
        // Fetched again after each step, as a step may rebuild the rows and leave the old pointer
        // dangling.
        row = screensaver.photoRows().front();
        walk().step("remove photo confirmation", [&] { clickOn(row->removeButton()); });
        row = screensaver.photoRows().front();
        walk().step("photo menu", [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, row->rect().center(),
                                    row->mapToGlobal(row->rect().center()));
            // sendEvent() delivers the event before it returns and does not take ownership, so the
            // event can live on the stack; postEvent() would need one from the heap.
            QCoreApplication::sendEvent(row, &event);
        });
        // Two photos came in and none went: neither the cancelled dialog nor the confirmation that
        // was merely looked at changed the list.
        EXPECT_EQ(screensaver.photoRows().size(), photos + 2);
    }

    void walkDiagnostics() {
        showPane(SidebarItem::diagnostics);
        auto& diagnostics = static_cast<DiagnosticsView&>(window().pane(SidebarItem::diagnostics));
        DeviceScreenSection& screen = diagnostics.screenSection();
        // A plain click and no step, since capturing opens no window. The picture arrives later,
        // so the wait below needs both a picture and a save button that can be pressed.
        clickOn(screen.captureButton());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screen.saveButton().isEnabled() && !screen.picture().image().isNull(); },
            10000));
        // Cancelled, so the walk sees the save dialog without writing a file.
        walk().answer(WindowWalk::cancelFileDialog());
        walk().step("save snapshot", [&] { clickOn(screen.saveButton()); });
        EXPECT_TRUE(walk().answered());
    }

    void walkSettings() {
        auto opened = walk().step(
            "settings", [&] { clickOn(window().settingsLink()); }, true);
        SettingsView* settings = session.app().settingsWindow();
        ASSERT_TRUE(settings);
        ASSERT_TRUE(settings->isVisible());
        QTabBar& tabs = *settings->tabs().tabBar();
        for (int tab = 0; tab < tabs.count(); ++tab) {
            clickOn(tabs, tabs.tabRect(tab).center());
            // Makes sure that the click changed the tab; otherwise one page would be visited
            // several times under the names of the others.
            ASSERT_EQ(settings->tabs().currentIndex(), tab);
            walk().revisit(*settings, "settings: " + tabs.tabText(tab).toStdString());
        }
        // Closed before the tray is walked, so that its Settings… item has a window to bring up.
        settings->close();
    }

    // Opens the tray menu and each window it offers; the main window is
    // closed first, so that Open Tarn brings it back.
    void walkTray() {
        MenuBarContentView& tray = session.app().trayMenu();
        for (const QString item : {"Open Tarn", "Settings…", "Check for Updates…"}) {
            if (item == "Open Tarn") window().close();
            // The menu is opened at a fixed point of the screen, with no tray icon involved, and
            // kept open so that an item in it can be clicked.
            walk().step(
                "tray menu", [&] { tray.popup(QPoint(1200, 20)); }, true);
            ASSERT_TRUE(tray.isVisible());
            QAction* action = nullptr;
            // The whole text has to match, the ellipsis character included.
            for (QAction* a : tray.actions())
                if (a->text() == item) action = a;
            ASSERT_TRUE(action) << item.toStdString();
            // The last argument is true just for Open Tarn: the window it brings back is the main
            // window, which the later walks need, so the step must not close it again. The other
            // windows go when their step ends.
            walk().step(
                "from the tray: " + item.toStdString(),
                [&] {
                    // A click on the item and not action->trigger(), so that the menu handles the
                    // mouse itself, closing included.
                    QTest::mouseClick(&tray, Qt::LeftButton, {},
                                      tray.actionGeometry(action).center());
                },
                item == "Open Tarn");
            // Starts the next round from a closed menu even if the click left this one open.
            if (tray.isVisible()) tray.hide();
        }
        EXPECT_TRUE(window().isVisible());
    }

    // The tray comes before the walks that click inside the main window, because it closes and
    // reopens that window. Each walk selects its own pane, so none relies on the pane the one
    // before left on show.
    void walkEverything() {
        for (const auto& info : sidebarItems()) showPane(info.item);
        walkSettings();
        walkTray();
        walkMacros();
        walkScreensaver();
        walkDiagnostics();
        walkCustomScreens();
    }

    WalkedApp session;
};

TEST_P(WindowWalkTest, OpensEveryWindowPopoverSheetAndPicker) {
    if (GetParam().changedTo) {
        // Every window the walk opens exists now, most of them kept (the
        // panes, the key's inspector, the settings): they must follow.
        walkEverything();
        // Changes the colours under the windows already built, then lets the app settle before the
        // next measurements.
        session.changeScheme(*GetParam().changedTo);
        walk().settle("scheme changed");
        // The records keep the lowest ratio met, so a poor one from the old scheme would hide what
        // the new one gives. The visits are not cleared: those of both walks add up.
        lowestTextContrast() = {};
        lowestControlContrast() = {};
        lowestStateContrast() = {};
        lowestButtonEdgeContrast() = {};
        lowestScrollBarContrast() = {};
    }
    walkEverything();

    // Many steps depend on a condition, such as a button being visible or a widget having a given
    // part, and would be skipped in silence. This list turns a skipped step into a failure.
    for (std::string_view what : {"main window: Macros",
                                  "settings: General",
                                  "settings: Advanced",
                                  "tray menu",
                                  "from the tray: Open Tarn",
                                  "from the tray: Settings…",
                                  "from the tray: Check for Updates…",
                                  "profile apps",
                                  "add app menu",
                                  "icon picker",
                                  "key inspector, a key assigned",
                                  "icon picker, an icon chosen",
                                  "shortcut capture",
                                  "shortcut presets",
                                  "app chooser",
                                  "delete profile confirmation",
                                  "photo files",
                                  "photo picker",
                                  "crop editor",
                                  "remove photo confirmation",
                                  "photo menu",
                                  "save snapshot",
                                  "screen file actions",
                                  "permissions sheet",
                                  "trash confirmation",
                                  "colour well",
                                  "source picker",
                                  "token menu",
                                  "screen editor, a widget selected",
                                  "screen editor, a second file",
                                  "main window: Custom Screens after Back",
                                  "profile apps chooser"})
        EXPECT_TRUE(wasVisited(what)) << what;

    // The visits toggled the checkable controls they met through
    // accessibility, each once: the four boxes of the settings (the
    // package manager offers no automatic update checks to switch), the
    // screensaver's two, the profile apps fallback.
    std::map<std::string, int> toggled;
    // Groups the visits by what stands before the colon: "settings: General" and "settings:
    // Advanced" both count for "settings". A name without a colon, such as "profile apps", is kept
    // whole, as find() then gives npos.
    for (const WalkVisit& visit : walkVisits())
        toggled[visit.what.substr(0, visit.what.find(':'))] += visit.toggled;
    // Lower bounds, so further boxes do not break the test. A group that was not met at all reads
    // as 0 here, because the map creates it on access.
    EXPECT_GE(toggled["settings"], 4);
    EXPECT_GE(toggled["main window"], 2);
    EXPECT_GE(toggled["profile apps"], 1);

    std::printf("lowest text contrast met: %.2f:1, %s\n", lowestTextContrast().ratio,
                lowestTextContrast().description.toStdString().c_str());
    std::printf("lowest control contrast met: %.2f:1, %s\n", lowestControlContrast().ratio,
                lowestControlContrast().description.toStdString().c_str());
    std::printf("lowest state contrast met: %.2f:1, %s\n", lowestStateContrast().ratio,
                lowestStateContrast().description.toStdString().c_str());
    // An empty changedTo compares unequal to any scheme, so runs without a switch need no check of
    // their own.
    if (GetParam().scheme == WalkedApp::Scheme::highContrast ||
        GetParam().changedTo == WalkedApp::Scheme::highContrast) {
        // 21:1 is the highest ratio the contrast formula gives, for black on white: (1 + 0.05) /
        // (0 + 0.05) = 21. A record still at that value is taken to mean that nothing was
        // measured.
        EXPECT_LT(lowestButtonEdgeContrast().ratio, 21) << "no button edge measured";
        std::printf("lowest button edge contrast met: %.2f:1, %s\n",
                    lowestButtonEdgeContrast().ratio,
                    lowestButtonEdgeContrast().description.toStdString().c_str());
        EXPECT_LT(lowestScrollBarContrast().ratio, 21) << "no scroll bar measured";
        std::printf("lowest scroll bar handle contrast met: %.2f:1, %s\n",
                    lowestScrollBarContrast().ratio,
                    lowestScrollBarContrast().description.toStdString().c_str());
    }
    // Goes into googletest's XML or JSON report, where the figures of several runs can be
    // compared. No limit is set on these three here.
    RecordProperty("lowestTextContrast", std::to_string(lowestTextContrast().ratio));
    RecordProperty("lowestControlContrast", std::to_string(lowestControlContrast().ratio));
    RecordProperty("lowestStateContrast", std::to_string(lowestStateContrast().ratio));
}

// At the default size and maximised under the default light colours, and
// under a dark and a high-contrast colour scheme, each given at start and
// switched to while the app runs.
using Scheme = WalkedApp::Scheme;
// The names with WhileRunning tell the scheme switched to, not the one at start: LightWhileRunning
// starts dark and turns light. In those runs the walk is done twice, so they take about twice as
// long.
INSTANTIATE_TEST_SUITE_P(
    AtEachSizeAndScheme, WindowWalkTest,
    ::testing::Values(WalkRun{false, Scheme::light, "DefaultSize"},
                      WalkRun{true, Scheme::light, "Maximised"},
                      WalkRun{false, Scheme::dark, "DarkScheme"},
                      WalkRun{false, Scheme::highContrast, "HighContrastScheme"},
                      WalkRun{false, Scheme::dark, "LightWhileRunning", Scheme::light},
                      WalkRun{false, Scheme::light, "DarkWhileRunning", Scheme::dark},
                      WalkRun{false, Scheme::light, "HighContrastWhileRunning",
                              Scheme::highContrast}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarn
