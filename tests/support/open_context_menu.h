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

#include "base/lifetime.h"

namespace tarn {

inline QPointer<QMenu> openContextMenu(QWidget& widget, std::function<void()> change) {
    LifetimeGuard event;
    QTimer::singleShot(200, &widget, [inEvent = event.lifetime(), change] {
        if (inEvent.alive() && qobject_cast<QMenu*>(QApplication::activePopupWidget())) change();
    });
    const QPoint at = widget.rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &click);
    event.end();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

}  // namespace tarn
