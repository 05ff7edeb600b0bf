// tarn-test-player: an MPRIS player for tests. Owns the bus name given as its
// argument on the session bus and takes one JSON object a line on standard
// input that sets its state ("status", "title", "artists", "album", "length"
// and "position" in microseconds, "trackid", "artUrl", "desktopEntry",
// "canSeek"), announcing the change as a real player would; it answers each
// line with "ok". A SetPosition call it takes prints
// "SetPosition <trackid> <microseconds>". It ends with its input.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>
#include <string>

#include "base/json_value.h"

namespace {

// Acts as an MPRIS player whose state is set from outside. Standard input is gathered into lines,
// each parsed as JSON and handed to TestPlayer::apply, which updates the fields and sends the
// signals; calls from the bus reach handleMessage, which answers from the same fields. Both run on
// the main thread's event loop, so the fields need no lock. "ready" is printed only once object
// and bus name are registered, so whoever waits for it finds the player on the bus.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Writes straight to the descriptor, so no line waits in a stdio buffer while a test is reading
// the pipe. If the write fails, the process ends at once.
void say(const std::string& line) {
    std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) ::_exit(1);
}

// As a virtual object it gets the calls for its path in one handler, so the properties are maps
// built on demand from the fields, and a reply shows the state of that moment.
class TestPlayer : public QDBusVirtualObject {
public:
    explicit TestPlayer(QDBusConnection bus) : bus_(std::move(bus)) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.mpris.MediaPlayer2\"/>"
            "<interface name=\"org.mpris.MediaPlayer2.Player\">"
            "<method name=\"SetPosition\"><arg type=\"o\" direction=\"in\"/>"
            "<arg type=\"x\" direction=\"in\"/></method>"
            "<signal name=\"Seeked\"><arg type=\"x\"/></signal></interface>");
    }

    // Each branch fills in one reply, sent at the end. Returning true tells Qt that the call is
    // dealt with, so Qt adds no error reply of its own, even for an unknown method.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusMessage reply;
        const QVariantList arguments = message.arguments();
        if (message.interface() == kProperties && message.member() == QStringLiteral("GetAll")) {
            // A missing argument reads as an empty string, and whatever is not the root interface
            // gets the player's properties.
            QString interface = arguments.value(0).toString();
            reply =
                message.createReply(QVariant::fromValue(interface == kRoot ? root() : player()));
        } else if (message.interface() == kProperties &&
                   message.member() == QStringLiteral("Get")) {
            QVariantMap all = arguments.value(0).toString() == kRoot ? root() : player();
            QString name = arguments.value(1).toString();
            // Get returns a variant, so the value is wrapped in QDBusVariant; GetAll's map already
            // holds variants.
            reply = all.contains(name)
                        ? message.createReply(QVariant::fromValue(QDBusVariant(all.value(name))))
                        : message.createErrorReply(
                              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                              QStringLiteral("no such property"));
        } else if (message.interface() == kPlayer &&
                   message.member() == QStringLiteral("SetPosition")) {
            QString track = arguments.value(0).value<QDBusObjectPath>().path();
            qlonglong position = arguments.value(1).toLongLong();
            // A refused call changes nothing and prints nothing. The position itself is not
            // checked, neither against the length nor for its sign.
            if (!canSeek_ || track != trackId_) {
                reply = message.createErrorReply(QStringLiteral("org.mpris.MediaPlayer2.Error"),
                                                 QStringLiteral("refused"));
            } else {
                position_ = position;
                // The line is written and Seeked sent before the reply goes out, so a caller that
                // has its answer can count on the line being in the pipe.
                say("SetPosition " + track.toStdString() + " " + std::to_string(position));
                reply = message.createReply();
                seeked();
            }
        } else {
            reply = message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
        }
        connection.send(reply);
        return true;
    }

    // Applies one control line.
    void apply(const tarn::JSONObject& line) {
        // Assigns only when the key is there with a string, so {"title":"Angel"} leaves all other
        // fields as they were.
        auto text = [&](const char* key, QString& field) {
            if (const tarn::JSONValue* value = line.value(key); value && value->stringValue())
                field = QString::fromStdString(*value->stringValue());
        };
        text("status", status_);
        text("title", title_);
        text("album", album_);
        text("trackid", trackId_);
        text("artUrl", artUrl_);
        text("desktopEntry", desktopEntry_);
        if (const tarn::JSONValue* artists = line.value("artists");
            artists && artists->arrayValue()) {
            // The list is replaced, not added to: [] clears it, and entries that are not strings
            // are skipped.
            artists_.clear();
            for (const auto& artist : *artists->arrayValue())
                if (artist.stringValue()) artists_ << QString::fromStdString(*artist.stringValue());
        }
        // A length that is no integer becomes 0; a canSeek that is no boolean becomes true.
        if (auto length = line.value("length")) length_ = length->intValue().value_or(0);
        if (auto canSeek = line.value("canSeek")) canSeek_ = canSeek->boolValue().value_or(true);
        auto changed =
            QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
        // Carries the full set of player properties, whichever of them changed, with an empty list
        // of invalidated names.
        changed << kPlayer << QVariant::fromValue(player()) << QStringList();
        bus_.send(changed);
        // Applied after the signal above, which therefore still holds the old position. Status
        // "Paused" with position 100000000 goes out as the pause with the former position, then as
        // Seeked with 100000000.
        if (auto position = line.value("position")) {
            position_ = position->intValue().value_or(0);
            seeked();
        }
    }

