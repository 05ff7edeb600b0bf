// The key inspector as a screen reader reads it: on an X server and a session
// bus of the test's own, at-spi-bus-launcher runs the desktop's accessibility
// bus and its registry as a desktop does, Qt's bridge registers the window
// there, and the test asks the registry for the application and walks its
// tree over D-Bus. The suite needs its process to itself (CTest runs it so).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMainWindow>
#include <QTest>
#include <filesystem>
#include <optional>

#include "support/fake_app_chooser.h"
#include "support/pane_fixture.h"
#include "support/private_dbus.h"
#include "support/shortcuts_catalog_fixture.h"
#include "support/temp_dir.h"
#include "views/key_inspector.h"

namespace tarn {
namespace {

constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
// AT-SPI's numbers for a combo box and for the labelled-by relation.
constexpr uint32_t kComboBoxRole = 11;
constexpr uint32_t kLabelledBy = 2;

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

AtSpiSession* startSession() {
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

// One call, answered while this thread goes on serving the application's own
// objects (the window answers on this thread).
QDBusMessage ask(const QDBusConnection& bus, const QString& service, const QString& path,
                 const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = QDBusConnection(bus).asyncCall(message, 10000);
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 15000)) return {};
    return call.reply();
}

struct Ref {
    QString service;
    QString path;
    bool operator==(const Ref&) const = default;
};

Ref readRef(const QDBusArgument& argument) {
    Ref ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

std::vector<Ref> readRefs(const QVariant& value) {
    std::vector<Ref> refs;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) refs.push_back(readRef(argument));
    argument.endArray();
    return refs;
}

// A screen reader's view of one object: what it says and what it is told.
class AtSpiReader {
public:
    explicit AtSpiReader(QDBusConnection bus) : bus_(std::move(bus)) {}

    std::vector<Ref> children(const Ref& object) {
        const QDBusMessage reply = call(object, "GetChildren");
        return reply.arguments().isEmpty() ? std::vector<Ref>{} : readRefs(reply.arguments()[0]);
    }
    QString name(const Ref& object) {
        const QDBusMessage reply =
            ask(bus_, object.service, object.path, "org.freedesktop.DBus.Properties", "Get",
                {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (reply.arguments().isEmpty()) return {};
        return reply.arguments()[0].value<QDBusVariant>().variant().toString();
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
    QDBusMessage call(const Ref& object, const char* method) {
        return ask(bus_, object.service, object.path, "org.a11y.atspi.Accessible",
                   QString::fromLatin1(method));
    }
    QDBusConnection bus_;
};

TEST(KeyInspectorOverAtSpi, TheActionPickerIsAnnouncedByItsLabelAndKeepsItsValue) {
    AtSpiSession* session = startSession();
    if (!session) GTEST_SKIP() << "needs Xvfb and a process of its own (ctest runs it so)";
    if (session->launcher <= 0)
        GTEST_SKIP() << "needs dbus-daemon and at-spi-bus-launcher (scripts/setup installs them)";

    PaneFixture fixture;
    ShortcutsCatalogFixture shortcuts;
    FakeAppChooser chooser;
    MacroButton key;
    key.action = MacroAction::media(MediaKey::playPause);
    QMainWindow window;
    auto* inspector = new KeyInspector(fixture.manager(), 4, key, shortcuts.catalog, chooser);
    window.setCentralWidget(inspector);
    window.setWindowTitle(QStringLiteral("Macros"));
    window.resize(420, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The accessibility bus, as a screen reader finds it.
    const QDBusMessage address = ask(QDBusConnection::sessionBus(), "org.a11y.Bus", "/org/a11y/bus",
                                     "org.a11y.Bus", "GetAddress");
    ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage) << address.errorMessage().toStdString();
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), "screen-reader");
    ASSERT_TRUE(bus.isConnected());
    AtSpiReader reader(bus);

    // The registry lists the application once Qt's bridge has embedded it.
    const Ref registry{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
    std::vector<Ref> combos;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            combos.clear();
            for (const Ref& app : reader.children(registry)) reader.collect(app, kComboBoxRole, combos);
            return !combos.empty();
        },
        30000))
        << "no combo box in any application the registry lists";

    const QString value = inspector->actionPicker().currentText();
    ASSERT_EQ(value, QStringLiteral("Media Key"));
    QStringList heard;
    bool announced = false;
    for (const Ref& combo : combos) {
        QStringList labels;
        for (const Ref& label : reader.related(combo, kLabelledBy)) labels << reader.name(label);
        const QString name = reader.name(combo);
        heard << name + " labelled by [" + labels.join(", ") + "]";
        // Qt names a combo box by its current item here: the label comes
        // through the relation, and the name still reads the value.
        if (labels.contains("Action") && name == value) announced = true;
    }
    EXPECT_TRUE(announced) << heard.join("; ").toStdString();
    bus.disconnectFromBus("screen-reader");
}

}  // namespace
}  // namespace tarn
