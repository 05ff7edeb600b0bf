/*
 * Takes screenshots through the desktop portal and reports each as an Outcome. A capture has two
 * answers: the method reply, which gives the request's object path or an error, and the later
 * Response signal, which carries the picture's URI. One PortalRequest per capture handles both,
 * then moves the picture to the wanted file or puts it on the clipboard. Requests are children of
 * the portal's context object, so destroying the portal ends them without calling their callbacks.
 */
#include "platform/linux/dbus_screenshot_portal.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <filesystem>
#include <memory>

#include "platform/linux/image_file.h"
#include "platform/linux/qt_text.h"

namespace tarn {
namespace {

const QString kService = "org.freedesktop.portal.Desktop";
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kInterface = "org.freedesktop.portal.Screenshot";
const QString kRequest = "org.freedesktop.portal.Request";

// Puts the portal's result in the form of a process's: status 0 without a failure, or 1 with the
// message as error output.
ScreenshotTool::Outcome outcome(std::optional<std::string> failure) {
    ScreenshotTool::Outcome o{"xdg-desktop-portal", std::nullopt, {}};
    o.result.exitStatus = failure ? 1 : 0;
    if (failure) o.result.errorOutput = *failure;
    return o;
}

std::optional<std::string> moveFile(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    // A rename can't cross file systems, as from a tmpfs /tmp to a home on disk, so the picture is
    // copied and the source removed. A failed removal is ignored: the picture is already saved.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::remove(from, ec), ec.clear();
    }
    if (ec) return "could not save the screenshot as " + to.string() + ": " + ec.message();
    return std::nullopt;
}

std::optional<std::string> copyToClipboard(const std::filesystem::path& picture) {
    auto image = readImageFile(picture);
    std::error_code ec;
    // The picture is decoded into memory by now, so the portal's file goes whether or not the
    // decoding worked.
    std::filesystem::remove(picture, ec);
    if (!image || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::string("could not copy the screenshot to the clipboard");
    QGuiApplication::clipboard()->setImage(*image);
    return std::nullopt;
}

}  // namespace

// One pending Screenshot call: waits for the Response signal of its request.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QObject* parent, std::optional<std::string> file,
                  std::function<void(ScreenshotTool::Outcome)> done)
        : QObject(parent), file_(std::move(file)), done_(std::move(done)) {}

    // Called first with the predicted path, then with the one in the reply. The same path again is
    // a no-op; a different one replaces the old subscription, so that a single path is listened
    // to.
    void listen(const QString& path) {
        if (path == path_) return;
        auto bus = QDBusConnection::sessionBus();
        if (!path_.isEmpty())
            bus.disconnect(kService, path_, kRequest, "Response", this,
                           SLOT(response(uint, QVariantMap)));
        path_ = path;
        bus.connect(kService, path_, kRequest, "Response", this, SLOT(response(uint, QVariantMap)));
    }

    // Clears done_ before calling it, so a second answer finds nothing to call. Deletion is
    // deferred because this runs inside a slot or a child watcher's signal. The callback comes
    // last, and no member is touched after it.
    void finish(std::optional<std::string> failure) {
        auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        if (done) done(outcome(std::move(failure)));
    }

    void drop() {
        done_ = nullptr;
        deleteLater();
    }

public slots:
    void response(uint code, const QVariantMap& results) {
        if (!done_) return;
        if (code == 1) return finish("the screenshot was cancelled");
        QString local = QUrl(results.value("uri").toString()).toLocalFile();
        // A missing URI, or one that isn't a file URL, gives an empty local path and fails like a
        // nonzero code.
        if (code != 0 || local.isEmpty())
            return finish("the desktop portal could not take the screenshot");
        std::filesystem::path picture = local.toStdString();
        finish(file_ ? moveFile(picture, *file_) : copyToClipboard(picture));
    }

private:
    QString path_;
    std::optional<std::string> file_;
    std::function<void(ScreenshotTool::Outcome)> done_;
};

DBusScreenshotPortal::DBusScreenshotPortal() : context_(new QObject) {}

DBusScreenshotPortal::~DBusScreenshotPortal() {
    delete context_;
}

bool DBusScreenshotPortal::available() {
    if (available_) return *available_;
    auto bus = QDBusConnection::sessionBus();
    // Stored before the checks, so a missing bus is remembered as well. The blocking call below,
    // of at most 3 seconds, is thus made once at most per portal object.
    available_ = false;
    if (!bus.isConnected()) return false;
    auto get =
        QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    get << kInterface << QString("version");
    available_ = bus.call(get, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
    return *available_;
}

TaskHandle DBusScreenshotPortal::capture(bool interactive, std::optional<std::string> file,
                                         std::function<void(ScreenshotTool::Outcome)> done) {
    auto bus = QDBusConnection::sessionBus();
    QString token = QString("tarn%1").arg(nextToken_++);
    // Listening before the call: the answer may come before the call returns.
    QString sender = bus.baseService().mid(1).replace('.', '_');
    auto* request = new PortalRequest(context_, std::move(file), std::move(done));
    // The path is built from the caller's bus name and the token: ":1.42" with "tarn3" ends in
    // "/request/1_42/tarn3". The token differs per capture, which keeps concurrent requests apart.
    request->listen(kPath + "/request/" + sender + "/" + token);

    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Screenshot");
    call << QString()
         << QVariantMap{{"handle_token", token}, {"modal", true}, {"interactive", interactive}};
    // Child of the request, so it goes too if the request is deleted before the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    QPointer<PortalRequest> guard(request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request, [guard, watcher] {
        watcher->deleteLater();
        if (!guard) return;
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError())
            guard->finish("the desktop portal refused the screenshot: " +
                          reply.error().message().toStdString());
        else
            guard->listen(reply.value().path());  // older portals choose their own path
    });

    LifetimeGuard pending;
    // Cancelling drops the callback but sends nothing to the portal. The guarded pointer is null
    // once the request is deleted, so a late cancel does nothing to it.
    return TaskHandle(pending.lifetime(), [pending, guard] {
        pending.end();
        if (guard) guard->drop();
    });
}

}  // namespace tarn

#include "dbus_screenshot_portal.moc"
