#pragma once
// Pieces the panes share: the platform's label colours, text that follows a
// model without disturbing typing, the orange warning line, a grouped-form
// section in a scrolling page, and a popup under a button.
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <string_view>

#include "views/binding.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tarn {

// An empty state: the symbol large in the secondary colour over a bold title
// and, when descriptionOut is given, a secondary description, centred.
QWidget* emptyStateView(std::string_view symbol, const QString& title, QLabel** titleOut,
                        QLabel** descriptionOut, QWidget* parent);

// The system's orange, for warnings and badges, its red, for failures, and its
// green, for what succeeded or is allowed.
inline const QColor kWarningOrange{0xFF, 0x95, 0x00};
inline const QColor kFailureRed{0xFF, 0x3B, 0x30};
inline const QColor kSuccessGreen{0x34, 0xC7, 0x59};
// The contrast of two opaque colours as WCAG measures it, 1 to 21.
double contrastRatio(const QColor& first, const QColor& second);
// The colour, drawn with its alpha over the ground, made opaque.
QColor composited(const QColor& color, const QColor& ground);
// The colour moved toward `toward` just enough to reach the ratio against
// every ground; `toward` itself where even that falls short.
QColor contrastingColor(const QColor& color, const QColor& toward, const QList<QColor>& grounds,
                        double ratio);
// What text and controls are drawn on under the palette: the window, a view's
// base, a button, and the faces the application's style paints from them (a
// button's face, a tab page), read from what it paints.
QList<QColor> textGrounds(const QPalette& palette);
// The colour moved toward the palette's text colour just enough that text in
// it reads at 4.5:1 (WCAG AA) on every ground of textGrounds(), whether the
// colour scheme is light or dark.
QColor readableColor(const QColor& color, const QPalette& palette);
// Text less prominent than the rest, readable (as above) on either scheme.
QColor secondaryLabelColor(const QPalette& palette);
// For shapes, not text: the text colour, faint.
QColor tertiaryLabelColor(const QPalette& palette);
// Runs `apply` now, and again whenever the widget's palette or style changes
// (a desktop switching its colour scheme while the app runs), so that what
// it works out from the palette follows. One `apply` per widget and key: a
// later one with the same key takes the place of the earlier.
void followPalette(QWidget& widget, const char* key, std::function<void()> apply);
// The palette the widget has from its parent (from the application for a
// window), before any colours of its own.
QPalette inheritedPalette(const QWidget& widget);
// A colour worked out from a palette.
using PaletteColor = std::function<QColor(const QPalette&)>;
// The colour whatever the palette.
PaletteColor fixedColor(const QColor& color);
// readableColor() of the colour in the palette.
PaletteColor readableTone(PaletteColor color);
// Draws the widget's text (a label's, a field's, a button's) in
// readableColor(color) of its palette, following the palette.
void setTextColor(QWidget& widget, const QColor& color);
void setTextColor(QWidget& widget, PaletteColor color);
// Gives the widget the style sheet `sheet` makes, made again for each palette:
// a style sheet keeps the palette its widget had when it was set.
void setPaletteStyleSheet(QWidget& widget, std::function<QString()> sheet);
// A tool button with a menu, without the arrow the style draws for one.
void hideMenuIndicator(QWidget& button);
// The label shows the symbol (symbolIcon's name) `side` pixels high in the
// colour, following the palette.
// Without a colour, symbolIcon()'s own, which follows the text colour.
void setSymbolPixmap(QLabel& label, std::string_view symbol, int side, PaletteColor color);
void setSymbolPixmap(QLabel& label, std::string_view symbol, int side);
// The system's fixed-width face, for logs, code and numbers that line up.
QFont monospacedFont();
// A plain text that wraps, in the secondary colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent = nullptr);
// A plain text that wraps, slightly smaller, in the failure red: what an action just failed with.
QLabel* failureLabel(QWidget* parent = nullptr);
// Makes the label the control's label for a screen reader: a labelled-by
// relation, and the control's name where it has none. A screen reader on
// this desktop announces a combo box by its value and finds what it picks
// only through that relation, which Qt offers for a label beside the control
// (both children of one widget).
void labelControl(QLabel& label, QWidget& control);

// Lets the combo box narrow to about twelve characters, its current item then
// cut, so that a long item (a user's name for something) does not widen its
// column; its list still shows each item whole.
void letNarrow(QComboBox& box);

// Sets the text only when it differs, with the field's signals blocked, so a
// model echoing what the user types keeps the cursor, focus and undo.
void syncText(QLineEdit& field, const QString& text);
void syncText(QPlainTextEdit& field, const QString& text);

// Puts `group` and the controls inside it right after `first` in the Tab
// order, in their own order: controls built after the rest of a window (rows
// rebuilt for another choice) otherwise come last, wherever they show.
void tabAfter(QWidget& first, QWidget& group);

// A model's error text as one orange line behind the symbol
// "exclamationmark.triangle"; hidden while there is none.
class WarningLine : public QWidget {
public:
    explicit WarningLine(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* text_;
};

// One section of a grouped form: an optional header, its rows in a framed
// group, and an optional footer in the secondary colour that wraps.
class FormSection : public QWidget {
public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    // A label at the leading edge and its control at the trailing edge.
    // Returns the row's label.
    QLabel* addRow(const QString& label, QWidget* control);
    // A label on a line of its own with its control under it: for a control
    // that widens as it is used, so that it never wraps and moves the rows below.
    QLabel* addRowBelow(const QString& label, QWidget* control);
    void setFooter(const QString& footer);
    // Rows only, without the group's frame and margins: for an editor whose
    // rows sit among the rows of its host's section.
    void setPlain();
    QLabel& header() const { return *header_; }
    QLabel& footer() const { return *footer_; }

private:
    QLabel* addRow(const QString& label, QWidget* control, bool below);

    QLabel* header_;
    QFrame* group_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// One line of text that shortens itself with "…" to the width it is given,
// the whole text then in its tooltip: for names and commands in a narrow
// column. text() stays whole; set it with setWholeText.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setWholeText(const QString& text);
    bool isElided() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followWidth();
};

// Where a popup goes: below its anchor, or above it when there is no room
// below (Below); beside the anchor's trailing edge, or its leading edge when
// there is no room (Beside). Either way moved in from the sides of the
// screen's available area.
enum class PopupPlace { below, beside };
QRect popupGeometry(const QRect& anchor, QSize size, const QRect& available, PopupPlace place);

// Sizes the popup to its content (within the screen) and places it by its
// anchor on the anchor's screen.
void fitPopup(QWidget& popup, const QWidget& anchor, PopupPlace place);
// Whether an event to a popup may mean its content changed size.
bool followsContent(const QEvent& event);

// A pane's form: sections top to bottom in a scroll area.
class FormPage : public QScrollArea {
public:
    explicit FormPage(QWidget* parent = nullptr);
    FormSection& addSection(const QString& header = {});

private:
    QVBoxLayout* sections_;
};

// A popup window under its anchor (a button), open exactly while the owner's
// flag is set: refresh() opens or closes it to match, and closing it any way
// (a click outside, Escape) clears the flag. It stays on the screen and
// follows its content's size while open.
class AnchoredPopup : public QFrame {
public:
    AnchoredPopup(QWidget& anchor, Binding<bool> isOpen);
    void refresh();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget& anchor_;
    Binding<bool> isOpen_;
};

}  // namespace tarn
