/*
 * Turns logind's D-Bus traffic about one session into lock and unlock events. The constructor asks
 * logind for the session path with a blocking call and, once it has one, subscribes a receiver
 * object to three signals. Whatever arrives there goes through report(), which drops hints that
 * bring no change and fires the observers. A query for the current state asks the bus anew and
 * neither reads nor updates what report() remembers.
 */
#include "platform/linux/logind_screen_lock_source.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include "base/log.h"

namespace tarn {

namespace {

const Logger lockLog("lock");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kLogindProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// A bus that does not answer must not hold up the main thread for long.
constexpr int kLogindTimeoutMs = 2000;

}  // namespace

// Receives the bus signals on behalf of the source, whose header only forward-declares QObject.
// The SLOT() strings below are resolved by name through the code moc generates, so a renamed slot
// or changed parameter still compiles but no longer connects.
class LogindSignals : public QObject {
    Q_OBJECT
public:
    explicit LogindSignals(LogindScreenLockSource& source) : source_(source) {}

public Q_SLOTS:
    void lock() { source_.report(true, false); }
    void unlock() { source_.report(false, false); }
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // PropertiesChanged covers the properties of whichever interface it names, so others on
        // the same path are ignored.
        if (interface != kSession) return;
        auto it = changed.find(QStringLiteral("LockedHint"));
        if (it != changed.end() && it->canConvert<bool>()) source_.report(it->toBool(), true);
    }

private:
    LogindScreenLockSource& source_;
};

LogindScreenLockSource::LogindScreenLockSource()
    : LogindScreenLockSource(QDBusConnection::systemBus()) {}

// On either early return sessionPath_ stays empty and receiver_ null; isAvailable() and the
// destructor depend on that.
LogindScreenLockSource::LogindScreenLockSource(const QDBusConnection& bus) : bus_(bus) {
    if (!bus_.isConnected()) {
        lockLog.info("no system bus: the screen lock is unknown");
        return;
    }
    // "auto" is the caller's own session, or else its user's graphical session.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogindService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    QDBusReply<QDBusObjectPath> reply = bus_.call(call, QDBus::Block, kLogindTimeoutMs);
    if (!reply.isValid()) {
        lockLog.info("no login session from logind (" + reply.error().message().toStdString() +
                     "): the screen lock is unknown");
        return;
    }
    sessionPath_ = reply.value().path();
    // Has no QObject parent, so the destructor must delete it; it holds a reference to this source
    // and must not outlive it.
    receiver_ = new LogindSignals(*this);
    bus_.connect(kLogindService, sessionPath_, kSession, QStringLiteral("Lock"), receiver_,
                 SLOT(lock()));
    bus_.connect(kLogindService, sessionPath_, kSession, QStringLiteral("Unlock"), receiver_,
                 SLOT(unlock()));
    bus_.connect(kLogindService, sessionPath_, kLogindProperties,
                 QStringLiteral("PropertiesChanged"), receiver_,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

LogindScreenLockSource::~LogindScreenLockSource() {
    if (receiver_) {
        bus_.disconnect(kLogindService, sessionPath_, kSession, QStringLiteral("Lock"), receiver_,
                        SLOT(lock()));
        bus_.disconnect(kLogindService, sessionPath_, kSession, QStringLiteral("Unlock"), receiver_,
                        SLOT(unlock()));
        bus_.disconnect(kLogindService, sessionPath_, kLogindProperties,
                        QStringLiteral("PropertiesChanged"), receiver_,
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        delete receiver_;
    }
}

std::optional<bool> LogindScreenLockSource::screenLocked() const {
    // Without a session there is no path to ask about, so no call is made.
    if (!isAvailable()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, sessionPath_,
                                                       kLogindProperties, QStringLiteral("Get"));
    call << kSession << QStringLiteral("LockedHint");
    QDBusReply<QDBusVariant> reply =
        const_cast<QDBusConnection&>(bus_).call(call, QDBus::Block, kLogindTimeoutMs);
    // An error or a timeout gives "unknown", never "unlocked".
    if (!reply.isValid()) return std::nullopt;
    const QVariant value = reply.value().variant();
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

Connection LogindScreenLockSource::observeLock(std::function<void()> onLock) {
    return locks_.connect(std::move(onLock));
}

Connection LogindScreenLockSource::observeUnlock(std::function<void()> onUnlock) {
    return unlocks_.connect(std::move(onUnlock));
}

// Only hints are compared with the last event; signals always pass. Lock sets lastReported_ to
// true and fires locks_, then a LockedHint of true equals it and is dropped. Before any event
// lastReported_ is empty, so even a first hint of false is told.
void LogindScreenLockSource::report(bool locked, bool fromHint) {
    // Lockers that answer the Lock signal also set the hint: one event, told once.
    if (fromHint && lastReported_ == locked) return;
    lastReported_ = locked;
    if (locked)
        locks_();
    else
        unlocks_();
}

}  // namespace tarn

#include "logind_screen_lock_source.moc"
