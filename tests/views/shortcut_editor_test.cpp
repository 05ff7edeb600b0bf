// The shortcut editor's rows and its capture popup, offscreen, with key
// events that carry the keys' scan codes as the X server gives them.
#include "views/shortcut_editor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "macros/hid_key_names.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/shortcut_capture_popover.h"

namespace tarn {
namespace {

using M = HIDModifiers;

struct FakeTrust : KeyCaptureTrust {
    bool trusted = false;
    bool prompts = true;
    bool grantOnPrompt = true;
    int asked = 0;
    bool isTrusted() override { return trusted; }
    bool canPrompt() override { return prompts; }
    bool prompt() override {
        ++asked;
        if (grantOnPrompt) trusted = true;
        return trusted;
    }
};

// Kernel key codes of the keys the tests press.
constexpr uint16_t kShift = 42, kSuper = 125, kCtrl = 29, kAlt = 56, kEscape = 1, kFour = 5,
                   kT = 20, kA = 30, kScrollLock = 70;

class ShortcutEditorTest : public ::testing::Test {
protected:
    ShortcutEditorTest() {
        editor = std::make_unique<ShortcutEditor>(Binding<KeyChord>{[this] { return chord; },
                                                                    [this](KeyChord value) {
                                                                        writes.push_back(value);
                                                                        chord = value;
                                                                    }},
                                                  trust);
        editor->addTo(form);
        window.setCentralWidget(&form);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~ShortcutEditorTest() override { window.takeCentralWidget(); }

    // What Qt does with a key from the window system: offer it as a shortcut
    // unless the focus claims it, then deliver it to the popup or the focus.
    void key(QEvent::Type type, uint16_t code, Qt::Key qtKey, Qt::KeyboardModifiers mods) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::focusWidget();
        if (!target) target = &window;
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(target, 0, qtKey, mods))
            return;
        QKeyEvent event(type, qtKey, mods, code + 8, 0, 0);
        QApplication::sendEvent(target, &event);
        // Qt keeps the modifiers of the last key offered as a shortcut as the
        // keyboard's state; a release must leave the state as it does.
        if (type == QEvent::KeyRelease)
            qt_sendShortcutOverrideEvent(target, 0, Qt::Key_unknown, mods);
    }
    void press(uint16_t code, Qt::Key qtKey, Qt::KeyboardModifiers mods = {}) {
        key(QEvent::KeyPress, code, qtKey, mods);
    }
    // Carrying the modifiers still held afterwards.
    void release(uint16_t code, Qt::Key qtKey, Qt::KeyboardModifiers mods = {}) {
        key(QEvent::KeyRelease, code, qtKey, mods);
    }
    void record() {
        editor->recordButton().click();
        ASSERT_TRUE(editor->popover().isVisible());
        ASSERT_NE(editor->popover().monitor(), nullptr);
    }
    std::vector<bool> toggles() const {
        std::vector<bool> on;
        for (size_t i = 0; i < 4; ++i) on.push_back(editor->toggle(i).isChecked());
        return on;
    }

