/*
 * Walks the widget tree of each open window and turns every place where something is cut off or
 * sticks out into a test failure. expectFitsAtDefaultAndMaximised drives it: it shows the window
 * in both states, lets the layouts settle and passes each visible top-level window to
 * expectWindowFits. That collects lines from windowGeometryFaults, whose helpers append to one
 * shared list, so a single run reports all faults and not just the first. useOffscreenScreen
 * stands apart and has to run before the application exists.
 */
#include "support/window_geometry_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarn {
namespace {

QString rectText(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Gives for example: QLabel #title "Welcome" in QDialog. The parts for name, text and window are
// left out when empty or when the widget is itself the window, and the text is cut at 60
// characters.
QString describe(const QWidget& widget) {
    QString text = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty()) text += " #" + widget.objectName();
    QString shown;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) shown = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) shown = button->text();
    if (!shown.isEmpty()) text += " \"" + shown.left(60) + "\"";
    if (const QWidget* window = widget.window(); window != &widget)
        text += " in " + QString::fromLatin1(window->metaObject()->className());
    return text;
}

// A scroll area holds a viewport and the viewport holds the content, so the area is the widget's
// grandparent. Comparing with viewport() keeps out the area's other descendants, such as its
// scroll bars.
bool isScrolledContent(const QWidget& widget) {
    const QWidget* viewport = widget.parentWidget();
    const auto* area =
        viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

// Three kinds of label, three measures: wrapped text is held to its height, eliding text to its
// tooltip, and other text to its size hint in both directions. The order counts, as a wrapped
// label returns before the others are tried.
void checkLabel(const QLabel& label, QStringList& faults) {
    if (label.text().isEmpty()) return;
    const QRect box = label.contentsRect();
    if (label.wordWrap()) {
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height())
            faults << describe(label) + QStringLiteral(" needs %1 px of height at %2 px wide, has %3")
                                            .arg(needed)
                                            .arg(label.width())
                                            .arg(label.height());
        return;
    }
    // A label without this property gives an invalid QVariant, which reads as false.
    if (label.property("elides").toBool()) {
        // Shortened to its width: the whole text is a hover away.
        const int needed = label.fontMetrics().horizontalAdvance(label.text());
        if (needed > box.width() && label.toolTip() != label.text())
            faults << describe(label) + " is shortened without its whole text as tooltip";
        return;
    }
    // The size hint includes the label's margins, so it is compared with the whole label and not
    // with `box`.
    const QSize needed = label.sizeHint();
    if (needed.width() > label.width() || needed.height() > label.height())
        faults << describe(label) + QStringLiteral(" needs %1x%2, has %3x%4")
                                        .arg(needed.width())
                                        .arg(needed.height())
                                        .arg(label.width())
                                        .arg(label.height());
}

void checkChildren(const QWidget& parent, QStringList& faults) {
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Dialogs and popups can be children too, but their geometry is in screen coordinates;
        // checkOpenWindows meets them as top-level windows. A hidden child is skipped with
        // everything below it.
        if (!child || child->isWindow() || !child->isVisible()) continue;
        if (isScrolledContent(*child)) {
            // Scrolled up and down, never sideways.
            const QWidget& viewport = *child->parentWidget();
            if (child->width() > viewport.width())
                faults << describe(*child) + QStringLiteral(" is %1 px wide in a %2 px scroll area")
                                                 .arg(child->width())
                                                 .arg(viewport.width());
        } else if (!parent.rect().contains(child->geometry())) {
            // A child's geometry is in its parent's coordinates, and the parent's rect starts at
            // 0,0. In a parent of 200x100, a child at 150,0 of 60x20 ends 10 px too far right and
            // is reported; one of 50x20 just touches the edge and passes.
            faults << describe(*child) + " at " + rectText(child->geometry()) + " lies outside " +
                          describe(parent) + " of " + rectText(parent.rect());
        }
        if (const auto* label = qobject_cast<const QLabel*>(child)) checkLabel(*label, faults);
        checkChildren(*child, faults);
    }
}

// Handling one layout request can post another further up, and other events can ask for layouts
// again, so a single round would measure half-finished geometry.
void settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void checkOpenWindows(const QString& where) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) expectWindowFits(*window, where);
    }
}

// Popups stack, and closing the top one brings up the one below. The limit of 8 keeps a popup that
// refuses to close from hanging the test.
void closePopups() {
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    settle();
}

}  // namespace

QStringList windowGeometryFaults(const QWidget& window) {
    QStringList faults;
    // A combo box places its own list over itself, as the platform does.
    const bool placedByQt = window.inherits("QComboBoxPrivateContainer");
    if (const QScreen* screen = window.screen(); screen && !placedByQt) {
        // The available geometry leaves out panels and docks, and the frame geometry includes the
        // title bar, so a window whose content fits can still be reported for its frame.
        const QRect available = screen->availableGeometry();
        if (!available.contains(window.frameGeometry()))
            faults << describe(window) + " at " + rectText(window.frameGeometry()) +
                          " lies outside the screen's " + rectText(available);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&window)) checkLabel(*label, faults);
    checkChildren(window, faults);
    return faults;
}

void expectWindowFits(const QWidget& window, const QString& where) {
    // What a person sees: the layouts done that the last events asked for. A
    // list that grew deep in a scrolled form passes its request up a level a
    // round (its section, the form, the scroll area).
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // ADD_FAILURE does not end the test, so each fault gets its own entry.
    for (const QString& fault : windowGeometryFaults(window))
        ADD_FAILURE() << where.toStdString() << ": " << fault.toStdString();
}

// The first call sets the variable to a value with a configfile, which is no longer plain
// "offscreen", so a second call returns at once and the first size stays.
void useOffscreenScreen(QSize size) {
    const char* platform = ::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) != "offscreen") return;
    // Qt reads the file while the application starts; one per process.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("tarn-offscreen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << "{\"screens\": [{\"name\": \"Laptop\", \"x\": 0, \"y\": 0, \"width\": "
                        << size.width() << ", \"height\": " << size.height()
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    static const std::string value = "offscreen:configfile=" + file.string();
    ::setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    // Registered after `file` is constructed, so at exit the handler runs before that path is
    // destroyed. Being static, it is registered once.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove(file); }) == 0;
    (void)removedAtExit;
}

// `open` runs once in each state, because the popups are closed in between, so it has to work when
// called twice.
void expectFitsAtDefaultAndMaximised(QWidget& window, const QString& where,
                                     const std::function<void()>& open) {
    window.showNormal();
    for (const bool maximised : {false, true}) {
        if (maximised) window.showMaximized();
        // The new window size has to reach the layouts before `open` places anything by them; the
        // second settle() lays out what it opened.
        settle();
        if (open) {
            open();
            settle();
        }
        checkOpenWindows(where + (maximised ? " (maximised)" : " (default size)"));
        closePopups();
    }
    window.showNormal();
    settle();
}

}  // namespace tarn
