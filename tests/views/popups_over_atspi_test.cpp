// Disclosures and popups as a screen reader hears them over the desktop's
// accessibility bus (see atspi_reader.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <fstream>

#include "base/files.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/desktop_app_chooser.h"
#include "platform/linux/qt_scheduler.h"
#include "views/accessible_controls.h"
#include "views/atspi_reader.h"
#include "views/idle_source_tries.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/screen_permissions_sheet.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"
#include "views/source_picker_view.h"

namespace tarn {
namespace {

using namespace atspi;

class PopupsOverAtSpi : public ListeningTest {};

// "Advanced" is heard to expand and collapse, not to lose a check.
TEST_F(PopupsOverAtSpi, ADisclosureIsHeardToExpandAndCollapse) {
    auto* main = new QMainWindow;
    window.reset(main);
    window->setWindowTitle("Disclosure");
    auto* toggle = new DisclosureButton("Advanced");
    main->setCentralWidget(toggle);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const Ref advanced = object("Advanced");
    EXPECT_TRUE(has(reader->states(advanced), kExpandable));
    // The bridge takes up the registration in its own time: clicked until heard.
    auto heard = [&](int value) {
        return std::any_of(listener->changes.begin(), listener->changes.end(),
                           [&](const EventListener::StateChange& change) {
                               return change.source == advanced && change.state == "expanded" &&
                                      change.value == value;
                           });
    };
    for (int tries = 0; tries < 30 && !heard(1); ++tries) {
        toggle->click();
        (void)QTest::qWaitFor([&] { return heard(1); }, 1000);
    }
    ASSERT_TRUE(heard(1));
    if (toggle->isExpanded()) toggle->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard(0); }, 15000));
    EXPECT_FALSE(toggle->isExpanded());
    EXPECT_FALSE(has(reader->states(advanced), kExpanded));
    toggle->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return has(reader->states(advanced), kExpanded); }, 15000));
    for (const EventListener::StateChange& change : listener->changes)
        EXPECT_NE(change.state, "checked") << "a check heard from the disclosure";
}

// The recorder's popup is met in the application's tree while it shows, and
// is heard taking the keyboard.
TEST_F(PopupsOverAtSpi, TheShortcutRecorderIsInTheTreeAndHeardTakingFocus) {
    KeyChord chord{4, {}};
    auto* main = new QMainWindow;
    window.reset(main);
    window->setWindowTitle("Recorder");
    auto* form = new FormSection;
    ShortcutEditor editor({[&] { return chord; }, [&](KeyChord value) { chord = value; }});
    editor.addTo(*form);
    main->setCentralWidget(form);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    object("Recorder");

    const QString name = QStringLiteral("Press the new shortcut");
    auto heardFocused = [&] {
        for (const Ref& focused : listener->focused())
            if (reader->name(focused) == name) return true;
        return false;
    };
    // The bridge takes up the registration in its own time: opened until heard.
    for (int tries = 0; tries < 30 && !heardFocused(); ++tries) {
        editor.recordButton().click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.popover()));
        if (QTest::qWaitFor(heardFocused, 1000)) break;
        editor.popover().hide();
    }
    ASSERT_TRUE(heardFocused());
    ASSERT_TRUE(editor.popover().isVisible());

    // Down from the application, as a screen reader walks it.
    const std::optional<Ref> popup = applicationChild(name);
    ASSERT_TRUE(popup) << "not a child of the application";
    EXPECT_EQ(reader->roleName(*popup).toStdString(), "dialog");
    EXPECT_TRUE(has(reader->states(*popup), kFocused));
    editor.popover().hide();
    EXPECT_FALSE(editor.isRecording());
}

