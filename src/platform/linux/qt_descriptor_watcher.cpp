/*
 * Calls back when a descriptor becomes readable, through one QSocketNotifier per watch, until the
 * returned handle ends it.
 */
#include "platform/linux/qt_descriptor_watcher.h"

#include <QPointer>
#include <QSocketNotifier>

namespace tarn {

QtDescriptorWatcher::QtDescriptorWatcher() : context_(new QObject) {}

// Deletes the notifiers too, as they are its children; handles that outlive them find their weak
// pointer empty.
QtDescriptorWatcher::~QtDescriptorWatcher() {
    delete context_;
}

TaskHandle QtDescriptorWatcher::watchReadable(int fd, std::function<void()> onReadable) {
    LifetimeGuard watch;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context_);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [watching = watch.lifetime(), fn = std::move(onReadable)] {
                         // A readiness signal that arrives after the watch has ended is dropped.
                         if (watching.alive()) fn();
                     });
    QPointer<QSocketNotifier> weak(notifier);
    return TaskHandle(watch.lifetime(), [watch, weak] {
        watch.end();
        if (weak) {
            // Disabled at once: the descriptor may be closed before the
            // notifier is deleted.
            weak->setEnabled(false);
            weak->deleteLater();
        }
    });
}

}  // namespace tarn
