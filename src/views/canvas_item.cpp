/*
 * Gives canvases and their items accessible interfaces through one factory, and raises the events
 * for an item's changes. Two dynamic properties on the canvas widget carry the shared state: one
 * makes the factory answer with a list, the other holds back focus events while a FocusArriving
 * lives. An item's flags are written by setItemState() and read back by the interfaces.
 */
#include "views/canvas_item.h"

#include <QAccessibleWidget>
#include <QTimer>

#include "views/accessible_controls.h"

namespace tarn {
namespace {

constexpr const char* kCanvasProperty = "tarnCanvasOfItems";
constexpr const char* kFocusArriving = "tarnFocusArriving";

class ItemInterface : public QAccessibleWidget, public OwnAccessibleInterface {
public:
    explicit ItemInterface(CanvasItem* item) : QAccessibleWidget(item, item->accessibleRole()) {}

    QAccessible::Role role() const override { return item()->accessibleRole(); }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = item()->isItemSelected();
        state.focusable = true;
        state.focused = item()->isItemFocused();
        return state;
    }

private:
    CanvasItem* item() const { return static_cast<CanvasItem*>(widget()); }
};

class CanvasInterface : public QAccessibleWidget, public OwnAccessibleInterface {
public:
    explicit CanvasInterface(QWidget* canvas) : QAccessibleWidget(canvas, QAccessible::List) {}

    QAccessibleInterface* focusChild() const override {
        for (QObject* child : widget()->children())
            if (auto* item = dynamic_cast<CanvasItem*>(child); item && item->isItemFocused())
                return QAccessible::queryAccessibleInterface(item);
        return QAccessibleWidget::focusChild();
    }
};

QAccessibleInterface* canvasInterfaces(const QString&, QObject* object) {
    // CanvasItem declares no Q_OBJECT, so qobject_cast could not tell it from a plain QWidget;
    // dynamic_cast can.
    if (auto* item = dynamic_cast<CanvasItem*>(object)) return new ItemInterface(item);
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && widget->property(kCanvasProperty).toBool())
        return new CanvasInterface(widget);
    return nullptr;
}

// updateAccessibility() takes a pointer; the named reference lets callers pass a temporary, which
// lives until the call returns.
void announce(QAccessibleEvent&& event) { QAccessible::updateAccessibility(&event); }

}  // namespace

void CanvasItem::installAccessibility() {
    installInterfaces(canvasInterfaces);
}

void CanvasItem::markCanvas(QWidget& canvas) {
    installAccessibility();
    // Set before the interface is dropped, so that the factory already knows the widget as a
    // canvas when it is next asked.
    canvas.setProperty(kCanvasProperty, true);
    dropPlainInterface(canvas);
}

CanvasItem::CanvasItem(QWidget* canvas, QAccessible::Role role) : QWidget(canvas), role_(role) {
    // While the QWidget base is being built the object is not yet a CanvasItem, and the factory's
    // cast would miss it; from here on it succeeds.
    installAccessibility();
    dropPlainInterface(*this);
}

void CanvasItem::setItemState(bool selected, bool focused) {
    const bool selectionChanged = selected != itemSelected_;
    const bool focusArrived = focused && !itemFocused_;
    // Stored before any event goes out, since a listener may read the state back during the event,
    // and stored even when no assistive tool is active. From neither to both, an item raises a
    // state change, SelectionAdd and Focus; losing the selection alone raises only the state
    // change, and losing focus raises nothing.
    itemSelected_ = selected;
    itemFocused_ = focused;
    if (!QAccessible::isActive()) return;
    if (selectionChanged) {
        QAccessible::State changed;
        // Names the flag that changed, not its new value, so it is true for a deselection too.
        changed.selected = true;
        announce(QAccessibleStateChangeEvent(this, changed));
        if (selected) announce(QAccessibleEvent(this, QAccessible::SelectionAdd));
    }
    const QWidget* canvas = parentWidget();
    if (focusArrived && !(canvas && canvas->property(kFocusArriving).toBool()))
        announce(QAccessibleEvent(this, QAccessible::Focus));
}

CanvasItem::FocusArriving::FocusArriving(QWidget& canvas) : canvas_(canvas) {
    canvas_.setProperty(kFocusArriving, true);
}

CanvasItem::FocusArriving::~FocusArriving() {
    canvas_.setProperty(kFocusArriving, false);
}

void CanvasItem::announceFocusLater() {
    if (!QAccessible::isActive()) return;
    // A zero timer runs once control is back in the event loop, after the focus-in handler. With
    // the item as context it is dropped if the item is destroyed first, and the flag is read again
    // because the focused place may have moved meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (itemFocused_) announce(QAccessibleEvent(this, QAccessible::Focus));
    });
}

}  // namespace tarn
