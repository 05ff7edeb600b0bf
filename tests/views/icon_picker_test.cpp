// The icon picker's row and popup, offscreen, over a host that files its
// writes as the key inspector does: a write that changes nothing is no edit,
// and the picker's group makes one choice one "Change Icon" step.
#include "views/icon_picker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <tuple>

#include "base/files.h"
#include "base/undo_manager.h"
#include "platform/character_palette.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"
#include "support/window_geometry_checks.h"
#include "views/contrast_style.h"
#include "views/icon_picker_popover.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using D = DeviceIcon;

// A palette that types its pick into the focused field, as the desktop's would.
struct FakePalette : CharacterPalette {
    bool available = true;
    int opened = 0;
    bool isAvailable() const override { return available; }
    void open() override { ++opened; }
    void pick(const QString& character) {
        // The cast gives null when nothing is focused or the focus is on another kind of widget,
        // so a pick also checks that the popup left its text field focused. The ASSERT leaves only
        // this method; the calling test goes on.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        field->insert(character);
    }
};

// Holds the three values a key would store and the picker that edits them. make() wraps each value
// in a binding, so a choice in the popup runs through the picker's group function into field()'s
// setter, which changes the value, notes its name in changed and registers its undo. A test sets
// the values before make(), or calls refresh() after changing them directly.
class IconPickerTest : public ::testing::Test {
protected:
    // Application lookup follows the XDG data directories, so both point into this test's own
    // temporary directory. The applications installed on the machine then can't change a result,
    // and Mail exists only after installMail().
    IconPickerTest() {
        ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
    }
    ~IconPickerTest() override {
        // A test may end with its popup open, or without having called make(), when picker is
        // still null. Closing comes first, while the values and the window that the popup works
        // with still exist.
        if (picker) picker->setPresented(false);
        // setCentralWidget gave the window ownership of form, but form is a member of this
        // fixture. This takes it back before either of them is destroyed.
        window.takeCentralWidget();
    }

