/*
 * Gives marked Qt widgets accessibility interfaces of their own, with states, roles and relations
 * the stock ones leave out. The expose functions install a factory, set a dynamic property on the
 * widget and drop a plain interface Qt may already have cached; when Qt next asks,
 * controlInterfaces() reads the property and makes the matching class. Those classes read the
 * widget's state at each query instead of copying it, so a change needs only an event to announce
 * it. Popups and tabs need more: the application's interface lists the popups, and a tab bar gets
 * an event filter that redirects its focus update.
 */
#include "views/accessible_controls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <algorithm>
#include <vector>

namespace tarn {
namespace {

// Dynamic properties mark a widget for controlInterfaces(). They can be set on a finished widget
// of a stock Qt class, so no subclass is needed.
constexpr const char* kSelectedTab = "tarnSelectedTab";

// Takes the shortcut markers out of a caption. The pattern removes an ampersand that no other
// follows, so a lone one goes and a doubled one loses its second half: "&Save && quit" becomes
// "Save & quit". The replace then halves pairs left by longer runs, as four ampersands become
// three and then two.
QString withoutMnemonic(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))).replace("&&", "&");
}

constexpr const char* kChoice = "tarnChoice";
constexpr const char* kWindow = "tarnWindow";
constexpr const char* kPopup = "tarnPopup";
// Read only for buttons that cannot be checked; while unset it counts as false.
constexpr const char* kChoiceSelected = "tarnChoiceSelected";
constexpr const char* kChoiceLabel = "tarnChoiceLabel";

// A button named by its text when it has no name, pressed and toggled by a
// click.
class ButtonInterface : public QAccessibleWidget, public OwnAccessibleInterface {
public:
    explicit ButtonInterface(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    // A name Qt already finds for the button wins; the caption is only the fallback, and other
    // kinds of text pass unchanged.
    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) text = withoutMnemonic(button()->text());
        return text;
    }
    QStringList actionNames() const override {
        if (!button()->isCheckable()) return {QAccessibleActionInterface::pressAction()};
        return {QAccessibleActionInterface::pressAction(),
                QAccessibleActionInterface::toggleAction()};
    }
    // A click, whichever way a screen reader asks: the button's owner
    // decides what its check becomes.
    void doAction(const QString& action) override {
        // Uses click() and not setChecked(), so that clicked is emitted and handlers such as the
        // one in DisclosureButton run. Other actions are left to the base class.
        if (action == QAccessibleActionInterface::pressAction() ||
            (action == QAccessibleActionInterface::toggleAction() && button()->isCheckable()))
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

protected:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// Keeps expanded and collapsed opposite: a closed button reads as expandable and collapsed, an
// open one as expandable and expanded. The constructor takes a DisclosureButton, which is what
// makes the cast in state() valid.
class DisclosureInterface : public ButtonInterface {
public:
    explicit DisclosureInterface(DisclosureButton* button) : ButtonInterface(button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool open = static_cast<DisclosureButton*>(button())->isExpanded();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }
};

// Raises a state change on the accessibility bus as the desktop's readers
// hear it. Qt 6.4's bridge forwards only a few states (checked, focused,
// enabled...), not expanded: this goes out on the bridge's own connection.
void raiseOnBus(QWidget& widget, const char* state, bool on) {
    // Looks up a connection by name and opens none: while the bridge has not made it,
    // isConnected() is false and nothing is sent.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!QAccessible::isActive() || !bus.isConnected()) return;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&widget);
    if (!read) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/a11y/atspi/accessible/") +
            QString::number(QAccessible::uniqueId(read)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    // The structure names the application by its bus name and root object and goes last. Opening a
    // button sends "expanded", 1, 0, a variant holding 0 and this structure. The state goes out as
    // int(on) because a bare bool would change the signal's signature.
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService()
                << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    signal << QString::fromLatin1(state) << int(on) << 0
           << QVariant::fromValue(QDBusVariant(QVariant(0))) << QVariant::fromValue(application);
    bus.send(signal);
}

// Serves two kinds of button: the selection of a checkable one follows its check, and the property
// set by setSelectedChoice() counts only for one that cannot be checked.
class ChoiceInterface : public ButtonInterface {
public:
    using ButtonInterface::ButtonInterface;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
            state.selected = button()->isChecked();
        } else {
            state.selected = button()->property(kChoiceSelected).toBool();
        }
        return state;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        // Keeps the relations Qt finds and adds the shared label when match asks for labels. An
        // unset property gives a null object, and then nothing is added.
        auto found = QAccessibleWidget::relations(match);
        auto* label = qobject_cast<QLabel*>(button()->property(kChoiceLabel).value<QObject*>());
        if (label && (match & QAccessible::Label))
            found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
        return found;
    }
};

