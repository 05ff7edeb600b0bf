#pragma once
// A screen reader's side of the desktop's accessibility bus, for the tests
// that walk a window over AT-SPI: on an X server and a session bus of the
// test's own, at-spi-bus-launcher runs the accessibility bus and its
// registry as a desktop does, Qt's bridge registers the window there, and
// the reader asks the registry for the application and walks its tree over
// D-Bus. A suite using it needs its process to itself (CTest runs it so).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "support/pane_fixture.h"
#include "support/private_dbus.h"
#include "support/temp_dir.h"

namespace tarn::atspi {

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
// The session bus and the accessibility bus's launcher, started before the
// application (which looks for them as it starts) and ended after it.
struct AtSpiSession : ::testing::Environment {
    TempDir runtime;
    std::unique_ptr<PrivateDBus> session;
    pid_t launcher = -1;

    void start() {
        if (::access(kLauncher, X_OK) != 0) return;
        // Its socket goes under the runtime folder; the GSettings it reads
        // are its defaults.
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        session = std::make_unique<PrivateDBus>();
        if (session->address().empty()) return;
        session->becomeSessionBus();
        launcher = ::fork();
        if (launcher == 0) {
            execl(kLauncher, kLauncher, "--launch-immediately", "--a11y=1",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    }
    void TearDown() override {
        if (launcher > 0) {
            ::kill(launcher, SIGTERM);
            ::waitpid(launcher, nullptr, 0);
        }
        session.reset();
    }
};

inline AtSpiSession* startSession() {
    static AtSpiSession* session = nullptr;
    if (session) return session;
    auto* started = new AtSpiSession;
    if (!startXvfbApplication([started] {
            ::testing::AddGlobalTestEnvironment(started);
            started->start();
        }))
        return nullptr;
    session = started;
    return session;
}

// Why the session cannot run here, or null when it runs.
inline const char* missingSession() {
    AtSpiSession* session = startSession();
    if (!session) return "needs Xvfb and a process of its own (ctest runs it so)";
    if (session->launcher <= 0)
        return "needs dbus-daemon and at-spi-bus-launcher (scripts/setup installs them)";
    return nullptr;
}

// One call, answered while this thread goes on serving the application's own
// objects (the window answers on this thread).
inline QDBusMessage ask(const QDBusConnection& bus, const QString& service, const QString& path,
                 const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = QDBusConnection(bus).asyncCall(message, 10000);
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 15000)) return {};
    return call.reply();
}

// AT-SPI's numbers for a few states.
constexpr uint32_t kExpandable = 9;
constexpr uint32_t kExpanded = 10;
constexpr uint32_t kFocused = 12;
constexpr uint32_t kSelected = 23;
inline bool has(uint32_t states, uint32_t state) { return (states >> state) & 1; }

// The registry's root, whose children are the applications.
inline const char* const kRegistryService = "org.a11y.atspi.Registry";
inline const char* const kRegistryRoot = "/org/a11y/atspi/accessible/root";

// A connection to the accessibility bus as a screen reader opens it, named
// `name`; not connected when the bus cannot be found.
inline QDBusConnection connectToAccessibilityBus(const QString& name) {
    const QDBusMessage address = ask(QDBusConnection::sessionBus(), "org.a11y.Bus",
                                     "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    return QDBusConnection::connectToBus(address.arguments().value(0).toString(), name);
}

struct Ref {
    QString service;
    QString path;
    bool operator==(const Ref&) const = default;
};

inline Ref readRef(const QDBusArgument& argument) {
    Ref ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

inline std::vector<Ref> readRefs(const QVariant& value) {
    std::vector<Ref> refs;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) refs.push_back(readRef(argument));
    argument.endArray();
    return refs;
}

// What the application tells the bus: each state change, in order, as the
// registry forwards those a screen reader registered for (see listenTo()).
class EventListener : public QObject {
    Q_OBJECT
public:
    struct StateChange {
        QString state;  // "focused", "checked", "expanded"...
        int value;
        Ref source;
    };
    explicit EventListener(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.connect(QString(), QString(), "org.a11y.atspi.Event.Object", "StateChanged", this,
                     SLOT(stateChanged(QDBusMessage)));
    }
    std::vector<StateChange> changes;
    // The objects that became focused, in order.
    std::vector<Ref> focused() const {
        std::vector<Ref> found;
        for (const StateChange& change : changes)
            if (change.state == "focused" && change.value == 1) found.push_back(change.source);
        return found;
    }

public slots:
    void stateChanged(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        if (arguments.size() >= 2)
            changes.push_back({arguments[0].toString(),
                               arguments[1].toInt(),
                               {message.service(), message.path()}});
    }

private:
    QDBusConnection bus_;
};

// A screen reader's view of one object: what it says and what it is told.
class AtSpiReader {
public:
    explicit AtSpiReader(QDBusConnection bus) : bus_(std::move(bus)) {}

    std::vector<Ref> children(const Ref& object) {
        const QDBusMessage reply = call(object, "GetChildren");
        return reply.arguments().isEmpty() ? std::vector<Ref>{} : readRefs(reply.arguments()[0]);
    }
    QString name(const Ref& object) { return property(object, "Name"); }
    QString description(const Ref& object) { return property(object, "Description"); }
    // AT-SPI's name of the role ("list item").
    QString roleName(const Ref& object) {
        const QDBusMessage reply = call(object, "GetRoleName");
        return reply.arguments().isEmpty() ? QString() : reply.arguments()[0].toString();
    }
    // The first 32 states: bit n is AT-SPI's state n.
    uint32_t states(const Ref& object) {
        const QDBusMessage reply = call(object, "GetState");
        if (reply.arguments().isEmpty()) return 0;
        const auto words = qdbus_cast<QList<uint32_t>>(reply.arguments()[0]);
        return words.isEmpty() ? 0 : words[0];
    }
    // The first object under `root` (depth first) with the name.
    std::optional<Ref> find(const Ref& root, const QString& wanted, int depth = 0) {
        if (depth > 40) return std::nullopt;
        for (const Ref& child : children(root)) {
            if (name(child) == wanted) return child;
            if (auto found = find(child, wanted, depth + 1)) return found;
        }
        return std::nullopt;
    }
    uint32_t role(const Ref& object) {
        const QDBusMessage reply = call(object, "GetRole");
        return reply.arguments().isEmpty() ? 0 : reply.arguments()[0].toUInt();
    }
    // The objects of one kind of relation: a(ua(so)).
    std::vector<Ref> related(const Ref& object, uint32_t kind) {
        const QDBusMessage reply = call(object, "GetRelationSet");
        std::vector<Ref> found;
        if (reply.arguments().isEmpty()) return found;
        const auto set = reply.arguments()[0].value<QDBusArgument>();
        set.beginArray();
        while (!set.atEnd()) {
            uint32_t type = 0;
            set.beginStructure();
            set >> type;
            set.beginArray();
            while (!set.atEnd()) {
                const Ref target = readRef(set);
                if (type == kind) found.push_back(target);
            }
            set.endArray();
            set.endStructure();
        }
        set.endArray();
        return found;
    }
    // Every object under `root` of the role, depth first.
    void collect(const Ref& root, uint32_t wanted, std::vector<Ref>& found, int depth = 0) {
        if (depth > 40) return;
        for (const Ref& child : children(root)) {
            if (role(child) == wanted) found.push_back(child);
            collect(child, wanted, found, depth + 1);
        }
    }

private:
    QString property(const Ref& object, const char* which) {
        const QDBusMessage reply =
            ask(bus_, object.service, object.path, "org.freedesktop.DBus.Properties", "Get",
                {QStringLiteral("org.a11y.atspi.Accessible"), QString::fromLatin1(which)});
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments()[0].value<QDBusVariant>().variant().toString();
    }
    QDBusMessage call(const Ref& object, const char* method) {
        return ask(bus_, object.service, object.path, "org.a11y.atspi.Accessible",
                   QString::fromLatin1(method));
    }
    QDBusConnection bus_;
};

// A screen reader on the accessibility bus, reading and listening; made
// once the session has started the application.
class ListeningReader {
public:
    // Connects and registers for `events` ("object:state-changed"): Qt's
    // bridge sends only what a screen reader registered for.
    void startListening(const QString& events) {
        bus = connectToAccessibilityBus("screen-reader");
        ASSERT_TRUE(bus.isConnected());
        reader = std::make_unique<AtSpiReader>(bus);
        listener = std::make_unique<EventListener>(bus);
        const QDBusMessage reply = ask(bus, kRegistryService, "/org/a11y/atspi/registry",
                                       "org.a11y.atspi.Registry", "RegisterEvent", {events});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    ~ListeningReader() {
        listener.reset();
        reader.reset();
        if (bus.isConnected()) QDBusConnection::disconnectFromBus("screen-reader");
    }

    // The first object of any application with the name, once it is there.
    Ref object(const QString& name) {
        std::optional<Ref> found;
        const Ref registry{kRegistryService, kRegistryRoot};
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const Ref& app : reader->children(registry))
                    if ((found = reader->find(app, name))) return true;
                return false;
            },
            30000))
            << "no object named " << name.toStdString() << " on the bus";
        return found.value_or(Ref{});
    }

    // Moves the focus from `first` to `second` until the screen reader hears
    // it: the bridge takes up the registration in its own time.
    bool hearsFocusMove(QWidget& first, QWidget& second) {
        const QString name = second.accessibleName();
        auto heard = [&] {
            for (const Ref& focused : listener->focused())
                if (reader->name(focused) == name) return true;
            return false;
        };
        for (int tries = 0; tries < 30 && !heard(); ++tries) {
            first.setFocus();
            second.setFocus();
            (void)QTest::qWaitFor(heard, 1000);
        }
        return heard();
    }
    // What was heard focused from the `from`th focus on, each as
    // "name (role)", once `last` was heard or 15 seconds passed.
    QStringList focusedSince(size_t from, const QString& last) {
        auto heard = [&] {
            QStringList names;
            const std::vector<Ref> focused = listener->focused();
            for (size_t i = from; i < focused.size(); ++i)
                names << reader->name(focused[i]) + " (" + reader->roleName(focused[i]) + ")";
            return names;
        };
        (void)QTest::qWaitFor([&] { return heard().contains(last); }, 15000);
        return heard();
    }
    // The child of an application with the name, as a screen reader walking
    // down from the applications meets it.
    std::optional<Ref> applicationChild(const QString& name) {
        const Ref registry{kRegistryService, kRegistryRoot};
        for (const Ref& app : reader->children(registry))
            for (const Ref& child : reader->children(app))
                if (reader->name(child) == name) return child;
        return std::nullopt;
    }

    QDBusConnection bus{QString()};
    std::unique_ptr<AtSpiReader> reader;
    std::unique_ptr<EventListener> listener;
};

// A test with a screen reader listening to state changes: skipped where the
// session cannot run.
class ListeningTest : public ::testing::Test, protected ListeningReader {
protected:
    void SetUp() override {
        if (const char* missing = missingSession()) GTEST_SKIP() << missing;
        startListening(QStringLiteral("object:state-changed"));
    }
    void TearDown() override { window.reset(); }

    // Shows `window`: two fields and `extra` under them, active, once the
    // screen reader hears the focus move between the fields. What it hears
    // after that is what the test does.
    void showHeardWindow(QWidget* extra = nullptr) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle("Listening");
        auto* column = new QVBoxLayout(window.get());
        auto* first = new QLineEdit;
        first->setAccessibleName("First");
        auto* second = new QLineEdit;
        second->setAccessibleName("Second");
        column->addWidget(first);
        column->addWidget(second);
        if (extra) column->addWidget(extra);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(hearsFocusMove(*first, *second));
    }

    std::unique_ptr<QWidget> window;
};

}  // namespace tarn::atspi