    // Installs an application whose id, org.example.Mail, is its desktop file's name without the
    // suffix. Call it before make() with that id. Its icon is named by absolute path, so no icon
    // theme takes part, and it is plain red so that a test can recognise it by one pixel.
    void installMail() {
        const fs::path icon = dir.path() / "red.png";
        QImage red(64, 64, QImage::Format_ARGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(icon.string())));
        ASSERT_TRUE(files::writeAtomically(dir.path() / "home/applications/org.example.Mail.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Mail\n"
                                           "Exec=mail\nIcon=" + icon.string() + "\n")
                        .ok());
    }

    // Builds the getter and setter pair through which the picker reaches one value. Both keep a
    // reference, so the value must outlive the picker; here each one is a member of the fixture.
    template <typename T>
    Binding<T> field(T& value, const char* name) {
        return {[&value] { return value; },
                [this, &value, name](T next) {
                    // Returning before anything is noted or registered is what lets a test tell a
                    // choice that changed nothing: changed stays empty and the undo history gains
                    // no step.
                    if (next == value) return;
                    const T old = value;
                    value = next;
                    changed.push_back(name);
                    // The undo handler holds a copy of the old value and assigns it directly, not
                    // through this setter. Undoing therefore adds no name to changed and registers
                    // nothing itself.
                    undo.registerUndo(this, [&value, old] { value = old; });
                }};
    }
    // Builds the picker over the fixture's values and shows it in a window. A test calls it once,
    // after preparing the values, the environment and any installed application that the picker
    // should find.
    void make(bool allowsEmoji, std::optional<AppTarget> app) {
        picker = new IconPicker({field(icon, "icon"), field(emoji, "emoji"),
                                 field(appIcon, "appIcon")},
                                allowsEmoji, std::move(app),
                                [this](const std::function<void()>& writes) {
                                    // The writes must run between beginGroup and endGroup, since
                                    // each setter registers an undo of its own. Choosing an emoji
                                    // over a symbol, for example, writes emoji and then icon, and
                                    // one undo takes both back.
                                    undo.beginGroup();
                                    writes();
                                    undo.setActionName("Change Icon");
                                    undo.endGroup();
                                });
        // The fake is handed over before any popup opens, so pressing the button for more
        // characters raises a counter and doesn't open a desktop tool.
        picker->setCharacterPalette(palette);
        picker->addTo(form);
        window.setCentralWidget(&form);
        window.resize(700, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Opens the popup as a user does, with a click on the row. The reference serves this opening
    // only: a test that closes the popup and opens it again takes the new one from here.
    IconPickerPopover& open() {
        picker->click();
        EXPECT_TRUE(picker->isPresented());
        EXPECT_NE(picker->popover(), nullptr);
        EXPECT_TRUE(picker->popover()->isVisible());
        return *picker->popover();
    }
    // Searches the cells shown now, so the result is null when the search text has filtered the
    // symbol out. A cell found before the search changed should be looked up again.
    static IconCell* cell(IconPickerPopover& popover, DeviceIcon icon) {
        for (IconCell* cell : popover.symbolCells())
            if (cell->symbol() == icon) return cell;
        return nullptr;
    }
    // Asks both the picker and Qt, because the picker could count itself closed while a popup
    // window still held the mouse and keyboard.
    void expectClosed() {
        EXPECT_FALSE(picker->isPresented());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }

    // This member comes first because members are built in the order they are declared, and Qt
    // needs its application object before a widget such as window or form can be constructed.
    QApplication& app = paneApplication();
    TempDir dir;
    FakePalette palette;
    UndoManager undo;
    // These three are the stored key. They are independent of each other: appIcon can be true
    // while icon still holds a symbol, which then shows again once the app's icon is not used.
    std::optional<DeviceIcon> icon;
    std::optional<std::string> emoji;
    bool appIcon = false;
    // The names of the values that really changed, in the order they were written. Undo doesn't
    // remove any.
    std::vector<std::string> changed;
    QMainWindow window;
    FormSection form;
    IconPicker* picker = nullptr;
};

// A screen reader hears the row's label, then what the picker shows.
TEST_F(IconPickerTest, AScreenReaderHearsItsLabelThenWhatItShows) {
    make(false, std::nullopt);
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(shown, nullptr);
    const QString before = picker->previewText().text();
    icon = D::play;
    picker->refresh();
    // Without this check the last line could pass on a stale text: it shows that refresh() really
    // changed the preview after the accessible interface had been fetched.
    ASSERT_NE(picker->previewText().text(), before);
    EXPECT_EQ(shown->text(QAccessible::Name), "Icon");
    EXPECT_EQ(shown->text(QAccessible::Description), picker->previewText().text());
}

TEST_F(IconPickerTest, SymbolsOnlyShowNoTabsAndTheFontFooter) {
    make(false, std::nullopt);
    IconPickerPopover& popover = open();
    EXPECT_EQ(popover.tabSwitch(), nullptr);
    EXPECT_EQ(popover.appIconRow(), nullptr);
    EXPECT_EQ(popover.footer().text(), "Symbols are built into Tarn's font.");
    // With emoji not allowed, asking for that tab must be ignored. The tab, the missing field and
    // the footer below are checked again for that reason.
    popover.setTab(IconPickerTab::emoji);
    EXPECT_EQ(popover.tab(), IconPickerTab::symbols);
    EXPECT_EQ(popover.emojiField(), nullptr);
    EXPECT_EQ(popover.footer().text(), "Symbols are built into Tarn's font.");
    EXPECT_EQ(popover.symbolCells().size(), 56u);
    // Nothing is set on the key, neither symbol, emoji nor app icon, so there is nothing to clear.
    EXPECT_FALSE(popover.noIconButton().isEnabled());
    // The grid's 8 columns fit beside the scroll bar, inside the frame.
    popover.show();
    // Pending layout events must be handled first, or the check would measure cells and scroll bar
    // before they have their final places.
    QApplication::processEvents();
    expectWindowFits(popover, "symbols only");
}

TEST_F(IconPickerTest, EmojiTabSwitchesFooterAndEachOpeningStartsAfresh) {
    make(true, std::nullopt);
    IconPickerPopover* popover = &open();
    ASSERT_NE(popover->tabSwitch(), nullptr);
    // This text matches no symbol. It is left in the field on purpose, so that the second opening
    // can show that neither the search nor the tab carries over.
    popover->searchField().setText("qqq");
    EXPECT_TRUE(popover->symbolCells().empty());
    popover->setTab(IconPickerTab::emoji);
    EXPECT_EQ(popover->footer().text(), "Emoji are drawn on the computer and sent to Tarn.");
    EXPECT_EQ(popover->emojiCells().size(), 48u);
    popover->emojiField()->setText("abc");  // no emoji: stays, nothing written
    EXPECT_TRUE(picker->isPresented());
    EXPECT_EQ(popover->emojiField()->text(), "abc");
    popover->close();
    expectClosed();
    // An object given to deleteLater() goes only when its DeferredDelete event is delivered.
    // Sending those events here removes what the closed popup left behind before a new one is
    // opened.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    popover = &open();
    EXPECT_EQ(popover->tab(), IconPickerTab::symbols);
    EXPECT_EQ(popover->searchField().text(), "");
    EXPECT_EQ(popover->symbolCells().size(), 56u);
    // Searching, changing tabs, typing text without an emoji and closing are not choices, so none
    // of them may write to the key.
    EXPECT_TRUE(changed.empty());
}

// A screen reader toggles a tab through its accessibility action.
// Open while the desktop switches to high contrast and back, the popup looks
// as one opened after the switch, pixel for pixel, and under high contrast
// its symbol grid's scroll bar shows its handle at 3:1.
TEST_F(IconPickerTest, FollowsASchemeChangedWhileOpen) {
    const QPalette light = QApplication::palette();
    // A caret that blinks would make two looks differ.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    make(true, std::nullopt);
    auto settle = [] {
        // Handling a palette change can post further events for styling, layout and painting.
        // Several rounds let these finish before a picture is taken.
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
    };
    // Both directions are needed: a popup could take on the new colours correctly yet keep
    // something of high contrast on the way back.
    for (const auto& [name, from, to] :
         {std::tuple{"light to high contrast", light, highContrastPalette()},
          std::tuple{"high contrast to light", highContrastPalette(), light}}) {
        QApplication::setPalette(from);
        settle();
        IconPickerPopover* popover = &open();
        settle();
        QApplication::setPalette(to);
        settle();
        // The picture of the popup that lived through the switch. Within this loop the name hides
        // the fixture's list of changed values.
        const QImage changed = popover->grab().toImage();
        const bool highContrast = ContrastStyle::facelessControls(QApplication::palette());
        if (highContrast) {
            const std::vector<TextContrast> handles = scrollBarContrasts(*popover);
            // Exactly one handle is expected. With none found, the loop below would have nothing
            // to check and would pass.
            EXPECT_EQ(handles.size(), 1u) << name;
            for (const TextContrast& handle : handles)
                EXPECT_GE(handle.ratio, 3) << name << ": " << handle.description.toStdString();
        }
        // The open popup has to go before the comparison, so that the next one is built entirely
        // under the new palette.
        picker->setPresented(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        popover = &open();
        settle();
        EXPECT_TRUE(changed == popover->grab().toImage()) << name;
        picker->setPresented(false);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Palette and caret time belong to the whole application, so later tests would inherit them.
    // The checks in this body are EXPECTs, which don't leave the test, so these lines are reached
    // after a failed check too.
    QApplication::setPalette(light);
    QApplication::setCursorFlashTime(flashTime);
}

TEST_F(IconPickerTest, TheEmojiTabOpensThroughAccessibility) {
    make(true, std::nullopt);
    IconPickerPopover& popover = open();
    ASSERT_NE(popover.tabSwitch(), nullptr);
    const auto tabs = popover.tabSwitch()->findChildren<QPushButton*>();
    ASSERT_EQ(tabs.size(), 2);
    // Uses the accessibility action and not a click, since a button can answer the mouse and still
    // ignore a screen reader. The second button is the emoji tab, and the first must lose its
    // check in turn.
    ASSERT_TRUE(toggleThroughAccessibility(*tabs[1]));
    EXPECT_EQ(popover.tab(), IconPickerTab::emoji);
    EXPECT_EQ(popover.footer().text(), "Emoji are drawn on the computer and sent to Tarn.");
    EXPECT_FALSE(tabs[0]->isChecked());
}

TEST_F(IconPickerTest, AMissingAppGivesNoRowAndThePreviewFallsBack) {
    struct Case {
        std::optional<DeviceIcon> icon;
        std::optional<std::string> emoji;
        QString preview;
        bool image;
    };
    // appIcon is true in each case, but the app isn't installed, so the preview falls to the next
    // choice: the emoji if there is one, as text even with a symbol set, then the symbol with its
    // image, then "None".
    const Case cases[] = {
        {D::play, "🔥", "🔥", false},
        {D::play, {}, "Play", true},
        {{}, {}, "None", false},
    };
    make(true, AppTarget{"org.example.Missing", "Missing"});
    for (const Case& c : cases) {
        icon = c.icon;
        emoji = c.emoji;
        appIcon = true;
        // The values were assigned directly, behind the picker's back, so it has to be told to
        // read them again.
        picker->refresh();
        EXPECT_EQ(picker->previewText().text(), c.preview);
        EXPECT_EQ(picker->previewImage().isVisible(), c.image) << c.preview.toStdString();
    }
    IconPickerPopover& popover = open();
    EXPECT_EQ(popover.appIconRow(), nullptr);
}

TEST_F(IconPickerTest, TheAppIconKeepsTheSymbolChosenUnderneath) {
    installMail();
    icon = D::envelope;
    make(true, AppTarget{"org.example.Mail", "Mail"});
    // appIcon is still false here, so this text stands for the envelope symbol and not for the app
    // of the same name. It turns into "App Icon" after the row is clicked.
    EXPECT_EQ(picker->previewText().text(), "Mail");
    IconPickerPopover* popover = &open();
    ASSERT_NE(popover->appIconRow(), nullptr);
    EXPECT_EQ(popover->appIconRow()->accessibleName(), "Use Mail’s icon");
    EXPECT_FALSE(popover->appIconCheckmark()->isVisible());
    popover->appIconRow()->click();
    expectClosed();
    EXPECT_EQ(changed, std::vector<std::string>{"appIcon"});
    EXPECT_EQ(icon, D::envelope);
    EXPECT_EQ(picker->previewText().text(), "App Icon");
    ASSERT_FALSE(picker->previewImage().pixmap().isNull());
    // The file written by installMail() is red all over, so a red pixel shows that the picture
    // came from the app's desktop entry and not from the envelope.
    EXPECT_EQ(picker->previewImage().pixmap().toImage().pixelColor(8, 8), Qt::red);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    popover = &open();
    EXPECT_TRUE(popover->appIconCheckmark()->isVisible());
    ASSERT_NE(cell(*popover, D::envelope), nullptr);
    // The checkmark and the highlighted cell appear together: the app's icon is in use, and the
    // symbol below it is still remembered.
    EXPECT_TRUE(cell(*popover, D::envelope)->isHighlighted());
    EXPECT_FALSE(cell(*popover, D::play)->isHighlighted());
    EXPECT_TRUE(popover->noIconButton().isEnabled());
}

TEST_F(IconPickerTest, ChoosingTheChosenSymbolClosesAndAddsNoStep) {
    icon = D::play;
    make(true, std::nullopt);
    IconPickerPopover& popover = open();
    ASSERT_TRUE(cell(popover, D::play)->isHighlighted());
    cell(popover, D::play)->click();
    expectClosed();
    EXPECT_TRUE(changed.empty());
    EXPECT_FALSE(undo.canUndo());
}

// From the keyboard: the popup is read as the row and its icon, the search
// has the focus, Tab reaches the grid at the chosen symbol, which shows a
// ring, the arrows walk the grid and stop at its ends, and a search that
// finds nothing says so.
TEST_F(IconPickerTest, TheKeyboardWalksTheGridAndSeesWhereItIs) {
    icon = D::play;
    make(false, std::nullopt);
    IconPickerPopover& popover = open();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&popover);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), "Icon");
    EXPECT_EQ(read->text(QAccessible::Description), picker->previewText().text());
    EXPECT_EQ(QApplication::focusWidget(), &popover.searchField());

    const std::vector<IconCell*> cells = popover.symbolCells();
    IconCell* chosen = cell(popover, D::play);
    const auto at = std::find(cells.begin(), cells.end(), chosen) - cells.begin();
    // Play must not be the first cell, because the checks below compare it with its left
    // neighbour, cells[at - 1].
    ASSERT_GE(at, 1);
    QTest::keyClick(&popover.searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chosen)
        << QApplication::focusWidget()->metaObject()->className();
    // The ring is drawn at the cell's edge in the highlight colour, or on the
    // chosen one's face in the colour that reads on it.
    const auto ringAt = [](IconCell& c) {
        // Takes the middle pixel of the cell's top row, where the ring runs but the symbol doesn't
        // reach. Comparing names compares red, green and blue only, so a difference in alpha or
        // colour format doesn't matter.
        const QImage shot = c.grab().toImage();
        return shot.pixelColor(shot.width() / 2, 0).name() ==
               (c.isHighlighted() ? ContrastStyle::onCheckedFaceColor(c.palette())
                                  : c.palette().color(QPalette::Highlight))
                   .name();
    };
    EXPECT_TRUE(ringAt(*chosen));
    EXPECT_FALSE(ringAt(*cells[at - 1]));
    // A screen reader hears which one is chosen.
    auto selected = [](IconCell& c) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&c);
        return read && read->state().selectable && read->state().selected;
    };
    EXPECT_TRUE(selected(*chosen));
    EXPECT_FALSE(selected(*cells[at - 1]));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chosen)->text(QAccessible::Name),
              chosen->accessibleName());

    // A key and the index that should have the focus after it. The moves are chained: with the
    // chosen symbol at 10 and 8 columns, the focus goes to 9, 10, 18 and back to 10.
    struct Move {
        Qt::Key key;
        std::ptrdiff_t to;
    };
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(cells.size()) - 1;
    for (const Move& move : {Move{Qt::Key_Left, at - 1}, Move{Qt::Key_Right, at},
                             Move{Qt::Key_Down, at + IconPickerPopover::kColumns},
                             Move{Qt::Key_Up, at}}) {
        // The key goes to the widget that has the focus now, so each move starts where the one
        // before it ended.
        QTest::keyClick(QApplication::focusWidget(), move.key);
        EXPECT_EQ(QApplication::focusWidget(), cells[move.to]) << move.key;
    }
    cells.front()->setFocus();
    QTest::keyClick(cells.front(), Qt::Key_Left);
    QTest::keyClick(cells.front(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), cells.front());
    cells.back()->setFocus();
    QTest::keyClick(cells.back(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), cells[last]);
    // One Tab stop for the whole grid.
    int stops = 0;
    // TabFocus is a single bit that StrongFocus contains too, so the mask finds cells with either
    // policy. With more than one stop, Tab would have to step through the grid to leave it.
    for (IconCell* c : cells) stops += (c->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    EXPECT_EQ(stops, 1);

    EXPECT_FALSE(popover.noMatch().isVisibleTo(&popover));
    popover.searchField().setText("zzzz");
    EXPECT_TRUE(popover.symbolCells().empty());
    EXPECT_TRUE(popover.noMatch().isVisibleTo(&popover));
    EXPECT_EQ(popover.noMatch().text(), "No Results");
    popover.searchField().clear();
    EXPECT_FALSE(popover.noMatch().isVisibleTo(&popover));

    // Return picks the focused symbol, as Space does.
    const std::optional<DeviceIcon> next = popover.symbolCells()[at - 1]->symbol();
    // The cells are asked for again because the search emptied the grid and clearing it filled the
    // grid anew; those collected at the start may no longer be the ones shown.
    popover.symbolCells()[at - 1]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(icon, next);
}

