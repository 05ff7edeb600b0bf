#pragma once
// A part of a drawn canvas (a key of the grid, a widget of the screen) as a
// screen reader meets it: a child of the canvas with a name, a role, a place,
// and whether it is selected and where the keyboard is, as an item of a list
// view is. The canvas draws it and takes its input; it tells the item its
// state, and the item tells assistive tools when it becomes selected or the
// focused place. The canvas itself reads as a list of its items.
#include <QAccessible>
#include <QWidget>

namespace tarn {

class CanvasItem : public QWidget {
public:
    explicit CanvasItem(QWidget* canvas, QAccessible::Role role = QAccessible::ListItem);

    QAccessible::Role accessibleRole() const { return role_; }

    bool isItemSelected() const { return itemSelected_; }
    // Whether the canvas has focus and this item is its place.
    bool isItemFocused() const { return itemFocused_; }
    // Raises the selection and focus events for what changed.
    void setItemState(bool selected, bool focused);
    // Raises the focus event again: the canvas has just taken focus, and Qt
    // announces the canvas itself after its focus-in handler.
    void announceFocusLater();

    // Held by a canvas's focus-in handler: an item that becomes the focused
    // place meanwhile waits for announceFocusLater(), so that a screen reader
    // hears the list, then the item, once each.
    class FocusArriving {
    public:
        explicit FocusArriving(QWidget& canvas);
        ~FocusArriving();
        FocusArriving(const FocusArriving&) = delete;
        FocusArriving& operator=(const FocusArriving&) = delete;

    private:
        QWidget& canvas_;
    };

    // The interfaces of canvases and items; installed once, before the first
    // canvas is made.
    static void installAccessibility();
    // Marks a widget as a canvas of items: it reads as a list, and its focused
    // child is its focused item.
    static void markCanvas(QWidget& canvas);

private:
    QAccessible::Role role_;
    bool itemSelected_ = false;
    bool itemFocused_ = false;
};

}  // namespace tarn
