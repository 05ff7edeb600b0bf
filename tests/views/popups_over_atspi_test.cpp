// Disclosures and popups as a screen reader hears them over the desktop's
// accessibility bus (see atspi_reader.h).
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPushButton>
#include <algorithm>

#include "views/accessible_controls.h"
#include "views/atspi_reader.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"

namespace tarn {
namespace {

using namespace atspi;

class PopupsOverAtSpi : public ::testing::Test, protected ListeningReader {
protected:
    void SetUp() override {
        if (const char* missing = missingSession()) GTEST_SKIP() << missing;
        startListening(QStringLiteral("object:state-changed"));
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<QMainWindow> window;
};

// "Advanced" is heard to expand and collapse, not to lose a check.
TEST_F(PopupsOverAtSpi, ADisclosureIsHeardToExpandAndCollapse) {
    window = std::make_unique<QMainWindow>();
    window->setWindowTitle("Disclosure");
    auto* toggle = new DisclosureButton("Advanced");
    window->setCentralWidget(toggle);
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
    window = std::make_unique<QMainWindow>();
    window->setWindowTitle("Recorder");
    auto* form = new FormSection;
    ShortcutEditor editor({[&] { return chord; }, [&](KeyChord value) { chord = value; }});
    editor.addTo(*form);
    window->setCentralWidget(form);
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
    const Ref registry{kRegistryService, kRegistryRoot};
    std::optional<Ref> popup;
    for (const Ref& app : reader->children(registry))
        for (const Ref& child : reader->children(app))
            if (reader->name(child) == name) popup = child;
    ASSERT_TRUE(popup) << "not a child of the application";
    EXPECT_EQ(reader->roleName(*popup).toStdString(), "dialog");
    EXPECT_TRUE(has(reader->states(*popup), kFocused));
    editor.popover().hide();
    EXPECT_FALSE(editor.isRecording());
}

}  // namespace
}  // namespace tarn
