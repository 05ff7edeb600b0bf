/*
 * Reads MPRIS players over D-Bus with blocking calls and turns their loosely typed property maps
 * into PlayerReading values. players() lists the bus names, keeps those with the MPRIS prefix and
 * reads each through player(), which tolerates absent or oddly typed values. setPosition() works
 * on a reading obtained earlier and asks the player again whether it can seek. watch() has to be
 * called before `changed` can fire; the signal carries no data, so a listener calls players()
 * again to learn what is different.
 */
#include "mpris_bus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>

#include "platform/linux/qt_text.h"

namespace tarn {
namespace {

// Limits one call, not a whole operation: players() makes one ListNames call and then up to two
// GetAll calls per player, one after another, so several hung players add up.
constexpr int kCallTimeoutMs = 1000;
const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A variant as it came off the wire: nested containers arrive as QDBusArgument.
QVariantMap mapOf(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value);
    return value.toMap();
}

// Accepts an array still in wire form, a list already decoded, or a single string, which becomes a
// list of one. A missing value gives an empty list.
QStringList stringsOf(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QStringList>(value);
    if (value.typeId() == QMetaType::QString) return {value.toString()};
    return value.toStringList();
}

// mpris:trackid may arrive as an object path or as plain text; both end up as the same string, and
// a missing id as an empty one.
QString textOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Players differ in the number type they send. The second attempt catches text such as "12.7",
// which toLongLong refuses: it is read as a double and cut to 12. A missing value fails both
// conversions and gives none.
std::optional<int64_t> integerOf(const QVariant& value) {
    bool ok = false;
    qlonglong number = value.toLongLong(&ok);
    if (ok) return number;
    double real = value.toDouble(&ok);
    if (ok) return static_cast<int64_t>(real);
    return std::nullopt;
}

}  // namespace

MprisBus::MprisBus(QDBusConnection bus) : bus_(std::move(bus)) {}

bool MprisBus::answers() {
    if (!bus_.isConnected()) return false;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    // isConnected() above looks at the local connection state; this round trip shows that the
    // daemon itself still replies.
    return bus_.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::optional<std::vector<PlayerReading>> MprisBus::players() {
    if (!bus_.isConnected()) return std::nullopt;
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // None means that the bus failed, which callers must keep apart from an empty vector, meaning
    // that no player is running.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QStringList names = reply.arguments().first().toStringList();
    // ListNames also returns unique names such as ":1.42" and every unrelated service, so the
    // prefix is what marks a player.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) { return !name.startsWith(kPrefix); }),
                names.end());
    std::sort(names.begin(), names.end());
    std::vector<PlayerReading> players;
    // A player may quit or hang between ListNames and this read. It is then left out, and the
    // others are still returned.
    for (const QString& name : names)
        if (auto reading = player(name)) players.push_back(std::move(*reading));
    return players;
}

std::optional<PlayerReading> MprisBus::player(const QString& busName) {
    // GetAll fetches an interface's properties in one round trip, so the status, position and
    // metadata of a reading come from the same reply.
    auto getAll = [&](const QString& interface) -> std::optional<QVariantMap> {
        auto call =
            QDBusMessage::createMethodCall(busName, kPath, kProperties, QStringLiteral("GetAll"));
        call << interface;
        QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return mapOf(reply.arguments().first());
    };
    // The Player interface is required: without it there is no reading at all.
    auto properties = getAll(kPlayer);
    if (!properties) return std::nullopt;
    PlayerReading reading;
    reading.busName = busName.toStdString();
    // Absent keys yield an invalid QVariant, which converts to an empty string here and in the
    // text fields below.
    reading.status = properties->value(QStringLiteral("PlaybackStatus")).toString().toStdString();
    reading.positionMicros = integerOf(properties->value(QStringLiteral("Position"))).value_or(0);
    bool rateOk = false;
    double rate = properties->value(QStringLiteral("Rate")).toDouble(&rateOk);
    // A missing, zero or negative rate keeps the default of 1.0, so later position arithmetic does
    // not stand still or run backwards.
    if (rateOk && rate > 0) reading.rate = rate;

    QVariantMap metadata = mapOf(properties->value(QStringLiteral("Metadata")));
    reading.title = metadata.value(QStringLiteral("xesam:title")).toString().toStdString();
    for (const QString& artist : stringsOf(metadata.value(QStringLiteral("xesam:artist"))))
        reading.artists.push_back(artist.toStdString());
    reading.album = metadata.value(QStringLiteral("xesam:album")).toString().toStdString();
    if (metadata.contains(QStringLiteral("mpris:length")))
        reading.lengthMicros = integerOf(metadata.value(QStringLiteral("mpris:length")));
    reading.trackId = textOf(metadata.value(QStringLiteral("mpris:trackid"))).toStdString();
    reading.artUrl = metadata.value(QStringLiteral("mpris:artUrl")).toString().toStdString();

    // The root interface supplies nothing but the desktop entry, so a failure here leaves that
    // field empty and keeps the rest of the reading.
    if (auto root = getAll(kRoot))
        reading.desktopEntry = root->value(QStringLiteral("DesktopEntry")).toString().toStdString();
    return reading;
}

bool MprisBus::canSeek(const QString& busName) {
    auto call = QDBusMessage::createMethodCall(busName, kPath, kProperties, QStringLiteral("Get"));
    call << kPlayer << QStringLiteral("CanSeek");
    QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // A player that does not say is given the benefit of the doubt.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return true;
    // Properties.Get wraps its result in a variant, which has to be unwrapped before toBool() sees
    // the real value. GetAll returns a map and needs no such step.
    QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
    return !value.isValid() || value.toBool();
}

bool MprisBus::setPosition(const PlayerReading& player, int64_t micros) {
    QString busName = qs(player.busName);
    // SetPosition has to name the track it is meant for, so a player without a track id cannot be
    // moved. Testing that first also spares the CanSeek call.
    if (player.trackId.empty() || !canSeek(busName)) return false;
    // Players ignore a position past the end without saying so.
    if (player.lengthMicros && *player.lengthMicros > 0 && micros > *player.lengthMicros)
        return false;
    auto call =
        QDBusMessage::createMethodCall(busName, kPath, kPlayer, QStringLiteral("SetPosition"));
    // The argument types must match the method's signature of object path and 64-bit integer. A
    // plain string would be sent as another D-Bus type, and int64_t can be `long`, which is not
    // the type Qt maps to that integer, hence the cast to qlonglong.
    call << QVariant::fromValue(QDBusObjectPath(qs(player.trackId)))
         << QVariant::fromValue(static_cast<qlonglong>(micros));
    return bus_.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool MprisBus::watch() {
    bool ok = bus_.connect(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
        SLOT(nameOwnerChanged(QString, QString, QString)));
    // The empty service name matches any sender, so players that start later are heard without
    // connecting again. Using &= rather than && means that each connection is attempted even when
    // an earlier one failed.
    ok &= bus_.connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(playerSignal(QDBusMessage)));
    // Seeked needs its own connection because MPRIS does not announce position changes through
    // PropertiesChanged.
    ok &= bus_.connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), this,
                       SLOT(playerSignal(QDBusMessage)));
    return ok;
}

// The daemon reports owner changes for every name on the bus, so other services are filtered out
// here. Both the arrival and the departure of a player pass.
void MprisBus::nameOwnerChanged(const QString& name, const QString&, const QString&) {
    if (name.startsWith(kPrefix)) emit changed();
}

void MprisBus::playerSignal(const QDBusMessage&) {
    emit changed();
}

}  // namespace tarn