// One tab, as the tab bar's child.
class TabInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A tab is no QObject, so it is known by its bar and a position. The index belongs to the
    // position, not to a particular tab: when three tabs are cut to two, index 2 turns invalid,
    // and it is valid again once a third is added.
    TabInterface(QTabBar* bar, int index) : bar_(bar), index_(index) {}

    // The QPointer turns null when the bar is destroyed, so an interface that outlives its bar
    // answers as invalid. The methods that read a tab test this before they touch the bar.
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            const QString named = bar_->accessibleTabName(index_);
            return named.isEmpty() ? withoutMnemonic(bar_->tabText(index_)) : named;
        }
        if (t == QAccessible::Description) return bar_->tabToolTip(index_);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect tab = bar_->tabRect(index_);
        // tabRect() is in the bar's own coordinates, while accessible rectangles are in screen
        // coordinates.
        return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool current = bar_->currentIndex() == index_;
        state.selectable = true;
        state.selected = current;
        state.focusable = true;
        // TabBarInterface takes this flag off the bar in turn, so that the bar and its current tab
        // do not both claim the focus.
        state.focused = current && bar_->hasFocus();
        state.disabled = !bar_->isTabEnabled(index_);
        state.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt reaches the actions through this call and not by a C++ cast, so without it the tab
        // would offer none.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid()) bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> bar_;
    int index_;
};

class TabBarInterface : public QAccessibleWidget, public OwnAccessibleInterface {
public:
    explicit TabBarInterface(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

    // The focus is on its current tab (see TabFocusTeller).
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // With no current tab the index is -1, and the bar keeps the focus itself.
        if (bar()->currentIndex() >= 0) state.focused = false;
        return state;
    }
    ~TabBarInterface() override {
        // The tab interfaces were handed to Qt's cache by registerAccessibleInterface(). No object
        // stands behind them whose end would remove them, so the bar's interface does it by id.
        for (QAccessible::Id id : tabs_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= bar()->count()) return nullptr;
        // Made on demand and in order, so that a position in tabs_ equals the tab's index: asking
        // for index 2 first registers 0, 1 and 2. Entries stay when tabs are removed and serve
        // again when the count grows.
        while (static_cast<int>(tabs_.size()) <= index)
            tabs_.push_back(QAccessible::registerAccessibleInterface(
                new TabInterface(bar(), static_cast<int>(tabs_.size()))));
        return QAccessible::accessibleInterface(tabs_[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < tabs_.size(); ++i)
            if (QAccessible::accessibleInterface(tabs_[i]) == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const int index = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        // Without a current tab the index -1 fails the range test in child(), which gives null.
        return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
    }

private:
    QTabBar* bar() const { return static_cast<QTabBar*>(widget()); }
    mutable std::vector<QAccessible::Id> tabs_;
};

class WindowInterface : public QAccessibleWidget, public OwnAccessibleInterface {
public:
    explicit WindowInterface(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// The popups shown that read as the application's children.
QList<QWidget*> shownPopups() {
    // Gathered afresh at each call, so a popup joins and leaves the application's children as it
    // is shown and hidden, with no list to keep in step.
    QList<QWidget*> popups;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property(kPopup).toBool() && w->isVisible()) popups << w;
    return popups;
}

// Naming the application as parent is the other half of ApplicationInterface listing the popup as
// a child: a reader walking up and down has to find the same link both ways.
class PopupInterface : public QAccessibleWidget, public OwnAccessibleInterface {
public:
    explicit PopupInterface(QWidget* popup) : QAccessibleWidget(popup, QAccessible::Dialog) {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
};

// The application with its shown popups after its windows.
class ApplicationInterface : public QAccessibleApplication, public OwnAccessibleInterface {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(shownPopups().size());
    }
    QAccessibleInterface* child(int index) const override {
        // Popups are numbered after the windows: with two windows and one popup, indexes 0 and 1
        // go to Qt, 2 is the popup and 3 gives null. childCount() and indexOfChild() follow the
        // same numbering and have to change with it.
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const QList<QWidget*> popups = shownPopups();
        return index - windows < popups.size()
                   ? QAccessible::queryAccessibleInterface(popups[index - windows])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0 || !child) return found;
        const auto at = shownPopups().indexOf(qobject_cast<QWidget*>(child->object()));
        return at < 0 ? -1 : QAccessibleApplication::childCount() + static_cast<int>(at);
    }
};

// Qt tells of the focus on a tab bar as the focus on the bar, an unnamed list
// of tabs, right after the bar takes the focus; a screen reader should hear
// the tab the keyboard is on. Armed as the bar takes the focus, the next
// update goes out as the focus on its current tab, and every other update as
// it came. Qt gives updates to the desktop only while no handler is set.
class TabFocusTeller : public QObject {
public:
    using QObject::QObject;

    // Only watches: false lets the bar handle the event as usual. The filter runs before the bar
    // gets the event, so the handler is in place for the update that follows.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            armedBar() = qobject_cast<QTabBar*>(watched);
            // The earlier handler is saved only on the first arming. Done again while armed, this
            // would store tellOnce as its own predecessor, and it would call itself without end.
            if (!armed()) previous() = QAccessible::installUpdateHandler(tellOnce);
            armed() = true;
        }
        return false;
    }

private:
    // An update handler is a plain function without a context, so its state is static and shared
    // by the filters of the exposed bars; the last bar to take the focus counts.
    static QPointer<QTabBar>& armedBar() {
        static QPointer<QTabBar> bar;
        return bar;
    }
    static bool& armed() {
        static bool on = false;
        return on;
    }
    static QAccessible::UpdateHandler& previous() {
        static QAccessible::UpdateHandler handler = nullptr;
        return handler;
    }
    static void tellOnce(QAccessibleEvent* event) {
        // The earlier handler goes back first, since updateAccessibility() below would otherwise
        // come straight back here.
        QAccessible::installUpdateHandler(previous());
        armed() = false;
        QTabBar* bar = armedBar();
        // A negative child means that the event is about the bar itself. With tab 1 current, it
        // goes out as the focus on child 1, which Qt looks up through the bar's child().
        if (bar && event->type() == QAccessible::Focus && event->object() == bar &&
            event->child() < 0 && bar->currentIndex() >= 0) {
            QAccessibleEvent onTab(bar, QAccessible::Focus);
            onTab.setChild(bar->currentIndex());
            QAccessible::updateAccessibility(&onTab);
            return;
        }
        QAccessible::updateAccessibility(event);
    }
};

