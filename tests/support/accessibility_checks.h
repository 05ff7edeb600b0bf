#pragma once
// Checks that drive a window as an assistive technology does, through the
// accessibility interfaces Qt gives a screen reader, for the tests of any
// window: every control a person meets has a name, and a checkable control
// toggled through its accessibility action acts as a click on it does.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

class QAbstractButton;
class QPalette;
class QWidget;

namespace tarn {

// Runs the named action (QAccessibleActionInterface::toggleAction(),
// pressAction()...) of the control's accessibility interface, as a screen
// reader does. False when the control offers no such action.
bool doAccessibleAction(QWidget& control, const QString& action);
bool toggleThroughAccessibility(QWidget& control);

// What a screen reader says the control is, as Qt's accessibility interface
// offers it over AT-SPI: the label that labels it, else its name (its
// accessible name or its own text). A combo box's name there is its current
// item whatever accessible name it has, which does not say what it picks, so
// it needs a label.
QString accessibleNameOf(QWidget& control);

// The visible, enabled controls under `root` (the root included) that a
// person can reach: buttons, fields, sliders, combo boxes, lists and any other
// widget that takes focus from the keyboard. Scroll bars, tab bars, tab
// widgets (their tabs carry the names), menus (their items do), the lists a
// combo box pops up and the inner parts of spin and combo boxes are read
// through what holds them or what they hold.
QList<QWidget*> reachableControls(QWidget& root);

// Those of reachableControls(root) without a name, each described for a
// failure message.
QStringList unnamedControls(QWidget& root);

// Controls of reachableControls(root) that share their name with another,
// one line per name: a screen reader cannot tell them apart.
QStringList sameNamedControls(QWidget& root);

// Describes a control for a failure message: class, object name, text or
// tooltip, and its window's title.
QString describeControl(QWidget& control);

// For every visible, enabled checkable button under `root`: toggles it
// through its accessibility action and reads `observe()` (what the caller
// can see of the setting or model, after whatever flushing it needs), puts
// it back the same way, then clicks it and reads `observe()` again, and puts
// it back by a click. A control whose toggle leaves a different result than
// its click is described in the list returned. What root shows is part of
// the result: the checked state of its checkable buttons, the page of its
// stacked widgets and how many of its widgets are visible. A checked button
// of an exclusive group, which neither can uncheck, is left alone.
// What the files under the folders hold (their paths and a hash of their
// bytes), for a check's `observe` where a setting or model is saved at once.
QString filesFingerprint(const std::vector<std::filesystem::path>& folders);

struct ToggleCheck {
    QStringList unlikeClicks;
    int toggled = 0;
};
// A control in `done` is left alone, and each one toggled is added to it:
// a window visited again checks only what it has new.
using ToggledControls = std::vector<QPointer<QAbstractButton>>;
ToggleCheck checkTogglesActLikeClicks(QWidget& root, const std::function<QString()>& observe,
                                      ToggledControls* done = nullptr);

// One text a window shows and its contrast, as WCAG measures it (1 to 21),
// with what it is drawn on.
struct TextContrast {
    QString description;
    double ratio = 21;
};
// Every shown, enabled text under `root` (the root included): labels and
// the texts of buttons measured on the pixels the window draws (drawn with
// the text and without it: the text's colour against every ground it
// covers, a button's symbol counted with its text), and the items of lists
// and trees that carry a colour of their own, in that colour on the view's.
// Glyphs are drawn whole for the measure, so that a thin stroke counts in its
// colour, unless asked for as drawn, antialiased (a small text's strokes may
// then reach their colour nowhere).
enum class Glyphs { whole, asDrawn };
std::vector<TextContrast> textContrasts(QWidget& root, Glyphs glyphs = Glyphs::whole);
// The same of every shown, disabled label and button under `root`.
std::vector<TextContrast> disabledTextContrasts(QWidget& root, Glyphs glyphs = Glyphs::whole);

// Every shown, enabled control under `root` whose look tells what it is or
// what state it is in, measured on the drawn pixels: the edge of a check
// box's or radio button's box and of a text field against what surrounds it,
// a slider's groove against its ground and its handle's edge, the outline of
// a popup `root` against the window ground under it, the face of a checked
// segment or modifier against an unchecked one beside it ("checked ..."), and
// the face of a chosen item of a custom button kind (one a screen reader reads
// as selected) against one not chosen beside it ("chosen ..."). WCAG asks 3:1
// of each.
std::vector<TextContrast> controlContrasts(QWidget& root);

// How the box (in the window's coordinates) stands out of what surrounds it,
// on the pixels drawn: the most common colour of a ring two pixels outside it
// is the ground; along the edge, the pixel of the outer three that differs
// most from the ground; the median of those along the four sides, corners
// left out.
double edgeContrast(QWidget& window, const QRect& box);

// The edges of the buttons under `root` (the root included) that the style
// draws with one, enabled or not, measured as edgeContrast() measures them:
// push buttons but flat ones, combo boxes, and tool buttons but those raised
// only under the pointer. Those shown in part are left out.
std::vector<TextContrast> buttonEdgeContrasts(QWidget& root);

// The handle of every scroll bar shown whole under `root` that has room to
// scroll, on the pixels drawn: the most common colour inside its handle
// against the one most common in its groove around the handle.
std::vector<TextContrast> scrollBarContrasts(QWidget& root);

// A white-on-black high-contrast palette, as a desktop's high-contrast
// scheme gives it: every ground black, text white, the selection cyan.
QPalette highContrastPalette();

// The palette Qt takes from a KDE Plasma 5.27 session with the Breeze Dark
// colour scheme (XDG_CURRENT_DESKTOP=KDE, KDE_SESSION_VERSION=5 and its
// kdeglobals), read from a Qt 6.4 app on X: Qt's KDE theme sets every role
// from the scheme but the placeholder text, which stays half-transparent black.
QPalette breezeDarkPalette();

// The palette Qt takes from a KDE high-contrast scheme whose buttons are
// black: highContrastPalette(), but Qt makes every disabled colour black.
QPalette kdeHighContrastPalette();

// The palette Qt takes from a dark KDE scheme that names no alternate view
// ground: breezeDarkPalette() over Qt's light alternate ground.
QPalette darkPaletteWithoutAlternateBase();

}  // namespace tarn
