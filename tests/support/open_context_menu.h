#pragma once
// Right-clicks the middle of a widget and returns the context menu it left
// open. A menu that instead runs an event loop of its own meets `change`
// inside that loop, as when the model changes while the user looks at it.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace tarn {

inline QPointer<QMenu> openContextMenu(QWidget& widget, std::function<void()> change) {
    auto inEvent = std::make_shared<bool>(true);
    QTimer::singleShot(200, &widget, [inEvent, change] {
        if (*inEvent && qobject_cast<QMenu*>(QApplication::activePopupWidget())) change();
    });
    const QPoint at = widget.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    *inEvent = false;
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

}  // namespace tarn
