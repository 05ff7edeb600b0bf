#pragma once
// A desktop accessibility service (AT-SPI) of the test's own: a private bus
// whose registry lists one application with the test's tree of nodes.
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

inline QDBusArgument& operator<<(QDBusArgument& a, const AtSpiRef& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, AtSpiRef& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
inline QDBusArgument& operator<<(QDBusArgument& a, const AtSpiExtents& e) {
    a.beginStructure();
    a << e.x << e.y << e.width << e.height;
    a.endStructure();
    return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, AtSpiExtents& e) {
    a.beginStructure();
    a >> e.x >> e.y >> e.width >> e.height;
    a.endStructure();
    return a;
}

namespace tarn {

struct FakeAtSpiNode {
    QString role;
    QString name;
    QString description;
    QString id;  // the "id" attribute, as web content gives it
    AtSpiExtents extents;
    QStringList children;
    QString parent;
    bool checked = false;
};

// The registry, the accessibility bus's address and one application (its
// root at "/app"), all answered from one connection on a thread of its own.
class FakeAtSpi : public QDBusVirtualObject {
public:
    FakeAtSpi(QString address, QString service, std::map<QString, FakeAtSpiNode> nodes)
        : address_(std::move(address)), service_(std::move(service)), nodes_(std::move(nodes)) {}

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
            const FakeAtSpiNode& node = nodes_.at(path);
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
    std::map<QString, FakeAtSpiNode> nodes_;
};

// A private bus (a dbus-daemon this object starts and ends by its own process
// id) that serves the nodes through AT-SPI. started() is false without a
// dbus-daemon. Connections to the bus made by the test are closed at the end.
class PrivateAtSpiBus {
public:
    explicit PrivateAtSpiBus(std::map<QString, FakeAtSpiNode> nodes) {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, nullptr);
        qDBusRegisterMetaType<AtSpiRef>();
        qDBusRegisterMetaType<QList<AtSpiRef>>();
        qDBusRegisterMetaType<AtSpiExtents>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        qDBusRegisterMetaType<QList<uint>>();
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = daemon_.readLine().trimmed();
        QDBusConnection server = QDBusConnection::connectToBus(address_, "fake-atspi");
        thread_.start();
        fake_ = std::make_unique<FakeAtSpi>(address_, server.baseService(), std::move(nodes));
        // Registered before it moves, so what the bus attaches to it moves along.
        server.registerVirtualObject("/", fake_.get(), QDBusConnection::SubPath);
        fake_->moveToThread(&thread_);
        server.registerService("org.a11y.Bus");
        server.registerService("org.a11y.atspi.Registry");
    }
    ~PrivateAtSpiBus() {
        if (fake_) {
            QDBusConnection("fake-atspi").unregisterObject("/", QDBusConnection::UnregisterTree);
            QDBusConnection::disconnectFromBus("fake-atspi");
            // Back to this thread, to be destroyed here.
            QThread* here = QThread::currentThread();
            QMetaObject::invokeMethod(
                fake_.get(), [fake = fake_.get(), here] { fake->moveToThread(here); },
                Qt::BlockingQueuedConnection);
            thread_.quit();
            thread_.wait();
            fake_.reset();
        }
        QDBusConnection::disconnectFromBus("session");
        QDBusConnection::disconnectFromBus("tarn-accessibility");
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }

    bool started() const { return fake_ != nullptr; }
    // The bus as the session bus of the code under test.
    QDBusConnection sessionBus() const {
        return QDBusConnection::connectToBus(address_, "session");
    }
    FakeAtSpi& fake() { return *fake_; }

private:
    int argc_ = 0;
    std::unique_ptr<QCoreApplication> app_;
    QProcess daemon_;
    QString address_;
    QThread thread_;
    std::unique_ptr<FakeAtSpi> fake_;
};

}  // namespace tarn
