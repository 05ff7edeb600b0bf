// The pieces the panes share, offscreen.
#include "views/pane_kit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "support/pane_fixture.h"

namespace tarn {
namespace {

class PaneKitTest : public ::testing::Test {
protected:
    QApplication& app = paneApplication();
};

TEST_F(PaneKitTest, SyncedTextKeepsTheCursorAndSaysNothing) {
    QLineEdit field;
    int changes = 0;
    QObject::connect(&field, &QLineEdit::textChanged, [&] { ++changes; });
    field.setText("Work");
    field.setCursorPosition(2);
    changes = 0;
    syncText(field, "Work");
    EXPECT_EQ(field.cursorPosition(), 2);
    syncText(field, "Home");
    EXPECT_EQ(field.text(), "Home");
    EXPECT_EQ(changes, 0);
}

TEST_F(PaneKitTest, WarningLineShowsWhileThereIsAMessage) {
    QWidget window;
    auto* line = new WarningLine(&window);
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

// A screen reader reads the row's label as the name of a control that has
// none; a box keeps its own text, and a row of several controls names each.
TEST_F(PaneKitTest, ARowsLabelNamesItsControl) {
    FormSection section;
    auto* timeout = new QComboBox;
    section.addRow("Idle timeout", timeout);
    auto* named = new QLineEdit;
    named->setAccessibleName("Symbol");
    section.addRow("Ticker", named);
    auto* box = new QCheckBox("Flip Display");
    section.addRow("Display", box);
    auto* unlabelled = new QCheckBox;
    section.addRow("Latching", unlabelled);
    auto* stack = new QWidget;
    section.addRow("Brightness", stack);
    EXPECT_EQ(timeout->accessibleName(), "Idle timeout");
    EXPECT_EQ(named->accessibleName(), "Symbol");
    EXPECT_EQ(box->accessibleName(), "");
    EXPECT_EQ(unlabelled->accessibleName(), "Latching");
    EXPECT_EQ(stack->accessibleName(), "");
}

TEST_F(PaneKitTest, PopupIsOpenExactlyWhileItsFlagIsSet) {
    QWidget window;
    auto* button = new QPushButton("Record…", &window);
    window.show();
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

}  // namespace
}  // namespace tarn
