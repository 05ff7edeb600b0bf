/*
 * Tells whether a system tray is present, from two sources: the StatusNotifierWatcher on the
 * session bus and the owner of the X11 tray selection. Either is enough for hostPresent(), which
 * asks the X server on the spot but takes the bus answer from the last one stored. The change
 * callback carries no value: it only says that something moved, so the receiver has to call
 * hostPresent() to learn the state.
 */
#include "platform/linux/tray_host_watcher.h"

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <cstdlib>

#include "platform/linux/x11_connection.h"

namespace tarn {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

// The watcher's name coming or going, and a host registering with it. Whether
// a host is registered is asked without waiting and kept until asked again.
class TrayHostWatcher::BusWatch : public QObject {
    Q_OBJECT
public:
    explicit BusWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        auto* names = new QDBusServiceWatcher(
            kWatcherService, bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
            this);
        connect(names, &QDBusServiceWatcher::serviceRegistered, this, [this] { ask(); });
        connect(names, &QDBusServiceWatcher::serviceUnregistered, this, [this] { store(false); });
        bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(ask()));
        // The watcher may have been running before this object, and then no signal would announce
        // it.
        ask();
    }

    bool hostPresent() const { return hostRegistered_; }

private slots:
    void ask() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* call =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<QDBusVariant> reply = *call;
            call->deleteLater();
            // An error, such as no watcher on the bus, counts as no host.
            store(!reply.isError() && reply.value().variant().toBool());
        });
    }

private:
    void store(bool registered) {
        // Only a changed answer is passed on, so repeated asking stays quiet.
        if (registered == hostRegistered_) return;
        hostRegistered_ = registered;
        onChange_();
    }

    std::function<void()> onChange_;
    bool hostRegistered_ = false;
};

TrayHostWatcher::TrayHostWatcher(DescriptorWatcher& watcher, std::optional<std::string> display,
                                 std::function<void()> onChange)
    : onChange_(std::move(onChange)) {
    bus_ = std::make_unique<BusWatch>([this] { onChange_(); });
    if (!display) return;
    auto connected = connectToX11(*display);
    if (!connected) return;
    connection_ = connected->connection;
    root_ = connected->root;
    managerAtom_ = x11Atom(connection_, "MANAGER");
    // Each X screen has its own tray selection; screen 0 gives _NET_SYSTEM_TRAY_S0.
    selectionAtom_ = x11Atom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(connected->screen));
    // A new tray sends its MANAGER message to the root with this mask.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; without the flush the event mask might not reach the server.
    xcb_flush(connection_);
    watch_ = watcher.watchReadable(xcb_get_file_descriptor(connection_), [this] { readEvents(); });
}

TrayHostWatcher::~TrayHostWatcher() {
    // The watch goes first, because disconnecting closes the descriptor it is set on.
    watch_.cancel();
    if (connection_) xcb_disconnect(connection_);
}

bool TrayHostWatcher::hostPresent() {
    return x11TrayPresent() || bus_->hostPresent();
}

bool TrayHostWatcher::x11TrayPresent() {
    if (!connection_ || xcb_connection_has_error(connection_)) return false;
    // Waits for the server's answer, a full round trip.
    auto* reply = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selectionAtom_), nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void TrayHostWatcher::readEvents() {
    bool announced = false;
    // One read can queue several events, and the descriptor does not become readable again for
    // those, so the queue is emptied here.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks an event sent by another client, as MANAGER messages are: 161 becomes
        // 33, the client message code.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == managerAtom_ && message->data.data32[1] == selectionAtom_)
                announced = true;
        }
        std::free(event);
    }
    // A broken connection can leave its descriptor readable for good, so the watch ends to avoid
    // endless wake-ups.
    if (xcb_connection_has_error(connection_)) {
        watch_.cancel();
        return;
    }
    if (announced) onChange_();
}

}  // namespace tarn

#include "tray_host_watcher.moc"