// The approval sheet opens on the list of what the screen runs, named, and
// the arrows read its entries.
TEST_F(PopupsOverAtSpi, TheApprovalSheetOpensOnTheListOfWhatTheScreenRuns) {
    PaneFixture fixture;
    CustomScreenStore& store = fixture.services.customScreens;
    std::filesystem::create_directories(store.folder());
    std::ofstream(store.folder() / "den.json") << R"({"title": "Den", "grid": {"cols": 2, "rows": 1},
        "sources": {"up": {"shell": "uptime", "every": 60},
                    "web": {"url": "https://example.com/status", "every": 30}},
        "widgets": [{"type": "text", "at": [0, 0], "text": "{{up}} {{web}}"}]})";
    store.reload();
    ASSERT_NE(store.screen("den"), nullptr);
    showHeardWindow();

    const size_t from = listener->focused().size();
    ScreenPermissionsSheet sheet(*store.screen("den"), store.trust(), window.get());
    sheet.open();
    const QString list = "What “den.json” runs (list)";
    const QStringList opened = focusedSince(from, list);
    ASSERT_FALSE(opened.isEmpty());
    // The first entry is made current as the list takes the focus.
    EXPECT_EQ(opened.join(" | ").toStdString(),
              "Runs every 60 s: uptime (list item) | " + list.toStdString());
    const size_t moved = listener->focused().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedSince(moved, "Fetches every 30 s: https://example.com/status (list item)")
                  .join(" | ")
                  .toStdString(),
              "Fetches every 30 s: https://example.com/status (list item)");
    sheet.reject();
}

// The source picker is a dialog among the application's children while it
// shows, read as the button that opened it, and opens on its selected tab.
TEST_F(PopupsOverAtSpi, TheSourcePickerIsAnApplicationDialogOpeningOnItsSelectedTab) {
    TempDir dir;
    QtScheduler scheduler;
    IdleSourceTries idle(scheduler);
    const auto file = dir.path() / "demo.json";
    ASSERT_TRUE(files::writeAtomically(file, R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})"));
    ScreenEditorModel model(file, nullptr, scheduler);
    auto* anchor = new QPushButton("{}");
    anchor->setAccessibleName("Insert Value into Caption");
    showHeardWindow(anchor);

    const size_t from = listener->focused().size();
    auto* picker = new SourcePickerView(model, idle.tries, [](const std::string&) {}, anchor);
    picker->popUp(anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    const QStringList opened = focusedSince(from, "Built-in (page tab)");
    EXPECT_EQ(opened.join(" | ").toStdString(), "Built-in (page tab)");

    const std::optional<Ref> popup = applicationChild("Insert Value into Caption");
    ASSERT_TRUE(popup) << "not a child of the application";
    EXPECT_EQ(reader->roleName(*popup).toStdString(), "dialog");
    // Another tab is heard as the arrows select it.
    const size_t moved = listener->focused().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(focusedSince(moved, "Web (page tab)").join(" | ").toStdString(), "Web (page tab)");
    picker->hide();
    EXPECT_FALSE(applicationChild("Insert Value into Caption"));
}

// The app chooser opens on its first app, chosen, with Open ready for it.
TEST_F(PopupsOverAtSpi, TheAppChooserOpensOnItsFirstAppChosen) {
    TempDir dir;
    for (const char* name : {"Mail", "Calculator"})
        ASSERT_TRUE(files::writeAtomically(
            dir.path() / "home/applications" / (std::string("org.example.") + name + ".desktop"),
            std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n"));
    const std::string home = qgetenv("XDG_DATA_HOME").toStdString();
    const std::string dirs = qgetenv("XDG_DATA_DIRS").toStdString();
    ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
    showHeardWindow();

    DesktopAppChooser chooser(window.get());
    const size_t from = listener->focused().size();
    QStringList opened;
    bool openEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        opened = focusedSince(from, "Applications (list)");
        QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        openEnabled = open->isEnabled();
        if (openEnabled)
            open->click();
        else
            dialog->reject();
    });
    const std::vector<ChosenApp> chosen = chooser.choose("Choose the app this key opens.", false);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    // The first app is made current as the list takes the focus.
    EXPECT_EQ(opened.join(" | ").toStdString(), "Calculator (list item) | Applications (list)");
    EXPECT_TRUE(openEnabled);
    EXPECT_EQ(chosen, (std::vector<ChosenApp>{{"org.example.Calculator", "Calculator"}}));
}

}  // namespace
}  // namespace tarn
