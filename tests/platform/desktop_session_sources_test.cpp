// The session's lock and the accessibility bus, where there is no desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/logind_screen_lock_source.h"

namespace tarn {

// A stand-in logind: the manager hands out one session whose lock hint the
// test sets. Served from a thread of its own, so that the source's blocking
// calls from the test's thread get their answers.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    inline static const QString kSession = QStringLiteral("/org/freedesktop/login1/session/_31");

public slots:
    QDBusObjectPath GetSession(const QString& id) {
        return QDBusObjectPath(id == QStringLiteral("auto") ? kSession : QStringLiteral("/"));
    }
};

class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool lockedHint() const { return locked; }
    std::atomic<bool> locked = false;
};

namespace {

QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarn-test-bus"),
                                         QStringLiteral("tarn-no-bus"));
}

struct App {
    int argc = 0;
    std::unique_ptr<QCoreApplication> app =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, nullptr);
};

TEST(LogindScreenLockSource, WithoutLogindTheStateIsUnknownAndNothingIsTold) {
    App app;
    LogindScreenLockSource source(noBus());
    EXPECT_FALSE(source.isAvailable());
    EXPECT_EQ(source.screenLocked(), std::nullopt);
    Connection lock = source.observeLock([] { FAIL(); });
    Connection unlock = source.observeUnlock([] { FAIL(); });
}

TEST(LogindScreenLockSource, TellsEachLockOnceWhenTheHintConfirmsIt) {
    App app;
    LogindScreenLockSource source(noBus());
    std::vector<bool> told;
    Connection lock = source.observeLock([&] { told.push_back(true); });
    Connection unlock = source.observeUnlock([&] { told.push_back(false); });
    source.report(true, false);  // Lock signal
    source.report(true, true);   // the hint follows: the same lock
    source.report(true, false);  // a second Lock signal is passed on
    source.report(false, true);  // a locker that only sets the hint
    source.report(false, true);
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));
}

// A private bus with the stand-in logind on it, for as long as it lives.
class PrivateLogind {
public:
    PrivateLogind() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = daemon_.readLine().trimmed();
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, QStringLiteral("fake-logind")));
        thread_.start();
        manager_.moveToThread(&thread_);
        session_.moveToThread(&thread_);
        bus_->registerObject(QStringLiteral("/org/freedesktop/login1"), &manager_,
                             QDBusConnection::ExportAllSlots);
        bus_->registerObject(FakeLogindManager::kSession, &session_,
                             QDBusConnection::ExportAllProperties);
        bus_->registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~PrivateLogind() {
        if (bus_) QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        thread_.quit();
        thread_.wait();
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool running() const { return bus_ && bus_->isConnected(); }
    QDBusConnection client() {
        return QDBusConnection::connectToBus(address_, QStringLiteral("logind-client"));
    }

    void signal(const char* name) {
        bus_->send(QDBusMessage::createSignal(FakeLogindManager::kSession,
                                              QStringLiteral("org.freedesktop.login1.Session"),
                                              QString::fromLatin1(name)));
    }
    void setHint(bool locked) {
        session_.locked = locked;
        auto changed = QDBusMessage::createSignal(FakeLogindManager::kSession,
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList();
        bus_->send(changed);
    }

private:
    QProcess daemon_;
    QString address_;
    QThread thread_;
    FakeLogindManager manager_;
    FakeLogindSession session_;
    std::unique_ptr<QDBusConnection> bus_;
};

// Runs the event loop until the condition holds or five seconds pass.
bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(LogindScreenLockSource, ReadsTheHintAndHearsLocksFromLogind) {
    App app;
    PrivateLogind logind;
    if (!logind.running()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    {
        LogindScreenLockSource source(logind.client());
        ASSERT_TRUE(source.isAvailable());
        EXPECT_EQ(source.screenLocked(), false);
        std::vector<bool> told;
        Connection lock = source.observeLock([&] { told.push_back(true); });
        Connection unlock = source.observeUnlock([&] { told.push_back(false); });

        logind.signal("Lock");
        logind.setHint(true);  // the locker confirms: no second lock
        ASSERT_TRUE(waitFor([&] { return source.screenLocked() == true && !told.empty(); }));
        logind.setHint(false);  // unlocked without a signal
        ASSERT_TRUE(waitFor([&] { return told.size() >= 2; }));
        EXPECT_EQ(told, (std::vector<bool>{true, false}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("logind-client"));
}

TEST(AtSpiAccessibility, WithoutTheAccessibilityBusNothingIsTrusted) {
    App app;
    AtSpiAccessibility accessibility(noBus());
    EXPECT_FALSE(accessibility.isAvailable());
    EXPECT_FALSE(accessibility.isTrusted(true));
    EXPECT_TRUE(accessibility.runningApplications().empty());
    EXPECT_EQ(accessibility.applicationElement({std::nullopt, "Teams", 42}), nullptr);
}

TEST(AtSpiAccessibility, NamesRolesAsTheProbeKnowsThem) {
    EXPECT_EQ(AtSpiAccessibility::accessibleRole("push button"), "AXButton");
    EXPECT_EQ(AtSpiAccessibility::accessibleRole("check box"), "AXCheckBox");
    EXPECT_EQ(AtSpiAccessibility::accessibleRole("frame"), "AXWindow");
    EXPECT_EQ(AtSpiAccessibility::accessibleRole("scroll pane"), "AXScrollPane");
}

}  // namespace
}  // namespace tarn

#include "desktop_session_sources_test.moc"
