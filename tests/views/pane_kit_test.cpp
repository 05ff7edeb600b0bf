// The pieces the panes share, offscreen.
#include "views/pane_kit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "support/window_geometry_checks.h"

namespace tarn {
namespace {

// Asks for the QApplication ahead of the test body, as no widget can be built without one.
class PaneKitTest : public ::testing::Test {
protected:
    QApplication& app = paneApplication();
};

TEST_F(PaneKitTest, SyncedTextKeepsTheCursorAndSaysNothing) {
    QLineEdit field;
    int changes = 0;
    QObject::connect(&field, &QLineEdit::textChanged, [&] { ++changes; });
    // setText() emits textChanged and leaves the cursor at the end, so the cursor is placed and
    // the count zeroed after it; what is counted from here on comes from syncText().
    field.setText("Work");
    field.setCursorPosition(2);
    changes = 0;
    // A plain setText() with the same text would move the cursor from 2 to 4, under the hands of
    // someone typing.
    syncText(field, "Work");
    EXPECT_EQ(field.cursorPosition(), 2);
    syncText(field, "Home");
    EXPECT_EQ(field.text(), "Home");
    EXPECT_EQ(changes, 0);
}

TEST_F(PaneKitTest, WarningLineShowsWhileThereIsAMessage) {
    QWidget window;
    auto* line = new WarningLine(&window);
    // isVisible() is false for a child of a hidden window, so the window is shown first; otherwise
    // the empty line would pass for the wrong reason.
    window.show();
    EXPECT_FALSE(line->isVisible());
    line->setMessage("The symbol was not found");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->message(), "The symbol was not found");
    line->setMessage({});
    EXPECT_FALSE(line->isVisible());
}

TEST_F(PaneKitTest, FormSectionHidesWhatItLacks) {
    FormPage page;
    FormSection& plain = page.addSection();
    FormSection& named = page.addSection("Photos");
    named.setFooter("Photos are shown in this order.");
    page.resize(400, 300);
    page.show();
    EXPECT_FALSE(plain.header().isVisible());
    EXPECT_FALSE(plain.footer().isVisible());
    EXPECT_TRUE(named.header().isVisible());
    EXPECT_TRUE(named.footer().wordWrap());
    EXPECT_TRUE(named.footer().isVisible());
}

// A screen reader reads the row's label as the label of a control that has
// none; a box keeps its own text, and a row of several controls names each.
TEST_F(PaneKitTest, ARowsLabelNamesItsControl) {
    FormSection section;
    auto* timeout = new QComboBox;
    section.addRow("Idle timeout", timeout);
    auto* named = new QLineEdit;
    // Named before addRow(), so the row finds a name in place and leaves it; the combo box above
    // has none and takes "Idle timeout".
    named->setAccessibleName("Symbol");
    section.addRow("Ticker", named);
    auto* box = new QCheckBox("Flip Display");
    section.addRow("Display", box);
    auto* unlabelled = new QCheckBox;
    section.addRow("Latching", unlabelled);
    // A bare widget stands for a row of several controls: it gets no name from the row, as the
    // label would not tell its parts apart.
    auto* stack = new QWidget;
    section.addRow("Brightness", stack);
    EXPECT_EQ(timeout->accessibleName(), "Idle timeout");
    EXPECT_EQ(named->accessibleName(), "Symbol");
    EXPECT_EQ(box->accessibleName(), "");
    EXPECT_EQ(unlabelled->accessibleName(), "Latching");
    EXPECT_EQ(stack->accessibleName(), "");
    // The combo box is announced by its label, not by its item.
    timeout->addItem("5 minutes");
    EXPECT_EQ(accessibleNameOf(*timeout), "Idle timeout");
    // The property still says "Symbol", yet the name read through the accessibility helper is the
    // row's label: the two can differ, so both are checked.
    EXPECT_EQ(accessibleNameOf(*named), "Ticker");
    EXPECT_EQ(accessibleNameOf(*box), "Flip Display");
}

TEST_F(PaneKitTest, PopupIsOpenExactlyWhileItsFlagIsSet) {
    QWidget window;
    auto* button = new QPushButton("Record…", &window);
    window.show();
    // The flag is the one record of whether the popup is open: the first lambda reads it, the
    // second writes it. It is declared before the popup, so the captured reference outlives it.
    bool open = false;
    AnchoredPopup popup(*button, {[&] { return open; }, [&](bool value) { open = value; }});
    EXPECT_TRUE(popup.windowFlags() & Qt::Popup);
    open = true;
    popup.refresh();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_GE(popup.frameGeometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    popup.close();  // as a click outside or Escape would
    EXPECT_FALSE(open);
    open = true;
    popup.refresh();
    open = false;
    popup.refresh();
    EXPECT_FALSE(popup.isVisible());
}

TEST(PopupGeometry, StaysOnTheScreenBesideItsAnchor) {
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char* what;
        QRect anchor;
        QSize size;
        PopupPlace place;
        QRect expected;
    };
    // Below starts at the anchor's lower edge, 100 + 24 = 124. From 760 the popup would end at
    // 984, past 800, so it goes above, at 760 - 200 = 560. With 600 of height neither side has
    // room, so it is pushed in to 800 - 600 = 200 and covers the anchor; 900 is cut to 800.
    // Sideways, 1200 + 320 passes 1280, which gives x = 960. Beside starts at 600 + 24 = 624, or
    // flips to 1256 - 520 = 736.
    const Case cases[] = {
        {"room below", {100, 100, 80, 24}, {320, 200}, PopupPlace::below, {100, 124, 320, 200}},
        {"none below: above", {100, 760, 80, 24}, {320, 200}, PopupPlace::below,
         {100, 560, 320, 200}},
        {"right edge: moved in", {1200, 100, 80, 24}, {320, 200}, PopupPlace::below,
         {960, 124, 320, 200}},
        {"room on neither side: moved in", {100, 300, 80, 24}, {320, 600}, PopupPlace::below,
         {100, 200, 320, 600}},
        {"taller than the screen", {100, 300, 80, 24}, {320, 900}, PopupPlace::below,
         {100, 0, 320, 800}},
        {"beside", {600, 100, 24, 24}, {520, 300}, PopupPlace::beside, {624, 100, 520, 300}},
        {"beside at the right edge: leading side", {1256, 100, 24, 24}, {520, 300},
         PopupPlace::beside, {736, 100, 520, 300}},
        {"beside near the bottom: moved up", {600, 700, 24, 24}, {520, 300}, PopupPlace::beside,
         {624, 500, 520, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popupGeometry(c.anchor, c.size, screen, c.place), c.expected) << c.what;
}

// A popup under a button at the screen's bottom right, as the profile bar's
// is in a maximised window, while rows come and go.
TEST_F(PaneKitTest, PopupOpensOnTheScreenAndFollowsItsContent) {
    QWidget window;
    auto* button = new QPushButton("Apps", &window);
    window.showMaximized();
    QApplication::processEvents();
    // 40 points from the right edge leave no room for 320, and the bottom leaves none below, so
    // the popup has to move both in and up.
    button->move(window.width() - 40, window.height() - button->height());
    bool open = false;
    AnchoredPopup popup(*button, {[&] { return open; }, [&](bool value) { open = value; }});
    popup.setFixedWidth(320);
    auto* rows = new QVBoxLayout(&popup);
    rows->addWidget(new QLabel("Linked apps"));
    open = true;
    popup.refresh();
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect available = popup.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(popup.frameGeometry())) << popup.frameGeometry().y();
    // bottom() is the last row inside a QRect, one less than the edge, so a popup resting on the
    // button ends at anchor.top() - 1.
    EXPECT_LE(popup.frameGeometry().bottom(), anchor.top());

    for (int i = 0; i < 6; ++i) rows->addWidget(new QLabel(QString("App %1").arg(i)));
    QApplication::processEvents();
    EXPECT_GE(popup.height(), popup.sizeHint().height());
    EXPECT_TRUE(available.contains(popup.frameGeometry()));
    EXPECT_LE(popup.frameGeometry().bottom(), anchor.top());
    expectWindowFits(popup, "popup with rows added");

    while (rows->count() > 1) delete rows->itemAt(1)->widget();
    // Deleting a row posts a layout request; the popup takes its smaller size when that is
    // handled.
    QApplication::processEvents();
    EXPECT_EQ(popup.height(), popup.sizeHint().height());
    EXPECT_LE(popup.frameGeometry().bottom(), anchor.top());
    // Together with the check above this holds the bottom within two rows of the button: a popup
    // that shrank but kept its old top would leave a gap.
    EXPECT_GE(popup.frameGeometry().bottom(), anchor.top() - 2);
}

// A narrow form puts a wide control under its label; a wide one keeps the two
// on one line. A long text elides and keeps its whole in the tooltip.
TEST_F(PaneKitTest, NarrowFormsWrapTheirRowsAndElideLongTexts) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* section = new FormSection("Action");
    auto* picker = new QComboBox;
    picker->addItem("Emoji & Symbols, the long way round");
    section->addRow("Shortcut", picker);
    const QString command = "sysctl -n vm.loadavg | awk '{print $2}' | tr -d '\\n' | cut -c1-4";
    auto* elided = new ElidedLabel(command);
    section->addRow(elided);
    layout->addWidget(section);
    window.resize(240, 200);
    window.show();
    QApplication::processEvents();
    expectWindowFits(window, "narrow");
    EXPECT_GT(picker->y(), 0);  // under its label
    EXPECT_TRUE(elided->isElided());
    EXPECT_EQ(elided->toolTip(), command);

    window.resize(700, 200);
    QApplication::processEvents();
    expectWindowFits(window, "wide");
    // right() is x + width - 1, so this holds when the picker ends flush with its row.
    EXPECT_EQ(picker->geometry().right(), picker->parentWidget()->width() - 1);
    EXPECT_LT(picker->y(), 10);  // beside its label
    EXPECT_FALSE(elided->isElided());
    EXPECT_EQ(elided->toolTip(), "");
}

// Texts coloured from the palette, with and without a style sheet, built
// under one scheme and read as drawn after the application's palette changed
// to another, and back.
TEST_F(PaneKitTest, ColoursFromThePaletteFollowASchemeChangedWhileShown) {
    // The palette is application-wide. The last round sets this copy again, so later tests start
    // from the palette found here.
    const QPalette light = QApplication::palette();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(secondaryLabel("Drag keys to rearrange."));
    auto* failure = new QPushButton("Clear Key");
    setTextColor(*failure, kFailureRed);
    layout->addWidget(failure);
    auto* link = new QPushButton("Settings");
    link->setFlat(true);
    // The sheet is given as a function, since a finished string would keep the colour of the first
    // palette.
    setPaletteStyleSheet(*link, [link] {
        return QStringLiteral("QPushButton { border: none; color: %1; }")
            .arg(secondaryLabelColor(inheritedPalette(*link)).name());
    });
    layout->addWidget(link);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window is built once, before the loop, so a colour worked out at build time and kept
    // would show up as poor contrast in a later round.
    for (const auto& [name, palette] :
         {std::pair{"dark", breezeDarkPalette()}, std::pair{"high contrast", highContrastPalette()},
          std::pair{"light", light}}) {
        QApplication::setPalette(palette);
        // The window passes the palette on as it handles its own event, and
        // a style sheet is made again after that.
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
        const auto texts = textContrasts(window, Glyphs::asDrawn);
        // The label and the two buttons. Without the count, a text that was not found would pass
        // unmeasured.
        EXPECT_EQ(texts.size(), 3u) << name;
        for (const TextContrast& text : texts)
            EXPECT_GE(text.ratio, 4.5) << name << ": " << text.description.toStdString();
    }
}

}  // namespace
}  // namespace tarn