private:
    QVariantMap root() const {
        return {{QStringLiteral("Identity"), QStringLiteral("Test Player")},
                {QStringLiteral("DesktopEntry"), desktopEntry_}};
    }
    QVariantMap player() const {
        // The track id travels as a D-Bus object path, so a control line has to give it the form
        // of one, such as /org/tarn/track/7.
        QVariantMap metadata{
            {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId_))},
            {QStringLiteral("xesam:title"), title_},
            {QStringLiteral("xesam:artist"), artists_},
            {QStringLiteral("xesam:album"), album_},
            {QStringLiteral("mpris:length"), length_}};
        // While no cover is set the key is left out rather than sent empty.
        if (!artUrl_.isEmpty()) metadata.insert(QStringLiteral("mpris:artUrl"), artUrl_);
        return {{QStringLiteral("PlaybackStatus"), status_},
                {QStringLiteral("Metadata"), metadata},
                {QStringLiteral("Position"), position_},
                {QStringLiteral("Rate"), 1.0},
                {QStringLiteral("CanSeek"), canSeek_}};
    }
    // Sends position_ as it stands, so callers store the new value first.
    void seeked() {
        auto signal = QDBusMessage::createSignal(kPath, kPlayer, QStringLiteral("Seeked"));
        signal << position_;
        bus_.send(signal);
    }

    QDBusConnection bus_;
    QString status_ = QStringLiteral("Stopped");
    QString title_, album_, artUrl_, desktopEntry_;
    QString trackId_ = QStringLiteral("/org/tarn/track/0");
    QStringList artists_;
    qlonglong length_ = 0;
    // Does not advance while the status is "Playing"; only an accepted SetPosition or a control
    // line changes it.
    qlonglong position_ = 0;
    bool canSeek_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarn-test-player BUS-NAME\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    TestPlayer player(bus);
    // The object is registered before the name, so the path already answers when others see the
    // name appear.
    if (!bus.registerVirtualObject(kPath, &player) ||
        !bus.registerService(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "tarn-test-player: no session bus or the name is taken\n");
        return 1;
    }

    // Keeps an unfinished line between reads, as one read may bring half a line or several.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // End of input and a read error both end the event loop, and the process with it.
        if (count <= 0) return app.quit();
        pending.append(chunk, static_cast<size_t>(count));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            // The view points into pending, so the line is parsed before the erase that would
            // invalidate it.
            auto line = tarn::JSONValue::parse(std::string_view(pending).substr(0, end));
            pending.erase(0, end + 1);
            if (line && line->objectValue()) player.apply(*line->objectValue());
            // Comes after apply(), so "ok" means the fields are set and the signals handed to the
            // bus connection. A line that is not a JSON object changes nothing and gets "bad
            // line".
            say(line && line->objectValue() ? "ok" : "bad line");
        }
    });
    say("ready");
    return app.exec();
}
