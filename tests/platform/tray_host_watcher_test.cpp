// The tray host watcher against a private session bus with a
// StatusNotifierWatcher on a connection of its own, and against an X server
// of our own where the test takes the tray selection as a tray does.
#include "platform/linux/tray_host_watcher.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include "platform/linux/qt_descriptor_watcher.h"
#include "platform/linux/x11_connection.h"
#include "support/private_session_bus_test.h"
#include "support/xvfb.h"

namespace tarn {

// A StatusNotifierWatcher as a panel runs it: whether a host is registered,
// and the signal when one registers.
class TestStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered MEMBER hostRegistered)
public:
    bool hostRegistered = false;

signals:
    void StatusNotifierHostRegistered();
};

namespace {

class TrayHostWatcherTest : public PrivateSessionBusTest {
protected:
    QtDescriptorWatcher descriptors;
    int changes = 0;
};

TEST_F(TrayHostWatcherTest, AStatusNotifierHostComingAndGoingOnTheBusIsReported) {
    if (privateBus->address().empty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    TrayHostWatcher watcher(descriptors, std::nullopt, [&] { ++changes; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(watcher.hostPresent());

    QDBusConnection panel = QDBusConnection::connectToBus(
        QString::fromStdString(privateBus->address()), QStringLiteral("panel"));
    TestStatusNotifierWatcher service;
    ASSERT_TRUE(panel.registerObject(QStringLiteral("/StatusNotifierWatcher"), &service,
                                     QDBusConnection::ExportAllProperties |
                                         QDBusConnection::ExportAllSignals));
    // A watcher with no host yet is no tray.
    ASSERT_TRUE(panel.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(watcher.hostPresent());
    EXPECT_EQ(changes, 0);

    service.hostRegistered = true;
    emit service.StatusNotifierHostRegistered();
    EXPECT_TRUE(waitFor([&] { return watcher.hostPresent(); }));
    EXPECT_EQ(changes, 1);

    // A watcher already there at the start is found too.
    int laterChanges = 0;
    TrayHostWatcher later(descriptors, std::nullopt, [&] { ++laterChanges; });
    EXPECT_TRUE(waitFor([&] { return later.hostPresent(); }));
    EXPECT_EQ(laterChanges, 1);

    panel.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    EXPECT_TRUE(waitFor([&] { return !watcher.hostPresent(); }));
    EXPECT_EQ(changes, 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("panel"));
}

TEST_F(TrayHostWatcherTest, AnX11TrayTakingItsSelectionIsReported) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    TrayHostWatcher watcher(descriptors, server.display(), [&] { ++changes; });
    EXPECT_FALSE(watcher.hostPresent());

    // What a tray does when it starts: own the selection, then tell the root.
    auto tray = connectToX11(server.display());
    ASSERT_TRUE(tray);
    xcb_connection_t* connection = tray->connection;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, tray->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t selection = x11Atom(connection, "_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = tray->root;
    message.type = x11Atom(connection, "MANAGER");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = selection;
    message.data.data32[2] = window;
    xcb_send_event(connection, false, tray->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    EXPECT_TRUE(waitFor([&] { return changes > 0; }));
    EXPECT_TRUE(watcher.hostPresent());
    xcb_disconnect(connection);
    EXPECT_TRUE(waitFor([&] { return !watcher.hostPresent(); }));
}

}  // namespace
}  // namespace tarn

#include "tray_host_watcher_test.moc"
