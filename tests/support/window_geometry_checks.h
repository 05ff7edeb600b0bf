#pragma once
// Whether a window shows everything it holds on its screen: the window inside
// the screen's available geometry, every visible widget inside its parent
// (scrolled content only sideways: a form never needs sideways scrolling),
// and every label its whole text. A word-wrapped label needs its height for
// its width; a single-line label its text's width, unless it shortens itself
// (an ElidedLabel, marked by the property "elides") and carries the whole
// text in its tooltip.
#include <QSize>
#include <QStringList>
#include <functional>

class QWidget;

namespace tarn {

// One line per fault, naming the widget by its class, object name and text.
QStringList windowGeometryFaults(const QWidget& window);

// Adds a test failure per fault, `where` saying which window and state it was.
void expectWindowFits(const QWidget& window, const QString& where);

// The size of a laptop's screen, which the offscreen platform otherwise makes
// 800 x 600.
inline constexpr QSize kLaptopScreen{1280, 800};

// Before the application is made: on the offscreen platform (the default),
// one screen of `size`. Another platform is left as it is.
void useOffscreenScreen(QSize size = kLaptopScreen);

// Shows the window at its own size and then maximised; in each, `open` (when
// given) opens what is to be checked with it (a popover, a sheet), and every
// open window is checked. Popups are closed after each check; the window is
// left shown at its own size.
void expectFitsAtDefaultAndMaximised(QWidget& window, const QString& where,
                                     const std::function<void()>& open = {});

}  // namespace tarn