// Null passes the question on to other factories and to Qt itself. The order of the tests decides
// for a widget with several marks: a popup comes first, and a DisclosureButton is known by its
// type without any mark.
QAccessibleInterface* controlInterfaces(const QString&, QObject* object) {
    if (object && object == qApp) return new ApplicationInterface;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (widget->property(kPopup).toBool()) return new PopupInterface(widget);
    if (auto* disclosure = qobject_cast<DisclosureButton*>(widget))
        return new DisclosureInterface(disclosure);
    if (widget->property(kChoice).toBool())
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return new ChoiceInterface(button);
    if (widget->property(kWindow).toBool()) return new WindowInterface(widget);
    if (widget->property(kSelectedTab).toBool())
        if (auto* bar = qobject_cast<QTabBar*>(widget)) return new TabBarInterface(bar);
    return nullptr;
}

std::vector<QAccessible::InterfaceFactory>& installedFactories() {
    static std::vector<QAccessible::InterfaceFactory> installed;
    return installed;
}

void install() {
    installInterfaces(controlInterfaces);
}

}  // namespace

void installInterfaces(QAccessible::InterfaceFactory factory) {
    auto& installed = installedFactories();
    if (std::find(installed.begin(), installed.end(), factory) != installed.end()) return;
    // The first entry registers the clean-up and the clean-up empties the list, so a later
    // application in the same process starts over with both.
    if (installed.empty()) qAddPostRoutine([] { installedFactories().clear(); });
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

void dropPlainInterface(QWidget& widget) {
    // The query may itself make an interface; if the installed factory recognises the widget, that
    // one is ours and stays.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    if (made && !dynamic_cast<OwnAccessibleInterface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

DisclosureButton::DisclosureButton(const QString& text, QWidget* parent) : QToolButton(parent) {
    // Comes before setText() and the calls after it, which can make Qt create and keep an
    // interface. In the constructor's body qobject_cast already sees a DisclosureButton, so the
    // factory recognises it.
    install();
    dropPlainInterface(*this);
    setText(text);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setArrowType(Qt::RightArrow);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void DisclosureButton::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // The event says which state changed, not its value; a listener reads that from state(), so
    // expanded_ has to be set before.
    QAccessible::State changed;
    changed.expanded = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    raiseOnBus(*this, "expanded", expanded);
    Q_EMIT expandedChanged(expanded);
}

void exposeAsChoice(QAbstractButton& button, QLabel* label) {
    install();
    button.setProperty(kChoice, true);
    if (label) button.setProperty(kChoiceLabel, QVariant::fromValue<QObject*>(label));
    dropPlainInterface(button);
}

void setSelectedChoice(QAbstractButton& button, bool selected) {
    if (button.property(kChoiceSelected).toBool() == selected) return;
    button.setProperty(kChoiceSelected, selected);
    // The property is stored even while no reader runs, so one started later still finds the right
    // choice.
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(&button, changed);
    QAccessible::updateAccessibility(&event);
}

void exposeAsWindow(QWidget& window) {
    install();
    window.setProperty(kWindow, true);
    dropPlainInterface(window);
}

void exposeAsPopup(QWidget& popup) {
    install();
    popup.setProperty(kPopup, true);
    dropPlainInterface(popup);
    // The application's own interface may have been made before ours could be.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    // The next query then makes an ApplicationInterface, without which the popup would name a
    // parent that does not list it.
    if (application && !dynamic_cast<OwnAccessibleInterface*>(application))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(application));
}

void exposeSelectedTab(QTabBar& tabs) {
    install();
    tabs.setProperty(kSelectedTab, true);
    dropPlainInterface(tabs);
    // The bar is the filter's parent, so the filter is deleted with it.
    tabs.installEventFilter(new TabFocusTeller(&tabs));
}

}  // namespace tarn
