#include "platform/linux/atspi_accessibility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>

// AT-SPI's element reference (bus name, object path) and extents (x, y, w, h).
struct AtSpiRef {
    QString service;
    QDBusObjectPath path;
};
struct AtSpiExtents {
    int x = 0, y = 0, width = 0, height = 0;
};
Q_DECLARE_METATYPE(AtSpiRef)
Q_DECLARE_METATYPE(AtSpiExtents)

QDBusArgument& operator<<(QDBusArgument& a, const AtSpiRef& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, AtSpiRef& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const AtSpiExtents& e) {
    a.beginStructure();
    a << e.x << e.y << e.width << e.height;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, AtSpiExtents& e) {
    a.beginStructure();
    a >> e.x >> e.y >> e.width >> e.height;
    a.endStructure();
    return a;
}

namespace tarn {
namespace {

struct FakeNode {
    QString role;
    QString name;
    QString description;
    QString id;  // the "id" attribute, as web content gives it
    AtSpiExtents extents;
    QStringList children;
    QString parent;
    bool checked = false;
};

// The registry, the accessibility bus's address and one application, all
// answered from one connection on a thread of its own.
class FakeAtSpi : public QDBusVirtualObject {
public:
    FakeAtSpi(QString address, QString service)
        : address_(std::move(address)), service_(std::move(service)) {
        nodes_["/app"] = {"application", "Teams", "", "", {}, {"/app/window"}, "", false};
        nodes_["/app/window"] = {"frame", "Call", "", "", {0, 0, 400, 300}, {"/app/window/mic"},
                                 "/app",  false};
        nodes_["/app/window/mic"] = {"toggle button",  "Mute", "Microphone",  "mic",
                                     {10, 20, 30, 40}, {},     "/app/window", true};
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        const QString path = message.path();
        QDBusMessage reply = message.createReply();
        if (member == "GetAddress") {
            reply << address_;
        } else if (path == "/org/a11y/atspi/accessible/root" && member == "GetChildren") {
            reply << QVariant::fromValue(QList<AtSpiRef>{{service_, QDBusObjectPath("/app")}});
        } else if (!nodes_.contains(path)) {
            return false;
        } else {
            const FakeNode& node = nodes_.at(path);
            if (member == "GetRoleName") {
                reply << node.role;
            } else if (member == "GetChildren") {
                QList<AtSpiRef> refs;
                for (const QString& child : node.children)
                    refs.push_back({service_, QDBusObjectPath(child)});
                reply << QVariant::fromValue(refs);
            } else if (member == "GetAttributes") {
                QMap<QString, QString> attributes;
                if (!node.id.isEmpty()) attributes["id"] = node.id;
                reply << QVariant::fromValue(attributes);
            } else if (member == "GetState") {
                reply << QVariant::fromValue(QList<uint>{node.checked ? 1u << 4 : 0u, 0u});
            } else if (member == "GetExtents") {
                reply << QVariant::fromValue(node.extents);
            } else if (member == "DoAction") {
                ++presses;
                reply << true;
            } else if (member == "Get") {
                const QString name = message.arguments().value(1).toString();
                QVariant value;
                if (name == "Name")
                    value = node.name;
                else if (name == "Description")
                    value = node.description;
                else if (name == "Parent" && !node.parent.isEmpty())
                    value = QVariant::fromValue(AtSpiRef{service_, QDBusObjectPath(node.parent)});
                if (!value.isValid()) {
                    connection.send(
                        message.createErrorReply(QDBusError::InvalidArgs, "no such property"));
                    return true;
                }
                reply << QVariant::fromValue(QDBusVariant(value));
            } else {
                connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
                return true;
            }
        }
        connection.send(reply);
        return true;
    }

    std::atomic<int> presses = 0;

private:
    QString address_;
    QString service_;
    std::map<QString, FakeNode> nodes_;
};

TEST(AtSpiAccessibility, ReadsAndPressesAnotherApplicationsControls) {
    int argc = 0;
    std::unique_ptr<QCoreApplication> app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, nullptr);
    qDBusRegisterMetaType<AtSpiRef>();
    qDBusRegisterMetaType<QList<AtSpiRef>>();
    qDBusRegisterMetaType<AtSpiExtents>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<uint>>();

    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    const QString address = daemon.readLine().trimmed();
    {
        QDBusConnection server = QDBusConnection::connectToBus(address, "fake-atspi");
        QThread thread;
        thread.start();
        FakeAtSpi fake(address, server.baseService());
        // Registered before it moves, so what the bus attaches to it moves along.
        server.registerVirtualObject("/", &fake, QDBusConnection::SubPath);
        fake.moveToThread(&thread);
        server.registerService("org.a11y.Bus");
        server.registerService("org.a11y.atspi.Registry");
        {
            AtSpiAccessibility accessibility(QDBusConnection::connectToBus(address, "session"));
            ASSERT_TRUE(accessibility.isTrusted(true));
            auto apps = accessibility.runningApplications();
            ASSERT_EQ(apps.size(), 1u);
            EXPECT_EQ(apps[0].name, "Teams");
            EXPECT_EQ(apps[0].pid, getpid());
            AXElementRef root = accessibility.applicationElement(apps[0]);
            ASSERT_TRUE(root);
            EXPECT_EQ(stringAttribute(*root, "AXRole"), "AXApplication");

            auto windows = std::get<std::vector<AXElementRef>>(root->attribute("AXChildren"));
            auto controls =
                std::get<std::vector<AXElementRef>>(windows.at(0)->attribute("AXChildren"));
            AccessibilityElement& mic = *controls.at(0);
            EXPECT_EQ(stringAttribute(mic, "AXRole"), "AXToggleButton");
            EXPECT_EQ(stringAttribute(mic, "AXTitle"), "Mute");
            EXPECT_EQ(stringAttribute(mic, "AXDescription"), "Microphone");
            EXPECT_EQ(stringAttribute(mic, "AXHelp"), std::nullopt);
            EXPECT_EQ(stringAttribute(mic, "AXDOMIdentifier"), "mic");
            EXPECT_EQ(stringAttribute(mic, "AXValue"), "1");
            auto position = std::get<AXPoint>(mic.attribute("AXPosition"));
            auto size = std::get<AXSize>(mic.attribute("AXSize"));
            EXPECT_EQ(std::make_tuple(position.x, position.y, size.width, size.height),
                      std::make_tuple(10.0, 20.0, 30.0, 40.0));
            auto window = std::get<AXElementRef>(mic.attribute("AXWindow"));
            EXPECT_EQ(stringAttribute(*window, "AXTitle"), "Call");
            EXPECT_EQ(mic.press(), 0);
            EXPECT_EQ(fake.presses, 1);
        }
        server.unregisterObject("/", QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("fake-atspi");
        // Back to this thread, to be destroyed here.
        QThread* here = QThread::currentThread();
        QMetaObject::invokeMethod(
            &fake, [&fake, here] { fake.moveToThread(here); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QDBusConnection::disconnectFromBus("session");
    QDBusConnection::disconnectFromBus("tarn-accessibility");
    daemon.kill();
    daemon.waitForFinished();
}

}  // namespace
}  // namespace tarn