    QApplication& app = paneApplication();
    FakeTrust trust;
    KeyChord chord{33, M::shift() | M::command()};
    std::vector<KeyChord> writes;
    QMainWindow window;
    FormSection form;
    std::unique_ptr<ShortcutEditor> editor;
};

TEST_F(ShortcutEditorTest, ShowsTheChordInTheFieldPickerAndToggles) {
    struct Case {
        KeyChord chord;
        QString text;
        std::vector<bool> toggles;  // Ctrl Alt Shift Super
    };
    const Case cases[] = {
        {{33, M{10}}, "Shift+Super+4", {false, false, true, true}},
        {{41, M{12}}, "Alt+Super+Esc", {false, true, false, true}},
        {{73, M::control()}, "Ctrl+Insert", {true, false, false, false}},
        {{92, M::none()}, "Pad 4", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        chord = c.chord;
        editor->refresh();
        EXPECT_EQ(editor->chordField().text(), c.text);
        EXPECT_EQ(toggles(), c.toggles) << c.text.toStdString();
        const QComboBox& picker = editor->keyPicker();
        if (picker.currentIndex() >= 0) {
            EXPECT_EQ(picker.currentData(Qt::UserRole).toUInt(), c.chord.usage);
        }
        // Insert and the keypad belong to no group: nothing is picked.
        EXPECT_EQ(picker.currentIndex() < 0, c.chord.usage == 73 || c.chord.usage == 92);
    }
    EXPECT_EQ(editor->toggle(1).toolTip(), "Alt");
    EXPECT_EQ(editor->toggle(1).accessibleName(), "Alt");
    EXPECT_EQ(editor->toggle(3).text(), "Super");
}

// A screen reader toggles through the accessibility action, which clicks
// nothing; a chord shown from outside writes nothing back.
TEST_F(ShortcutEditorTest, ModifierTogglesActThroughAccessibilityAndFollowWithoutEchoing) {
    const M bits[] = {M::control(), M::option(), M::shift(), M::command()};
    for (size_t i = 0; i < 4; ++i) {
        const bool was = chord.modifiers.contains(bits[i]);
        const size_t written = writes.size();
        ASSERT_TRUE(toggleThroughAccessibility(editor->toggle(i))) << i;
        EXPECT_EQ(writes.size(), written + 1) << i;
        EXPECT_EQ(chord.modifiers.contains(bits[i]), !was) << i;
        EXPECT_EQ(chord.usage, 33) << i;
        EXPECT_EQ(editor->toggle(i).isChecked(), !was) << i;
    }
    chord = {33, M::none()};
    const size_t written = writes.size();
    editor->refresh();
    EXPECT_EQ(toggles(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(writes.size(), written);
}

// A checked modifier shows as such under a light and a dark colour scheme:
// its face differs plainly from an unchecked one's (the style's pressed look
// alone gave 1.2:1 on light and 1.1:1 on dark), and its text reads on it.
TEST_F(ShortcutEditorTest, CheckedModifiersShowUnderLightAndDarkSchemes) {
    QToolButton& ctrl = editor->toggle(0);
    struct Look {
        QColor face, text;
    };
    // The face is the commonest colour inside the frame, the text the one
    // furthest from it.
    auto look = [&ctrl](bool checked) {
        const QSignalBlocker blocker(ctrl);
        ctrl.setChecked(checked);
        const QImage image = ctrl.grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::map<QRgb, int> counts;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x) ++counts[image.pixel(x, y)];
        Look found;
        found.face = QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
        found.text = found.face;
        for (const auto& [pixel, count] : counts)
            if (contrastRatio(QColor(pixel), found.face) > contrastRatio(found.text, found.face))
                found.text = QColor(pixel);
        return found;
    };
    for (const bool dark : {false, true}) {
        window.setPalette(dark ? breezeDarkPalette() : QApplication::palette());
        const Look off = look(false), on = look(true);
        const std::string where = dark ? "dark: " : "light: ";
        EXPECT_GE(contrastRatio(off.face, on.face), 1.5)
            << where << off.face.name().toStdString() << " unchecked, "
            << on.face.name().toStdString() << " checked";
        EXPECT_GE(contrastRatio(on.text, on.face), 4.5)
            << where << on.text.name().toStdString() << " on " << on.face.name().toStdString();
    }
}

// The chord's text widens as modifiers are added; at no width of the
// inspector may toggling one move the others under the pointer.
TEST_F(ShortcutEditorTest, TogglingAModifierMovesNoToggle) {
    auto positions = [&] {
        QApplication::processEvents();
        std::vector<QPoint> at;
        for (size_t i = 0; i < 4; ++i) at.push_back(editor->toggle(i).mapTo(&window, QPoint()));
        return at;
    };
    for (int width = 240; width <= 540; width += 20) {
        chord = KeyChord{4, HIDModifiers{}};  // A
        editor->refresh();
        window.resize(width, window.height());
        const std::vector<QPoint> before = positions();
        for (size_t i = 0; i < 4; ++i) {
            QTest::mouseClick(&editor->toggle(i), Qt::LeftButton);
            EXPECT_EQ(positions(), before) << "at " << width << " px, after toggle " << i;
        }
        EXPECT_EQ(chord.modifiers, M::control() | M::option() | M::shift() | M::command());
    }
}

TEST_F(ShortcutEditorTest, KeyPickerHasAHeaderPerGroupThenItsKeys) {
    const QComboBox& picker = editor->keyPicker();
    auto* model = qobject_cast<QStandardItemModel*>(picker.model());
    ASSERT_NE(model, nullptr);
    int row = 0;
    for (const HIDKeyNames::Group& group : HIDKeyNames::groups()) {
        const QStandardItem* header = model->item(row++);
        EXPECT_EQ(header->text().toStdString(), group.title);
        EXPECT_FALSE(header->isEnabled());
        for (uint16_t usage : group.usages) {
            EXPECT_EQ(model->item(row)->text().toStdString(), HIDKeyNames::glyphName(usage));
            EXPECT_TRUE(model->item(row)->isEnabled());
            EXPECT_EQ(model->item(row++)->data(Qt::UserRole).toUInt(), usage);
        }
    }
    EXPECT_EQ(row, picker.count());
}

TEST_F(ShortcutEditorTest, EachEditWritesTheWholeChord) {
    chord = {73, M::control()};
    editor->refresh();
    // A picked key keeps the modifiers.
    QComboBox& picker = editor->keyPicker();
    const int b = picker.findData(5, Qt::UserRole);
    picker.setCurrentIndex(b);
    picker.activated(b);
    EXPECT_EQ(chord, (KeyChord{5, M::control()}));
    // A toggle adds or removes its bit; one already on writes the same chord.
    editor->toggle(3).click();  // Super on
    EXPECT_EQ(chord, (KeyChord{5, M{9}}));
    editor->toggle(0).click();  // Ctrl off
    EXPECT_EQ(chord, (KeyChord{5, M::command()}));
    emit editor->toggle(3).clicked(true);
    EXPECT_EQ(writes.back(), (KeyChord{5, M::command()}));
    EXPECT_EQ(toggles(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(editor->chordField().text(), "Super+B");
    // A preset replaces both.
    QMenu* menu = editor->presetsButton().menu();
    ASSERT_EQ(menu->actions().size(), 13);
    // An ampersand shows as itself, never as a mnemonic.
    for (QAction* preset : menu->actions())
        EXPECT_TRUE(QKeySequence::mnemonic(preset->text()).isEmpty()) << preset->text().toStdString();
    EXPECT_EQ(menu->actions().back()->text(), "Force Quit, KDE Plasma (Ctrl+Alt+Esc)");
    menu->actions().back()->trigger();
    EXPECT_EQ(chord, (KeyChord{41, M::control() | M::option()}));
    EXPECT_EQ(editor->chordField().text(), "Ctrl+Alt+Esc");
    EXPECT_EQ(editor->presetsButton().toolTip(),
              "Common system shortcuts, for when the recorder cannot capture them");
}

TEST_F(ShortcutEditorTest, RecordingShiftSuperFourWritesTheChordAndCloses) {
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), &window);
    shortcut.setContext(Qt::ApplicationShortcut);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    chord = {4, M::none()};
    editor->refresh();
    record();
    EXPECT_EQ(editor->popover().heldText(), "Waiting…");
    // Untrusted offscreen: the app's own filter listens.
    EXPECT_EQ(editor->popover().monitor()->way(), KeyMonitor::Way::local);

    // No shortcut of the app fires while recording; Ctrl alone records nothing.
    press(kCtrl, Qt::Key_Control);
    EXPECT_EQ(editor->popover().heldText(), "Ctrl");
    press(kT, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(chord, (KeyChord{23, M::control()}));
    EXPECT_FALSE(editor->isRecording());
    EXPECT_FALSE(editor->popover().isVisible());
    release(kCtrl, Qt::Key_Control);

    record();
    press(kShift, Qt::Key_Shift);
    press(kSuper, Qt::Key_Meta, Qt::ShiftModifier);
    EXPECT_EQ(editor->popover().heldText(), "Shift+Super");
    EXPECT_TRUE(writes.size() == 1u);
    press(kFour, Qt::Key_Dollar, Qt::ShiftModifier | Qt::MetaModifier);
    EXPECT_EQ(chord, (KeyChord{33, M{10}}));
    EXPECT_EQ(editor->chordField().text(), "Shift+Super+4");
    EXPECT_FALSE(editor->isRecording());
    EXPECT_FALSE(editor->popover().isVisible());
    EXPECT_EQ(editor->popover().monitor(), nullptr);
    release(kSuper, Qt::Key_Meta, Qt::ShiftModifier);
    release(kShift, Qt::Key_Shift);

    // Closed, the recorder hears nothing and the shortcut works again.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    press(kCtrl, Qt::Key_Control);
    press(kT, Qt::Key_T, Qt::ControlModifier);
    release(kCtrl, Qt::Key_Control);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(writes.size(), 2u);
}

TEST_F(ShortcutEditorTest, EscapeAloneCancelsModifiersAloneAndUnknownKeysDoNot) {
    record();
    press(kAlt, Qt::Key_Alt);
    press(kSuper, Qt::Key_Meta, Qt::AltModifier);
    EXPECT_EQ(editor->popover().heldText(), "Alt+Super");
    release(kSuper, Qt::Key_Meta, Qt::AltModifier);
    release(kAlt, Qt::Key_Alt);
    EXPECT_EQ(editor->popover().heldText(), "Waiting…");
    // A key without a usage is swallowed and the popup stays.
    press(kScrollLock, Qt::Key_ScrollLock);
    EXPECT_TRUE(editor->popover().isVisible());
    EXPECT_TRUE(writes.empty());

    press(kEscape, Qt::Key_Escape);
    EXPECT_FALSE(editor->popover().isVisible());
    EXPECT_FALSE(editor->isRecording());
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(chord, (KeyChord{33, M{10}}));
    release(kEscape, Qt::Key_Escape);

    // With modifiers, Escape is an ordinary key.
    record();
    press(kAlt, Qt::Key_Alt);
    press(kSuper, Qt::Key_Meta, Qt::AltModifier);
    press(kEscape, Qt::Key_Escape, Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(chord, (KeyChord{41, M{12}}));
    release(kSuper, Qt::Key_Meta, Qt::AltModifier);
    release(kAlt, Qt::Key_Alt);

    // A plain key records without modifiers.
    record();
    press(kA, Qt::Key_A);
    EXPECT_EQ(chord, (KeyChord{4, M::none()}));
}

TEST_F(ShortcutEditorTest, TheAllowButtonShowsOnlyWhereTheDesktopCanAsk) {
    record();
    ShortcutCapturePopover& popover = editor->popover();
    EXPECT_TRUE(popover.caption().text().startsWith("Shortcuts the desktop reserves"));
    EXPECT_TRUE(popover.allowButton().isVisible());
    KeyMonitor* first = popover.monitor();
    popover.allowButton().click();
    EXPECT_EQ(trust.asked, 1);
    EXPECT_TRUE(popover.isTrusted());
    EXPECT_EQ(popover.caption().text(),
              "System shortcuts such as Super+D are captured too. Press Escape to cancel.");
    EXPECT_FALSE(popover.allowButton().isVisible());
    // A screen reader reads the popup by what it asks, then what it tells.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&popover);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "Press the new shortcut");
    EXPECT_EQ(read->text(QAccessible::Description), popover.caption().text());
    // A new monitor; offscreen the keyboard cannot be held, so it reads the app's keys.
    ASSERT_NE(popover.monitor(), nullptr);
    EXPECT_NE(popover.monitor(), first);
    EXPECT_EQ(popover.monitor()->way(), KeyMonitor::Way::local);
    press(kEscape, Qt::Key_Escape);
    EXPECT_FALSE(popover.isVisible());

    trust.trusted = false;
    trust.prompts = false;
    record();
    EXPECT_FALSE(popover.isTrusted());
    EXPECT_FALSE(popover.allowButton().isVisible());
    EXPECT_EQ(popover.caption().text(),
              "This session does not let Tarn hold the keyboard, so shortcuts the desktop "
              "reserves cannot be recorded. Press Escape to cancel.");
    // Dismissed without a key: stopped, and stopping again is harmless.
    popover.hide();
    EXPECT_FALSE(editor->isRecording());
    EXPECT_EQ(popover.monitor(), nullptr);
}

TEST(KeyMonitor, StopsTwiceAndOnDestruction) {
    paneApplication();
    QWidget window;
    int keys = 0;
    {
        KeyMonitor monitor(window, true, {{}, [&](KeyChord) { ++keys; }, {}});
        // Not shown: nothing to hold, so the app's keys are read.
        EXPECT_EQ(monitor.way(), KeyMonitor::Way::local);
        monitor.stop();
        monitor.stop();
        EXPECT_EQ(monitor.way(), KeyMonitor::Way::idle);
    }
    auto monitor = std::make_unique<KeyMonitor>(
        window, false, KeyCaptureLogic::Callbacks{{}, [&](KeyChord) { ++keys; }, {}});
    monitor.reset();
    QKeyEvent event(QEvent::KeyPress, Qt::Key_A, {}, kA + 8, 0, 0);
    QApplication::sendEvent(&window, &event);
    EXPECT_EQ(keys, 0);
}

}  // namespace
}  // namespace tarn
