#pragma once
// The icon picker's popup: the app's icon when it can be found, then the
// device symbols (searchable) and, where emoji are allowed, a tab of emoji
// with a field that takes a typed or pasted one; "No Icon" below. Built anew
// at each opening, so it starts on Symbols with empty fields. Every choice
// closes it; a click outside closes it unchanged.
#include <QAbstractButton>
#include <QImage>
#include <optional>
#include <vector>

#include "macros/icon_picker_choices.h"
#include "macros/macro_action.h"
#include "views/pane_kit.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tarn {

class CharacterPalette;

// One grid cell: a device symbol or an emoji on a rounded fill that shows
// the chosen one, ringed while it has the keyboard focus. The arrow keys ask
// for the cell that many places away (1 sideways, a row up or down).
class IconCell : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 36;
    static constexpr int kHeight = 32;

    IconCell(std::optional<DeviceIcon> symbol, QString emoji, QWidget* parent = nullptr);
    std::optional<DeviceIcon> symbol() const { return symbol_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

Q_SIGNALS:
    // An arrow key asks for the cell this many places away, already turned
    // for a right-to-left layout.
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<DeviceIcon> symbol_;
    bool highlighted_ = false;
};

class IconPickerPopover : public AnchoredPopup {
public:
    static constexpr int kWidth = 340;
    static constexpr int kColumns = 8;
    static constexpr int kSpacing = 4;

    struct Options {
        bool allowsEmoji = true;
        std::optional<AppTarget> app;
        // The app's icon, found before the popup opens; none when not installed.
        std::optional<QImage> appImage;
        IconEditGroup group;
    };

    IconPickerPopover(QWidget& anchor, IconFields fields, Binding<bool> isPresented,
                      Options options, CharacterPalette& palette);

    // Follows the fields (chosen cells, the app row's checkmark, "No Icon"),
    // and opens or closes to match the picker's state.
    void refresh();
    IconPickerTab tab() const { return tab_; }
    void setTab(IconPickerTab tab);

    // Null when there is no app or its icon was not found.
    QPushButton* appIconRow() const { return appRow_; }
    QLabel* appIconCheckmark() const { return checkmark_; }
    // Null when emoji are not allowed.
    QWidget* tabSwitch() const { return tabSwitch_; }
    QLineEdit& searchField() const { return *search_; }
    // Null until the Emoji tab is first shown.
    QLineEdit* emojiField() const { return emojiField_; }
    // Null where the desktop has no character palette.
    QPushButton* moreButton() const { return more_; }
    QPushButton& noIconButton() const { return *noIcon_; }
    QLabel& footer() const { return *footer_; }
    // Shown in place of the grid when the search matches no symbol.
    QLabel& noMatch() const { return *noMatch_; }
    // The cells in their grid order: the search's symbols, the emoji.
    std::vector<IconCell*> symbolCells() const;
    const std::vector<IconCell*>& emojiCells() const { return emojiCells_; }

private:
    QWidget* makeSymbolsPage();
    QWidget* makeEmojiPage();
    void layOutSymbols();
    // Moves the keyboard `step` cells on among the cells shown; it stops at the ends.
    void step(const std::vector<IconCell*>& cells, IconCell& from, int step);
    // Tab reaches a grid at one cell, the one the arrows last left it on.
    static void makeTabStop(const std::vector<IconCell*>& cells, IconCell* stop);
    void takeTypedEmoji();
    void followFields();

    IconPickerChoices choices_;
    Options options_;
    CharacterPalette& palette_;
    IconPickerTab tab_ = IconPickerTab::symbols;
    QString draft_;
    QPushButton* appRow_ = nullptr;
    QLabel* checkmark_ = nullptr;
    QWidget* tabSwitch_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    QStackedWidget* pages_;
    QLineEdit* search_ = nullptr;
    QGridLayout* symbolGrid_ = nullptr;
    std::vector<IconCell*> allSymbolCells_;
    QLabel* noMatch_ = nullptr;
    QWidget* emojiPage_ = nullptr;
    QLineEdit* emojiField_ = nullptr;
    QPushButton* more_ = nullptr;
    std::vector<IconCell*> emojiCells_;
    QPushButton* noIcon_;
    QLabel* footer_;
};

}  // namespace tarn
