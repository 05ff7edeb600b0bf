/*
 * Shows a file in the desktop's file manager by an asynchronous D-Bus call and falls back to
 * opening its folder. With no bus the fallback runs at once; otherwise it runs from the watcher
 * when the call ends in an error, a time-out included.
 */
#include "platform/linux/dbus_file_revealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

#include "platform/linux/qt_text.h"
#include "platform/workspace.h"

namespace tarn {

namespace {
// A file manager that is started by the call needs a moment to come up.
constexpr int kCallTimeoutMs = 10000;
}  // namespace

DBusFileRevealer::DBusFileRevealer(Workspace& workspace)
    : workspace_(workspace), context_(new QObject) {}

DBusFileRevealer::~DBusFileRevealer() { delete context_; }

void DBusFileRevealer::reveal(const std::filesystem::path& file) {
    // Made absolute first, since a bare name has no parent: "a.txt" in /tmp gives /tmp, not an
    // empty path.
    const std::string folder = fileURL(std::filesystem::absolute(file).parent_path());
    auto openFolder = [this, folder] { workspace_.openURL(folder, [](bool) {}); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{qs(fileURL(file))} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_,
                     [openFolder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) openFolder();
                         // Deferred, because the watcher is still emitting this signal.
                         finished->deleteLater();
                     });
}

}  // namespace tarn