TEST_F(IconPickerTest, OneChoiceIsOneUndoStepBackToWhatTheUserHad) {
    icon = D::play;
    make(true, std::nullopt);
    open().setTab(IconPickerTab::emoji);
    picker->popover()->emojiCells().at(15)->click();  // the heart
    expectClosed();
    EXPECT_EQ(emoji, "\u2764\uFE0F");
    EXPECT_EQ(icon, std::nullopt);
    // Choosing the emoji writes it first and then clears the symbol, which would otherwise remain
    // underneath. Both are real changes, so both names appear, in that order.
    EXPECT_EQ(changed, (std::vector<std::string>{"emoji", "icon"}));
    EXPECT_EQ(picker->previewText().text(), "\u2764\uFE0F");
    EXPECT_EQ(undo.undoActionName(), "Change Icon");
    undo.undo();
    // Not a symbol under the emoji: the key as it was.
    EXPECT_EQ(icon, D::play);
    EXPECT_EQ(emoji, std::nullopt);
    // The single undo above brought back both values, and nothing else is left to undo.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(IconPickerTest, AClickOutsideClosesUnchanged) {
    icon = D::play;
    make(true, std::nullopt);
    IconPickerPopover& popover = open();
    QPoint outside(-1, -1);
    const QRect inside = window.rect().adjusted(2, 2, -2, -2);
    // Looks for a point that is in the window but not under the popup. Each corner, drawn in by 2
    // pixels, is compared in global coordinates, and (-1, -1) remains only if the popup covers all
    // four.
    for (QPoint corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft(),
                          inside.bottomRight()})
        if (!popover.geometry().contains(window.mapToGlobal(corner))) outside = corner;
    ASSERT_NE(outside, QPoint(-1, -1));
    // The click goes to the native window and not to a widget, so it passes through Qt's own
    // handling of open popups, as a real one would.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, outside);
    expectClosed();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(icon, D::play);
}

