#pragma once
// What Qt 6.4 leaves out of a few controls' accessible states, added: a
// disclosure button reads as expandable, expanded while checked, a choice
// among buttons as selected, and a tab bar's tabs read as selectable, the
// current one selected.
#include <QAccessible>
#include <QToolButton>

class QAbstractButton;
class QAccessibleInterface;
class QLabel;
class QTabBar;
class QWidget;

namespace tarn {

// A disclosure button ("Advanced"): a click opens or closes what it shows.
// It is not checkable, so that a screen reader hears it expand and collapse
// rather than a check come and go.
class DisclosureButton : public QToolButton {
    Q_OBJECT
public:
    explicit DisclosureButton(const QString& text, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    bool expanded_ = false;
};
// A button that stands for one choice among others (an icon of a grid, a
// tint): it reads as selectable, selected while checked or, one that cannot
// be checked, while setSelectedChoice() says so, and labelled by `label`
// (the row's label all the choices share) when there is one.
void exposeAsChoice(QAbstractButton& button, QLabel* label = nullptr);
void setSelectedChoice(QAbstractButton& button, bool selected);
void exposeSelectedTab(QTabBar& tabs);
// A window of plain widgets reads as a frame, not as a filler.
void exposeAsWindow(QWidget& window);
// A popup window reads as a dialog that is a child of the application while
// it shows: Qt leaves popups out of the application's children, so a screen
// reader walking the tree would not meet it.
void exposeAsPopup(QWidget& popup);

// Installs the factory once for the running application: Qt forgets its
// factories when the application goes.
void installInterfaces(QAccessible::InterfaceFactory factory);

// Marks the interfaces the views make themselves.
class OwnAccessibleInterface {
public:
    virtual ~OwnAccessibleInterface() = default;
};

// Qt makes an interface for a widget it is told of, even while the widget is
// still being constructed and before a factory could know what it is: drops
// one that is not of our own, so that the next query asks the factories again.
void dropPlainInterface(QWidget& widget);

}  // namespace tarn
