/*
 * Checks the two ways of showing a file in its folder: asking the file manager on the session bus,
 * or opening the folder through the workspace when no manager is there. The private bus starts
 * without one, so the first reveal takes the fallback; the test then registers a recording manager
 * and reveals the same file again.
 */
#include "platform/linux/dbus_file_revealer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>

#include "support/fake_workspace.h"
#include "support/private_session_bus_test.h"

namespace tarn {

// A file manager on a bus connection of its own that records what it is asked to show.
class TestFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public slots:
    // Exported as a D-Bus method, so its name and parameter types are the interface that callers
    // see.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

namespace {

class DBusFileRevealerTest : public PrivateSessionBusTest {
protected:
    void SetUp() override {
        if (privateBus->address().empty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    }
};

TEST_F(DBusFileRevealerTest, AsksTheFileManagerElseOpensTheFolder) {
    FakeWorkspace workspace;
    DBusFileRevealer revealer(workspace);
    const std::filesystem::path file = "/home/ann/My Screens/clock.json";

    revealer.reveal(file);
    ASSERT_TRUE(waitFor([&] { return !workspace.urls.empty(); }));
    // The fallback drops the file name, and the space is percent-encoded.
    EXPECT_EQ(workspace.urls[0].url, "file:///home/ann/My%20Screens");

    auto bus =
        QDBusConnection::connectToBus(QString::fromStdString(privateBus->address()), "filemanager");
    TestFileManager manager;
    // The object comes before the service name, so whoever finds the name also finds the object.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    revealer.reveal(file);
    ASSERT_TRUE(waitFor([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{"file:///home/ann/My%20Screens/clock.json"});
    // Give a wrong answer the time to arrive: nothing else is opened.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(workspace.urls.size(), 1u);
    // Taken off the bus while the manager still exists.
    bus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("filemanager");
}

}  // namespace
}  // namespace tarn

#include "dbus_file_revealer_test.moc"