TEST_F(IconPickerTest, TheEmojiFieldTakesAPastedOrPalettePickedEmoji) {
    make(true, std::nullopt);
    open().setTab(IconPickerTab::emoji);
    ASSERT_NE(picker->popover()->moreButton(), nullptr);
    // The emoji is picked out of the text around it, and finding one is enough to choose it and
    // close the popup, without Return.
    picker->popover()->emojiField()->insert("abc😀x");
    expectClosed();
    EXPECT_EQ(emoji, "😀");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    open().setTab(IconPickerTab::emoji);
    picker->popover()->moreButton()->click();
    EXPECT_EQ(palette.opened, 1);
    // The fake types into whatever has the focus, so this works only if pressing the button leaves
    // the emoji field focused.
    palette.pick("\U0001F680");
    expectClosed();
    EXPECT_EQ(emoji, "\U0001F680");
    EXPECT_EQ(undo.undoActionName(), "Change Icon");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Where the desktop has no palette, "More…" is not offered.
    palette.available = false;
    open().setTab(IconPickerTab::emoji);
    EXPECT_EQ(picker->popover()->moreButton(), nullptr);
    EXPECT_FALSE(desktopCharacterPalette().isAvailable());
}

TEST_F(IconPickerTest, NoIconClearsAllThreeAsOneStep) {
    installMail();
    icon = D::play;
    emoji = "🔥";
    appIcon = true;
    make(true, AppTarget{"org.example.Mail", ""});
    IconPickerPopover& popover = open();
    // The app was given without a name, so the row falls back to a general wording.
    EXPECT_EQ(popover.appIconRow()->accessibleName(), "Use the app’s icon");
    popover.noIconButton().click();
    expectClosed();
    // All three values were set beforehand, so each write is a real change and is noted. One undo
    // must then restore all of them.
    EXPECT_EQ(changed, (std::vector<std::string>{"icon", "appIcon", "emoji"}));
    EXPECT_EQ(picker->previewText().text(), "None");
    undo.undo();
    EXPECT_EQ(icon, D::play);
    EXPECT_EQ(emoji, "🔥");
    EXPECT_TRUE(appIcon);
}

}  // namespace
}  // namespace tarn
